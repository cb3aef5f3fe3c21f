/*
 * Turns field text into numbers and numbers into text without using a locale. Both parsers trim
 * the text, walk it by hand to check the whole grammar, and only then let std::from_chars convert
 * it, since from_chars alone stops quietly at trailing junk and accepts "inf" and "nan". Malformed
 * text comes back as nullopt, while a well-formed number out of range comes back as a limit value.
 */
#include "number.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "chars.hpp"

namespace nmea {
namespace {

std::size_t skip_digits(std::string_view s, std::size_t i) {
    while (i < s.size() && is_digit(s[i])) ++i;
    return i;
}

// from_chars reports a value beyond the double range as out of range without
// telling which end; the decimal magnitude of the text does.
bool overflows(std::string_view mantissa, std::int64_t exponent) {
    const std::size_t point = mantissa.find('.');
    const std::size_t int_end = point == std::string_view::npos ? mantissa.size() : point;
    const std::size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos) return false;  // all zeros
    // Position of the first significant digit relative to the point: 3 for
    // "123.4", 0 for "0.5", -2 for "0.005".
    const std::int64_t magnitude =
        first < int_end ? static_cast<std::int64_t>(int_end - first) : -static_cast<std::int64_t>(first - int_end - 1);
    // For "12e400" the magnitude is 2 and the sum 402, so the value is too large; for "0.005e-400"
    // they are -2 and -402, so it is too small.
    return magnitude + exponent > 0;
}

}  // namespace

std::optional<double> parse_number(std::string_view text) {
    const std::string_view s = trim_white_space(text);
    std::size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t mantissa_begin = i;
    const std::size_t int_end = skip_digits(s, i);
    std::size_t digits = int_end - i;
    i = int_end;
    if (i < s.size() && s[i] == '.') {
        const std::size_t frac_end = skip_digits(s, i + 1);
        digits += frac_end - (i + 1);
        i = frac_end;
    }
    // Rejects "", "-" and "."; past this point s holds at least one character, so s[0] below can
    // be read.
    if (digits == 0) return std::nullopt;
    const std::size_t mantissa_end = i;
    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool exp_negative = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t exp_end = skip_digits(s, i);
        if (exp_end == i) return std::nullopt;
        for (; i < exp_end; ++i) {  // saturating: only the order of magnitude matters
            // The value stays below 10^10: 999,999,999 still takes one more digit and later ones
            // are dropped, so a long exponent cannot overflow.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (exp_negative) exponent = -exponent;
    }
    if (i != s.size()) return std::nullopt;

    // from_chars takes no leading '+'; the grammar above is already checked.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    const char* last = s.data() + s.size();
    double value = 0.0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves value unmodified on this error, so the result is built here; the sign
        // goes on last, which gives -0 for "-1e-400".
        const bool big = overflows(s.substr(mantissa_begin, mantissa_end - mantissa_begin), exponent);
        value = big ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -value : value;
    }
    if (ec != std::errc{} || end != last) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
    const std::string_view s = trim_white_space(text);
    std::size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // The first test refuses an empty text or a lone sign, which would otherwise pass as zero
    // digits; "12.5" stops at the point and fails the second.
    if (i == s.size() || skip_digits(s, i) != s.size()) return std::nullopt;

    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range) {
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    if (ec != std::errc{}) return std::nullopt;
    return value;
}

std::string fixed(double value, int decimals) {
    // to_chars may write "-nan" for a NaN whose sign bit is set.
    if (std::isnan(value)) return "nan";
    std::array<char, 400> buffer;  // room for 1e308 written out in full
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace nmea
