/*
 * Gives a row's stored instant back as seconds or as text. Floor division splits the instant into
 * whole seconds and a remainder that is never negative, and the row's digit count says how many
 * leading digits of that remainder are kept. Text goes onto the end of the caller's string, whole
 * seconds before the fraction. Row indexes are not checked.
 */
#include "clock_column.hpp"

#include <array>
#include <chrono>

namespace analysis {
namespace {

constexpr std::int64_t ns_per_s = 1'000'000'000;
constexpr std::int64_t s_per_day = 86'400;

// Floor division, for readings before 1970 (negative).
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // The built-in division truncates towards zero, so one is taken off when a remainder is left
    // and the signs differ: -1 ns falls in second -1, leaving 999,999,999 ns.
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

constexpr std::array<std::int64_t, 10> powers = {1,       10,        100,        1'000,       10'000,
                                                 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000};

// A number of 0 to 9999 zero-padded to `width` digits.
void append_digits(std::string& out, std::int64_t value, int width) {
    std::array<char, 4> digits{};
    // Filled from the last digit back, which gives short values their leading zeros; width can be
    // at most 4, the buffer's size.
    for (int i = width - 1; i >= 0; --i, value /= 10)
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    out.append(digits.data(), static_cast<std::size_t>(width));
}

}  // namespace

std::int64_t ClockColumn::whole_seconds(std::size_t row) const {
    return floor_div(ns_[row], ns_per_s);
}

double ClockColumn::seconds(std::size_t row) const {
    const std::int64_t whole = whole_seconds(row);
    const int digits = fraction_digits_[row];
    if (digits == 0) return static_cast<double>(whole);
    // With two digits, 100,000,000 ns over powers[7] is 10 units, and 10 over powers[2] is 0.1;
    // digits past the count are cut, not rounded.
    const std::int64_t units = (ns_[row] - whole * ns_per_s) / powers[static_cast<std::size_t>(9 - digits)];
    return static_cast<double>(whole) +
           static_cast<double>(units) / static_cast<double>(powers[static_cast<std::size_t>(digits)]);
}

void ClockColumn::append_fraction(std::size_t row, std::string& out) const {
    const int digits = fraction_digits_[row];
    if (digits == 0) return;
    const std::int64_t whole = whole_seconds(row);
    std::int64_t units = (ns_[row] - whole * ns_per_s) / powers[static_cast<std::size_t>(9 - digits)];
    std::array<char, max_fraction_digits> chars{};
    for (int i = digits - 1; i >= 0; --i, units /= 10)
        chars[static_cast<std::size_t>(i)] = static_cast<char>('0' + units % 10);
    out.append(chars.data(), static_cast<std::size_t>(digits));
}

void ClockColumn::append_text(std::size_t row, std::string& out) const {
    const std::int64_t whole = whole_seconds(row);
    // Second -1 falls on day -1 with 86,399 seconds left, 1969-12-31 23:59:59.
    const std::int64_t day = floor_div(whole, s_per_day);
    const std::int64_t seconds = whole - day * s_per_day;
    if (dated_) {
        const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
        append_digits(out, static_cast<int>(date.year()), 4);
        out += '-';
        append_digits(out, static_cast<unsigned>(date.month()), 2);
        out += '-';
        append_digits(out, static_cast<unsigned>(date.day()), 2);
        out += ' ';
    }
    append_digits(out, seconds / 3600, 2);
    out += ':';
    append_digits(out, seconds / 60 % 60, 2);
    out += ':';
    append_digits(out, seconds % 60, 2);
    if (fraction_digits_[row] != 0) {
        out += '.';
        append_fraction(row, out);
    }
}

std::string ClockColumn::text(std::size_t row) const {
    std::string out;
    append_text(row, out);
    return out;
}

}  // namespace analysis
