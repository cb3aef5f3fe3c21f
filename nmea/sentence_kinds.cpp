/*
 * Reads a received time field into nanoseconds since midnight, giving nothing when a digit, range
 * or length check fails.
 */
#include "sentence_kinds.hpp"

#include <algorithm>

#include "chars.hpp"

namespace nmea {

std::optional<TimeOfDay> read_time_of_day(std::string_view field) {
    if (field.size() < 6 || !std::all_of(field.begin(), field.begin() + 6, is_digit)) return std::nullopt;
    const auto two = [&](std::size_t at) { return (field[at] - '0') * 10 + (field[at + 1] - '0'); };
    const int hours = two(0), minutes = two(2), seconds = two(4);
    if (hours > 23 || minutes > 59 || seconds > 60) return std::nullopt;
    TimeOfDay t;
    t.ns = (static_cast<std::int64_t>(hours) * 3600 + minutes * 60 + seconds) * 1'000'000'000;
    if (field.size() == 6) return t;
    // At least seven characters remain possible here, so substr cannot throw; "151110." leaves no
    // digits and passes.
    const std::string_view digits = field.substr(7);
    if (field[6] != '.' || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), is_digit)) {
        return std::nullopt;
    }
    std::int64_t part = 0;
    // Missing digits count as zeros: ".5" gives 500,000,000 ns.
    for (std::size_t i = 0; i < 9; ++i) part = part * 10 + (i < digits.size() ? digits[i] - '0' : 0);
    t.ns += part;
    // A view into the caller's text, which must outlive it.
    if (!digits.empty()) t.fraction = field.substr(6);
    return t;
}

}  // namespace nmea
