#pragma once
// A pseudo-terminal in raw mode standing in for a receiver's serial port:
// the program opens `name` as it would a port, and whoever holds `master`
// plays the device. Plain C++ and POSIX.

#include <string>

struct Pty {
    int master = -1;
    int slave = -1;
    std::string name;  // "/dev/pts/3"
};

// Opens one with both sides raw (bytes pass untouched, no echo, no CR/LF
// mangling, as on a UART). False with errno set when none can be had.
bool open_raw_pty(Pty& pty, bool nonblocking_master);
