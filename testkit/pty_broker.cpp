// pty_broker: lends pseudo-terminals to programs that cannot open one
// themselves, above all the Windows build's tests under Wine. Each TCP
// connection to 127.0.0.1:PORT gets a raw pseudo-terminal whose device is
// linked as DIR/comN (DIR being a Wine prefix's dosdevices, the port is then
// "COMN" to Windows programs); the broker answers "COMN\n" and relays bytes
// both ways until the connection closes. Then it closes the master side, so
// that whoever has the port open sees the receiver unplugged, and removes
// the link. Runs until SIGINT or SIGTERM. Plain C++ and POSIX (Linux).
//
// Each lent terminal is the controlling terminal of a small session of the
// broker's own, which ignores the hang-up. Otherwise the Wine server (a
// session leader with no terminal, which opens devices itself) would take
// the first terminal it opens as its own, and the hang-up at the end of the
// lending would make it dump all its objects into the log.
//
// Usage: pty_broker --port P --dir DIR
// With port 0 the system picks a free port; either way, once listening, the
// broker writes "port P" on a line of its own to standard output.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "pty.hpp"

namespace {

volatile std::sig_atomic_t g_stop = 0;
extern "C" void on_signal(int) {
    g_stop = 1;
}

// Bytes on their way from one descriptor to another.
struct Pipe {
    std::string pending;
    bool closed = false;  // the source ended
};

struct Session {
    int socket = -1;
    Pty pty;
    int keeper = -1;  // the write end of the keeping session's pipe: it ends when this closes
    std::string link;
    Pipe to_port;    // socket -> master: what the "receiver" sends
    Pipe from_port;  // master -> socket: what the program writes to the port
};

bool set_nonblocking(int fd) {
    return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
}

// The first comN (N from 10; COM1 to COM9 are left to Wine's own mapping)
// that does not exist yet.
std::string free_link(const std::string& dir, int& number) {
    for (number = 10; number < 256; ++number) {
        const std::string path = dir + "/com" + std::to_string(number);
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return path;
    }
    return {};
}

// Makes `slave` the controlling terminal of a new session, held by a child
// that ignores the hang-up and ends when the returned descriptor closes (or
// the broker ends); -1 when that fails.
int keep_terminal(int slave) {
    int lifeline[2];
    if (pipe(lifeline) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) {
        close(lifeline[0]);
        close(lifeline[1]);
        return -1;
    }
    if (child == 0) {
        // Only the terminal and the pipe stay open: nothing of the broker's
        // other sessions may outlive their closing here.
        if (dup2(slave, STDIN_FILENO) < 0 || dup2(lifeline[0], STDOUT_FILENO) < 0) _exit(1);
        close_range(STDERR_FILENO + 1, ~0U, 0);
        std::signal(SIGHUP, SIG_IGN);
        if (setsid() < 0 || ioctl(STDIN_FILENO, TIOCSCTTY, 0) != 0) _exit(1);
        char byte = 0;
        while (read(STDOUT_FILENO, &byte, 1) != 0 && errno == EINTR) {
        }
        _exit(0);
    }
    close(lifeline[0]);
    return lifeline[1];
}

bool open_session(Session& s, const std::string& dir) {
    if (!open_raw_pty(s.pty, true)) return false;
    s.keeper = keep_terminal(s.pty.slave);
    if (s.keeper < 0) return false;
    int number = 0;
    s.link = free_link(dir, number);
    if (s.link.empty() || symlink(s.pty.name.c_str(), s.link.c_str()) != 0) {
        s.link.clear();
        return false;
    }
    s.from_port.pending = "COM" + std::to_string(number) + "\n";
    return set_nonblocking(s.socket);
}

void close_session(Session& s) {
    if (!s.link.empty()) unlink(s.link.c_str());
    // The master first: the hang-up goes to the keeping session, which
    // ignores it; then that session ends.
    for (int fd : {s.socket, s.pty.master, s.pty.slave, s.keeper}) {
        if (fd >= 0) close(fd);
    }
}

// Reads what `from` has into `pipe` when the pipe is empty; marks the pipe
// closed once `from` has ended.
void fill(int from, Pipe& pipe) {
    if (pipe.closed || !pipe.pending.empty()) return;
    char buffer[16384];
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n > 0) {
        pipe.pending.assign(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        pipe.closed = true;
    }
}

void drain(int to, Pipe& pipe) {
    if (pipe.pending.empty()) return;
    const ssize_t n = write(to, pipe.pending.data(), pipe.pending.size());
    if (n > 0) pipe.pending.erase(0, static_cast<std::size_t>(n));
}

int listen_on(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    int port = -1;
    std::string dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i], value = argv[i + 1];
        if (option == "--port") {
            std::from_chars(value.data(), value.data() + value.size(), port);
        } else if (option == "--dir") {
            dir = value;
        }
    }
    if (port < 0 || port > 65535 || dir.empty() || argc != 5) {
        std::fputs("usage: pty_broker --port P --dir DIR\n", stderr);
        return 2;
    }
    const int listener = listen_on(port);
    if (listener < 0) {
        std::fprintf(stderr, "pty_broker: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    sockaddr_in bound{};
    socklen_t bound_size = sizeof bound;
    if (getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &bound_size) != 0) {
        std::fprintf(stderr, "pty_broker: cannot tell its port: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("port %d\n", ntohs(bound.sin_port));
    std::fflush(stdout);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGCHLD, SIG_IGN);  // the keeping sessions' children are reaped by the system

    std::list<Session> sessions;
    while (!g_stop) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const Session& s : sessions) {
            fds.push_back({s.socket,
                           static_cast<short>((s.to_port.pending.empty() ? POLLIN : 0) |
                                              (s.from_port.pending.empty() ? 0 : POLLOUT)),
                           0});
            fds.push_back({s.pty.master,
                           static_cast<short>((s.from_port.pending.empty() ? POLLIN : 0) |
                                              (s.to_port.pending.empty() ? 0 : POLLOUT)),
                           0});
        }
        if (poll(fds.data(), fds.size(), 500) < 0 && errno != EINTR) break;

        if (fds[0].revents & POLLIN) {
            Session s;
            s.socket = accept(listener, nullptr, nullptr);
            if (s.socket >= 0 && open_session(s, dir)) {
                sessions.push_back(std::move(s));
            } else if (s.socket >= 0) {
                std::fprintf(stderr, "pty_broker: no port to lend: %s\n", std::strerror(errno));
                close_session(s);
            }
        }
        std::size_t at = 1;
        for (auto it = sessions.begin(); it != sessions.end() && at + 1 < fds.size(); at += 2) {
            Session& s = *it;
            if (fds[at].revents & (POLLIN | POLLHUP | POLLERR)) fill(s.socket, s.to_port);
            // The broker holds the device open itself, so the master never
            // hangs up while the program opens and closes the port.
            if (fds[at + 1].revents & POLLIN) fill(s.pty.master, s.from_port);
            drain(s.pty.master, s.to_port);
            drain(s.socket, s.from_port);
            if (s.to_port.closed && s.to_port.pending.empty()) {
                close_session(s);
                it = sessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Session& s : sessions) close_session(s);
    close(listener);
    return 0;
}
