#include "virtual_port.hpp"

#include <cstdlib>

#include "wine.hpp"

#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

// 127.0.0.1:port of testkit/pty_broker, given as NMEA_TEST_PORT_BROKER.
int broker_port() {
    const char* value = std::getenv("NMEA_TEST_PORT_BROKER");
    return value ? std::atoi(value) : 0;
}

bool wait_for(SOCKET s, bool writable, int ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    return select(0, writable ? nullptr : &set, writable ? &set : nullptr, nullptr, &limit) == 1;
}

}  // namespace

std::string VirtualPort::skip_reason() {
    if (broker_port() > 0) return {};
    return "no pseudo-terminal on Windows: run under Wine with testkit/pty_broker and NMEA_TEST_PORT_BROKER "
           "(scripts/windows.sh does)";
}

// Wine learns that bytes arrived at a COM port from the kernel's serial
// counters (TIOCGICOUNT) and watches its modem lines (TIOCMGET); a
// pseudo-terminal has neither, so WaitCommEvent never reports EV_RXCHAR and
// QSerialPort, which reads only after that event, never reads.
std::string VirtualPort::reads_skip_reason() {
    if (!under_wine()) return {};
    return "Wine's COM port over a pseudo-terminal never signals received bytes (no TIOCGICOUNT): "
           "opening, setting up, writing and closing are tested, reading is not";
}

VirtualPort::VirtualPort() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started || broker_port() <= 0) return;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return;
    socket_ = s;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(broker_port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return;
    const int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    // The broker's first line names the port: "COM12\n".
    std::string answer;
    char c = 0;
    while (answer.size() < 16 && wait_for(s, false, 5000) && ::recv(s, &c, 1, 0) == 1 && c != '\n') answer += c;
    if (c != '\n' || answer.rfind("COM", 0) != 0) return;
    u_long nonblocking = 1;
    ioctlsocket(s, FIONBIO, &nonblocking);
    name_ = QString::fromStdString(answer);
}

VirtualPort::~VirtualPort() {
    unplug();
}

bool VirtualPort::send(std::string_view bytes) {
    const auto s = static_cast<SOCKET>(socket_);
    while (!bytes.empty()) {
        const int n = ::send(s, bytes.data(), static_cast<int>(bytes.size()), 0);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK || !wait_for(s, true, 2000)) return false;
    }
    return true;
}

void VirtualPort::offer(std::string_view bytes) {
    ::send(static_cast<SOCKET>(socket_), bytes.data(), static_cast<int>(bytes.size()), 0);
}

std::string VirtualPort::take_received() {
    std::string bytes;
    char buffer[4096];
    for (int reads = 0; reads < 1024; ++reads) {
        const int n = ::recv(static_cast<SOCKET>(socket_), buffer, sizeof buffer, 0);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

void VirtualPort::unplug() {
    if (socket_ != ~0ull) closesocket(static_cast<SOCKET>(socket_));
    socket_ = ~0ull;
}

// The speed Wine sets goes to the broker's pseudo-terminal, on the Linux
// side, out of this Windows process's sight.
std::string VirtualPort::speed_skip_reason() {
    return "the line speed of Wine's COM port is set on the port broker's pseudo-terminal, which this process "
           "cannot read";
}

std::optional<long> VirtualPort::line_speed() const {
    return std::nullopt;
}

bool VirtualPort::set_line_speed(long) {
    return false;
}

#else

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

struct SpeedCode {
    speed_t code;
    long bps;
};
constexpr SpeedCode speed_codes[] = {
    {B300, 300},     {B1200, 1200},   {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
    {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

}  // namespace

std::string VirtualPort::speed_skip_reason() {
    return {};
}

// A pseudo-terminal keeps the settings a program makes on its slave side,
// speed included, though no bit is timed by them: the test's own handle on
// the same terminal reads them.
std::optional<long> VirtualPort::line_speed() const {
    termios settings{};
    if (pty_.slave < 0 || ::tcgetattr(pty_.slave, &settings) != 0) return std::nullopt;
    const speed_t code = ::cfgetospeed(&settings);
    for (const SpeedCode& known : speed_codes) {
        if (known.code == code) return known.bps;
    }
    return -1;  // a rate outside the table
}

bool VirtualPort::set_line_speed(long bps) {
    termios settings{};
    if (pty_.slave < 0 || ::tcgetattr(pty_.slave, &settings) != 0) return false;
    for (const SpeedCode& known : speed_codes) {
        if (known.bps != bps) continue;
        ::cfsetspeed(&settings, known.code);
        return ::tcsetattr(pty_.slave, TCSANOW, &settings) == 0;
    }
    return false;
}

std::string VirtualPort::skip_reason() {
    return {};
}
std::string VirtualPort::reads_skip_reason() {
    return {};
}

VirtualPort::VirtualPort() {
    if (open_raw_pty(pty_, true)) name_ = QString::fromStdString(pty_.name);
}

VirtualPort::~VirtualPort() {
    unplug();
    if (pty_.slave >= 0) ::close(pty_.slave);
}

bool VirtualPort::send(std::string_view bytes) {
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

void VirtualPort::offer(std::string_view bytes) {
    [[maybe_unused]] const auto n = ::write(pty_.master, bytes.data(), bytes.size());
}

std::string VirtualPort::take_received() {
    std::string bytes;
    char buffer[4096];
    for (int reads = 0; reads < 1024; ++reads) {
        const ssize_t n = ::read(pty_.master, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

void VirtualPort::unplug() {
    if (pty_.master >= 0) ::close(pty_.master);
    pty_.master = -1;
}

#endif
