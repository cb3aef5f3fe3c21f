#pragma once
// A clock column held as instants, read once where the clock was read (a raw
// receiver log's UTC times), not written out as text and parsed back by each
// reader. Plain C++.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace analysis {

// Each row's reading in nanoseconds since 1970-01-01 00:00:00 of the same
// clock, and the digits of a second its text carries, as the receiver wrote
// them (".10" is two, none is zero): the text is given back as it would have
// been written, "YYYY-MM-DD hh:mm:ss[.f]", or "hh:mm:ss[.f]" (a time on
// 1970-01-01) for a log without a date.
class ClockColumn {
public:
    static constexpr int max_fraction_digits = 9;  // nanoseconds

    explicit ClockColumn(bool dated = true) : dated_(dated) {}

    std::size_t size() const { return ns_.size(); }
    bool dated() const { return dated_; }
    void reserve(std::size_t rows) {
        ns_.reserve(rows);
        fraction_digits_.reserve(rows);
    }
    // A reading and the digits of its fraction, 0 to max_fraction_digits.
    void push_back(std::int64_t ns, int fraction_digits) {
        ns_.push_back(ns);
        fraction_digits_.push_back(static_cast<std::uint8_t>(fraction_digits));
    }

    std::int64_t nanoseconds(std::size_t row) const { return ns_[row]; }
    int fraction_digits(std::size_t row) const { return fraction_digits_[row]; }
    // The whole seconds of a row, since 1970-01-01.
    std::int64_t whole_seconds(std::size_t row) const;
    // Seconds since 1970-01-01 as parse_date_time reads the row's text, to the
    // last bit: whole seconds plus the fraction's digits over their power of ten.
    double seconds(std::size_t row) const;
    // The row's text, appended.
    void append_text(std::size_t row, std::string& out) const;
    std::string text(std::size_t row) const;
    // Only the digits of the fraction, appended (none when it has none).
    void append_fraction(std::size_t row, std::string& out) const;

private:
    std::vector<std::int64_t> ns_;
    std::vector<std::uint8_t> fraction_digits_;
    bool dated_ = true;
};

}  // namespace analysis
