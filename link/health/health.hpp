#pragma once
// The health of the link to the receiver: how many lines arrive, of which
// sentence kinds, how many fail their checksum, what the last GGA says about
// satellites and corrections, and how much the fixed positions of the last
// minute scatter. Filled on the serial reader thread one received line at a
// time; whoever shows it works on a copy.
//
// This only counts. It does not decide what the decoder uses: the decoder
// ignores checksums on purpose.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace health {

inline constexpr std::size_t max_kinds = 32;
inline constexpr double window_seconds = 60.0;
// The window at 50 Hz, above the rate of any receiver in use, so a flood of
// GGA cannot grow the record without bound.
inline constexpr std::size_t max_positions = 3000;

// A GGA position with a fix, stamped with the caller's monotonic clock.
struct Position {
    double time;  // s
    double lat;   // degrees, north positive
    double lon;   // degrees, east positive
    double alt;   // m above mean sea level (GGA field 9); NaN when not sent
};

struct Record {
    std::uint64_t lines = 0;              // non-empty lines seen
    std::uint64_t checksum_failures = 0;  // sentences whose *hh does not match or is malformed
    // Sentences per kind ("GGA", "RMC", "PUBX"), in order of first arrival.
    // Once max_kinds are known, new ones are not counted: a stream of garbage
    // cannot grow the list.
    std::vector<std::pair<std::string, std::uint64_t>> kinds;
    // GGA fields 7 (satellites in use), 8 (HDOP) and 13 (age of the
    // differential corrections, s) of the last GGA, exactly as sent; empty
    // when the field is empty, missing or not a number.
    std::string satellites, hdop, correction_age;
    // The last GGA sentence that came with a matching checksum, exactly as
    // received (trailing blanks removed): what an NTRIP caster is sent.
    std::string last_gga;
    // GGA positions with a fix (field 6 > 0) of the last window_seconds, oldest first.
    std::deque<Position> positions;
};

// Takes one received line (line ends and trailing blanks are ignored).
// now_seconds is a monotonic clock; positions older than the window are
// dropped on every call, so observe(record, {}, now) ages the window when
// nothing arrives without counting a line. Allocates only when the deque
// grows or a kind is seen for the first time.
void observe(Record& record, std::string_view line, double now_seconds);

// Standard deviations in metres.
struct Spread {
    double horizontal;  // sqrt(var(east) + var(north))
    double vertical;    // sqrt(var(up)) over the positions with an altitude; NaN with fewer than 2
};

// The scatter of the positions about their mean, on the WGS84 ellipsoid
// (population variances). Nothing with fewer than 2 usable positions.
std::optional<Spread> spread_of(const std::deque<Position>& positions);

// One line of text (UTF-8) for the interval from `before` to `now`, which
// lasted `seconds`:
// "위성 12 · HDOP 0.47 · 보정 경과 0.0 s  |  60초 산포 수평 0.012 m · 수직 0.020 m  |  체크섬 오류 0  |
//  2.0 줄/초 (RMC 1 · GGA 1)" (one line)
// The kinds are those that grew in the interval; the checksum failures are all
// so far; the rest is the state of `now`. "-" stands for what is not known.
// Where the receiver's satellite view gives one, the mean C/N0 of the used
// satellites follows the correction age (" · 사용 위성 C/N0 42.1 dB-Hz").
std::string describe(const Record& before, const Record& now, double seconds,
                     std::optional<double> mean_cn0_used = std::nullopt);

// The health of a stream of lines as a window shows it: each line counted as
// it arrives, on the thread that reads them; once a second, on the window's
// thread, the health line of the interval since the last. Times are on a
// steady clock in milliseconds.
class Meter {
public:
    // The first interval starts now (the window's thread).
    void start(std::int64_t now_ms) { shown_ms_ = now_ms; }
    // The reading thread.
    void observe(std::string_view line, std::int64_t now_ms);
    // The line for the interval ending now; the minute of positions moves
    // on in silence too.
    std::string describe(std::int64_t now_ms, std::optional<double> mean_cn0_used = std::nullopt);
    // The last intact GGA, as Record::last_gga (any thread).
    std::string last_gga() const;

private:
    mutable std::mutex mutex_;
    Record counting_;  // under mutex_
    Record shown_;     // as of the last describe()
    std::int64_t shown_ms_ = 0;
};

}  // namespace health
