#pragma once
// A receiver's serial port for tests: the test writes NMEA into one end, the
// program opens the other by its name. On Linux a pseudo-terminal of the
// test's own ("/dev/pts/N"). On Windows a pseudo-terminal lent by
// testkit/pty_broker through a Wine prefix's COM port ("COMN"); where no broker
// is named, `skip_reason` says why the test cannot run, and
// `reads_skip_reason` why Wine's COM port cannot carry the receiver's bytes.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#ifndef _WIN32
#include "pty.hpp"
#endif

class VirtualPort {
public:
    VirtualPort();
    ~VirtualPort();
    VirtualPort(const VirtualPort&) = delete;
    VirtualPort& operator=(const VirtualPort&) = delete;

    // Non-empty where this platform has no port to lend.
    static std::string skip_reason();
    // Non-empty where the program can open, set up, write and close the
    // port, but never hears what the test sends into it.
    static std::string reads_skip_reason();

    bool ok() const { return !name_.isEmpty(); }
    const QString& name() const { return name_; }

    // Waits up to two seconds for room when nobody drains the port.
    bool send(std::string_view bytes);

    // One attempt, as a receiver streams into a cable whether or not anyone
    // listens: what does not fit is dropped.
    void offer(std::string_view bytes);

    // What the program has written to the port so far and not yet taken,
    // without waiting.
    std::string take_received();

    // The receiver's cable pulled: the program's side sees a hang-up.
    void unplug();

    // The line speed the port is set to (by the program, or set_line_speed),
    // in bits per second, as the receiver's end would have to match it;
    // nothing where it cannot be seen (speed_skip_reason says why).
    std::optional<long> line_speed() const;
    // Sets it, as a port nobody has set up yet may have any.
    bool set_line_speed(long bps);
    static std::string speed_skip_reason();

private:
#ifdef _WIN32
    unsigned long long socket_ = ~0ull;  // SOCKET to the broker
#else
    Pty pty_;
#endif
    QString name_;
};

// For a fixture's SetUp or a test's start: skips where the platform lends no
// port, and fails where it should but did not.
#define REQUIRE_VIRTUAL_PORT(port)                                              \
    do {                                                                        \
        if (const std::string why = VirtualPort::skip_reason(); !why.empty()) { \
            GTEST_SKIP() << why;                                                \
        }                                                                       \
        ASSERT_TRUE((port).ok());                                               \
    } while (false)

// The same for a test whose receiver talks to the program.
#define REQUIRE_RECEIVING_PORT(port)                                                  \
    do {                                                                              \
        REQUIRE_VIRTUAL_PORT(port);                                                   \
        if (const std::string why = VirtualPort::reads_skip_reason(); !why.empty()) { \
            GTEST_SKIP() << why;                                                      \
        }                                                                             \
    } while (false)
