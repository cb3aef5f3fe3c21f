#pragma once
// A source of one receiver's lines: its serial port, a log played back, and
// whatever else can stream NMEA (a TCP or UDP socket is one more source of
// this kind). Each reads on a thread of its own and hands every line, and
// the bytes it came in, to the handlers it was opened with, on that thread;
// it counts the lines for the health line, takes corrections for the
// receiver where it can, and says on the window's thread how it stands.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "health.hpp"

namespace source {

// Called on the source's thread, one line (line end removed) at a time, in
// arrival order; and with the bytes as they came, binary included.
using LineHandler = std::function<void(std::string_view line)>;
using BytesHandler = std::function<void(std::string_view bytes)>;

// How a source stands, for whoever shows whether its values are live.
enum class State : std::uint8_t {
    searching,  // a port open, the receiver's rate still being found; no line yet
    receiving,  // lines come (a port right after opening too, a file playing)
    silent,     // a port open, but no line for a while
    lost,       // a port's device gone; opened again at each check
    reopened,   // a port opened again after a loss; no line shown since
    paused,     // a file held where it is by its user
    ended,      // a file played to its end: no line comes any more
};

class LineSource : public QObject {
    Q_OBJECT
public:
    ~LineSource() override = default;

    // Ends the source's thread after the line it is handing on: no handler
    // is called once it returns. Harmless twice.
    virtual void stop() = 0;

    State state() const { return state_; }

    // Corrections for the receiver (RTCM from a caster), written in call
    // order by the source's thread. False, and written nowhere, for a source
    // that cannot take them: a file, a port its user may only read.
    virtual bool writable() const { return false; }
    virtual void write(const QByteArray& bytes) { static_cast<void>(bytes); }
    // Corrections that had to be dropped since the source opened.
    virtual std::uint64_t bytes_dropped() const { return 0; }

    // The receiver's last GGA with a good checksum, as received; empty
    // before one came. Any thread.
    std::string last_gga() const { return health_.last_gga(); }
    // Where the health line gets the mean C/N0 of the used satellites from;
    // none by default. Called on the window's thread.
    void set_signal_strength(std::function<std::optional<double>()> mean_cn0_used) {
        mean_cn0_used_ = std::move(mean_cn0_used);
    }

signals:
    // state(), or what the source tells beside it, changed.
    void state_changed();
    // The health line for the interval since the last one.
    void health_changed(const QString& line);

protected:
    LineSource(LineHandler on_line, BytesHandler on_bytes)
        : on_line_(std::move(on_line)), on_bytes_(std::move(on_bytes)) {}

    // The source's thread: a line, counted for the health line, then handed on.
    void take_line(std::string_view line, std::int64_t now_ms) {
        health_.observe(line, now_ms);
        on_line_(line);
    }
    void take_bytes(std::string_view bytes) {
        if (on_bytes_) on_bytes_(bytes);
    }
    // The window's thread: the health line's first interval starts, and the
    // line for the interval ending now is told.
    void start_health(std::int64_t now_ms) { health_.start(now_ms); }
    void tell_health(std::int64_t now_ms);
    // Tells a change of state; a source that tells more than its state
    // (how long it has been silent) emits state_changed itself.
    void set_state(State state);

private:
    LineHandler on_line_;
    BytesHandler on_bytes_;
    std::function<std::optional<double>()> mean_cn0_used_;
    health::Meter health_;
    State state_ = State::receiving;
};

}  // namespace source
