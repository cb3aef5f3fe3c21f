#include "pty.hpp"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

bool open_raw_pty(Pty& pty, bool nonblocking_master) {
    char name[256] = {};
    if (openpty(&pty.master, &pty.slave, name, nullptr, nullptr) != 0) return false;
    termios raw{};
    if (tcgetattr(pty.slave, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(pty.slave, TCSANOW, &raw);
    }
    if (nonblocking_master) fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    pty.name = name;
    return true;
}
