#pragma once
// How long the client waits before it connects to a caster again, after
// connections in a row that failed.
//
// Public casters ban an address that fails hundreds of times: an hour or two
// of redials at one a second gets a ban, and a caster whose base station is
// down for a day would see a redial every 30 s, about 2,900 of them. So the
// pauses double from a second up to half a minute, which mends a dropped
// connection or a caster's restart quickly; once ten failures in a row say
// the stream will not be back soon, they grow to two and then five minutes
// (under 300 tries a day). Every pause is spread at random, ±20 %, so that
// the rovers a caster lost in the same second do not all come back in step.

#include <cstdint>
#include <string>

namespace ntrip {

struct Backoff {
    std::int64_t first_ms = 1'000;       // after the first failure, doubled after each next one
    std::int64_t short_max_ms = 30'000;  // the doubling stops here
    int long_after = 10;                 // from this many failures in a row on, the long pauses
    std::int64_t long_ms = 120'000;      // after failure number long_after
    std::int64_t longest_ms = 300'000;   // after every failure beyond it
    double spread = 0.2;                 // each pause within ±this share of its nominal length
};

// The pause after failure number `failures` in a row (1 for the first),
// before the spread: 1, 2, 4, 8, 16, 30, 30, 30, 30 s, then 120 s, then 300 s
// for ever with the defaults. Counts below 1 read as 1.
std::int64_t nominal_pause_ms(const Backoff& backoff, int failures);

// The same pause spread by `draw`, uniform in [0, 1] from the caller's random
// source: 0 shortens it by the whole spread, 1 lengthens it by it, 0.5 leaves
// it as it is. A draw outside [0, 1] is taken as the nearer end.
std::int64_t pause_ms(const Backoff& backoff, int failures, double draw);

// A wait as the status line tells it, counted up to whole seconds: "1초",
// "30초", "2분", "4분 47초".
std::string wait_words(std::int64_t ms);

}  // namespace ntrip
