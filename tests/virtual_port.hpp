#pragma once
// A pseudo-terminal standing in for a receiver: the test writes NMEA to the
// master side, the program opens the slave side by its /dev/pts name.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <string_view>

class VirtualPort {
public:
    VirtualPort() {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
            termios raw{};
            tcgetattr(slave_, &raw);
            cfmakeraw(&raw);
            tcsetattr(slave_, TCSANOW, &raw);
            fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
            name_ = QString::fromLocal8Bit(name);
        }
    }
    ~VirtualPort() {
        unplug();
        if (slave_ >= 0) ::close(slave_);
    }
    VirtualPort(const VirtualPort&) = delete;
    VirtualPort& operator=(const VirtualPort&) = delete;

    bool ok() const { return !name_.isEmpty(); }
    const QString& name() const { return name_; }

    // Waits up to two seconds for room when nobody drains the port.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            pollfd room{master_, POLLOUT, 0};
            if (n < 0 && errno != EAGAIN) return false;
            if (::poll(&room, 1, 2000) <= 0) return false;
        }
        return true;
    }

    // One attempt, as a receiver streams into a cable whether or not anyone
    // listens: what does not fit is dropped.
    void offer(std::string_view bytes) { [[maybe_unused]] const auto n = ::write(master_, bytes.data(), bytes.size()); }

    // The receiver's cable pulled: the program's side sees a hang-up.
    void unplug() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString name_;
};
