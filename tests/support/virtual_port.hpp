#pragma once
// A pseudo-terminal standing in for a receiver: the test writes NMEA to the
// master side, the program opens the slave side by its /dev/pts name.

#include <poll.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <string>
#include <string_view>

#include "pty.hpp"

class VirtualPort {
public:
    VirtualPort() {
        if (open_raw_pty(pty_, true)) name_ = QString::fromStdString(pty_.name);
    }
    ~VirtualPort() {
        unplug();
        if (pty_.slave >= 0) ::close(pty_.slave);
    }
    VirtualPort(const VirtualPort&) = delete;
    VirtualPort& operator=(const VirtualPort&) = delete;

    bool ok() const { return !name_.isEmpty(); }
    const QString& name() const { return name_; }

    // Waits up to two seconds for room when nobody drains the port.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(pty_.master, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            pollfd room{pty_.master, POLLOUT, 0};
            if (n < 0 && errno != EAGAIN) return false;
            if (::poll(&room, 1, 2000) <= 0) return false;
        }
        return true;
    }

    // One attempt, as a receiver streams into a cable whether or not anyone
    // listens: what does not fit is dropped.
    void offer(std::string_view bytes) {
        [[maybe_unused]] const auto n = ::write(pty_.master, bytes.data(), bytes.size());
    }

    // What the program has written to the port so far and not yet taken,
    // without waiting.
    std::string take_received() {
        std::string bytes;
        char buffer[4096];
        for (int reads = 0; reads < 1024; ++reads) {
            const ssize_t n = ::read(pty_.master, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }

    // The receiver's cable pulled: the program's side sees a hang-up.
    void unplug() {
        if (pty_.master >= 0) ::close(pty_.master);
        pty_.master = -1;
    }

private:
    Pty pty_;
    QString name_;
};
