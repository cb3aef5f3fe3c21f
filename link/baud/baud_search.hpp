#pragma once
// Finding the baud rate a receiver talks at, by listening. At a wrong rate a
// UART still delivers bytes, but what it makes of the receiver's bits is
// noise: bytes outside printable ASCII, lines whose checksums do not match.
// At the right rate whole NMEA sentences arrive, and two whose "*hh" match
// settle it (one could be luck; a noisy line almost never matches twice).
//
// The search listens at each rate of search_order in turn, once through,
// and is driven by the caller's clock: feed() with what was read, tick()
// now and then. Plain C++: no port, no thread, no clock of its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace baud {

// The rates receivers are sold at, most common first: 115200 (RTK boards,
// u-blox F9 on USB-UART bridges), 9600 (the NMEA 0183 default, most modules'
// factory setting), 38400 (u-blox M8 and SiRF set-ups), then the faster and
// the rarer ones.
inline constexpr std::array<std::int32_t, 9> search_order{115200, 9600,   38400, 57600, 230400,
                                                          460800, 921600, 4800,  19200};

struct Timing {
    // At each rate, when the bytes heard hold no good sentence.
    std::int64_t listen_ms = 400;
    // At most, while what was heard may still become two sentences: one good
    // sentence, text without a failed line, or silence from a receiver that
    // has been heard before or at the first rate (a 1 Hz receiver is quiet
    // between its bursts).
    // From the first good sentence on, this long again.
    std::int64_t linger_ms = 1200;
    // This much heard without two good sentences is enough to move on.
    std::size_t enough_bytes = 1024;
};

enum class Outcome {
    listening,  // go on at rate()
    next_rate,  // rate() has changed: set the port to it, dropping what it holds
    found,      // rate() is the receiver's
    gave_up,    // no rate worked: why in failure()
};

enum class Failure {
    none,
    silent,   // not one byte at any rate
    no_nmea,  // bytes, but no two sentences with matching checksums at any rate
};

class Search {
public:
    explicit Search(std::int64_t now_ms, Timing timing = {});

    // The rate to listen at; once found, the receiver's.
    std::int32_t rate() const { return search_order[at_]; }
    Outcome feed(std::string_view bytes, std::int64_t now_ms);
    Outcome tick(std::int64_t now_ms);
    Failure failure() const { return failure_; }
    // What was heard at the found rate, from its first byte: the lines that
    // settled it, for whoever reads the receiver from now on.
    const std::string& heard() const { return heard_; }

    static constexpr int good_needed = 2;
    // Kept of heard(); a search settles long before.
    static constexpr std::size_t heard_cap = 16 * 1024;

private:
    void judge_line();
    Outcome decide(std::int64_t now_ms);
    Outcome move_on(std::int64_t now_ms);

    Timing timing_;
    std::size_t at_ = 0;
    Outcome done_ = Outcome::listening;
    Failure failure_ = Failure::none;
    bool heard_any_ = false;  // at any rate so far

    // At the current rate.
    std::int64_t since_ms_ = 0;
    std::int64_t deadline_ms_ = 0;
    std::size_t bytes_ = 0;
    std::size_t noise_bytes_ = 0;  // neither printable ASCII nor CR or LF
    int good_ = 0;
    int failed_lines_ = 0;
    bool first_line_ = true;  // may be the tail of a sentence cut by the switch
    std::string line_;
    std::string heard_;
};

// Whether a received line (line end removed) holds an NMEA sentence whose
// checksum is present and matches: from its last '$' or '!' on, since the
// start of a line heard mid-stream may be noise.
bool is_good_sentence(std::string_view line);

}  // namespace baud
