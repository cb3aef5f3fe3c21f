#include "backoff.hpp"

#include <algorithm>
#include <cmath>

namespace ntrip {

std::int64_t nominal_pause_ms(const Backoff& backoff, int failures) {
    failures = std::max(failures, 1);
    if (failures > backoff.long_after) return backoff.longest_ms;
    if (failures == backoff.long_after) return backoff.long_ms;
    // Doubled no more than 30 times, so the shift cannot overflow; the cap
    // is reached long before with any sensible first pause.
    const int doublings = std::min(failures - 1, 30);
    return std::min(backoff.first_ms << doublings, backoff.short_max_ms);
}

std::int64_t pause_ms(const Backoff& backoff, int failures, double draw) {
    // NaN is no draw at all: the nominal pause.
    const double unit = std::isnan(draw) ? 0.5 : std::clamp(draw, 0.0, 1.0);
    const double factor = 1.0 + backoff.spread * (2.0 * unit - 1.0);
    return std::llround(static_cast<double>(nominal_pause_ms(backoff, failures)) * factor);
}

std::string wait_words(std::int64_t ms) {
    const std::int64_t seconds = std::max<std::int64_t>(0, (ms + 999) / 1000);
    if (seconds < 60) return std::to_string(seconds) + "초";
    std::string words = std::to_string(seconds / 60);
    words += "분";
    if (seconds % 60 != 0) {
        words += ' ';
        words += std::to_string(seconds % 60);
        words += "초";
    }
    return words;
}

}  // namespace ntrip
