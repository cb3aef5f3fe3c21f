#pragma once
// The values of a number column, held no larger than they must be. Plain C++,
// no Qt. Part of csv_table.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace analysis {

// A cell written as a plain decimal: an optional '-', digits, and an
// optional point with digits after it, at least one digit in all ("50.007",
// "-4", ".5"). No exponent, no '+', no blank.
struct PlainDecimal {
    std::uint64_t whole = 0;  // every digit as one whole number, while there are at most 19
    int digits = 0;           // in all
    int fraction = 0;         // after the point
    bool negative = false;

    // Reads one from `at` on, up to the first character that cannot go on
    // with it. Where it ended; null when no digit came first.
    static const char* read(const char* at, const char* end, PlainDecimal& out) {
        const bool negative = at != end && *at == '-';
        if (negative) ++at;
        // Counted in locals, which stay in registers.
        std::uint64_t whole = 0;
        int digits = 0;
        const auto digits_from = [&](const char* from) {
            for (; from != end && static_cast<unsigned char>(*from - '0') <= 9; ++from, ++digits) {
                if (digits < 19) whole = whole * 10 + static_cast<unsigned>(*from - '0');
            }
            return from;
        };
        at = digits_from(at);
        int fraction = 0;
        if (at != end && *at == '.') {
            const char* const point = at + 1;
            at = digits_from(point);
            fraction = static_cast<int>(at - point);
        }
        out = {.whole = whole, .digits = digits, .fraction = fraction, .negative = negative};
        return digits == 0 ? nullptr : at;
    }

    // The double std::from_chars reads from the text, when the whole number
    // and the power of ten are both doubles exactly (fewer than 2^53, at
    // most 10^22): one division, correctly rounded, is then the correctly
    // rounded value. Nothing otherwise.
    std::optional<double> exact() const {
        constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (digits > 19 || whole >= (std::uint64_t{1} << 53) || fraction >= static_cast<int>(std::size(powers))) {
            return std::nullopt;
        }
        const double value = static_cast<double>(whole) / powers[fraction];
        return negative ? -value : value;
    }
};

// A recorder writes millimetres and codes as short decimals ("50.007",
// "0.011", "4"): such a column is held as whole numbers of its smallest
// decimal step, 4 bytes a value instead of 8. A value is held so only when
// dividing its whole number by the step's power of ten gives back exactly the
// double that was read (the division is correctly rounded, so "50.007" read
// as a double is 50007 / 1000 to the last bit). The first value that cannot
// be held so (a longer fraction, an infinity, a value past the range) turns
// the column into doubles, which hold anything. Either way operator[] gives
// back each value exactly as it was added; NaN stays NaN.
class NumberColumn {
public:
    NumberColumn() = default;
    // These values, held as doubles.
    explicit NumberColumn(std::vector<double> values) : doubles_(std::move(values)), wide_(true) {}

    std::size_t size() const { return wide_ ? doubles_.size() : steps_.size(); }
    bool empty() const { return size() == 0; }
    double operator[](std::size_t row) const { return wide_ ? doubles_[row] : value_of(steps_[row]); }

    void push_back(double value) {
        std::int32_t steps = 0;
        if (wide_) {
            doubles_.push_back(value);
        } else if (as_steps(value, digits_, steps)) {
            steps_.push_back(steps);
        } else {
            append(std::span<const double>(&value, 1));
        }
    }
    // Adds the value of a cell written as a short plain decimal ("50.007",
    // "-4"), the double std::from_chars reads from it, without reading it as
    // a double: when the column holds steps and the cell is a whole number of
    // them. False, and nothing added, otherwise.
    bool push_back_decimal(std::string_view text);
    // The same for a cell read as a plain decimal.
    bool push_back_decimal(const PlainDecimal& cell) {
        // At most nine digits: the whole number stays far below 2^53, exact
        // as a double, so from_chars rounds the text as dividing the whole
        // number by its power of ten does. -0 would come back as +0.
        if (wide_ || cell.digits > max_digits || cell.fraction > digits_ || (cell.negative && cell.whole == 0)) {
            return false;
        }
        const auto steps = static_cast<std::int64_t>(cell.whole) * whole_powers_[digits_ - cell.fraction];
        if (steps > std::numeric_limits<std::int32_t>::max()) return false;
        steps_.push_back(static_cast<std::int32_t>(cell.negative ? -steps : steps));
        return true;
    }
    void append(std::span<const double> values);
    void append(const NumberColumn& other);
    // Replaces the value at `row`.
    void set(std::size_t row, double value);
    // Room for this many values in all, as the column is held now.
    void reserve(std::size_t rows);

    // The values, when the column holds doubles; null when it holds steps.
    const std::vector<double>* doubles() const { return wide_ ? &doubles_ : nullptr; }
    std::vector<double> to_vector() const;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = double;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = double;

        const_iterator() = default;
        const_iterator(const NumberColumn* column, std::size_t row) : column_(column), row_(row) {}
        double operator*() const { return (*column_)[row_]; }
        const_iterator& operator++() {
            ++row_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++row_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return row_ == other.row_; }

    private:
        const NumberColumn* column_ = nullptr;
        std::size_t row_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    static constexpr std::int32_t missing = std::numeric_limits<std::int32_t>::min();  // NaN
    static constexpr int max_digits = 9;
    static constexpr double powers_[max_digits + 1] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    static constexpr std::int64_t whole_powers_[max_digits + 1] = {
        1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000};
    static constexpr double largest_steps_ = std::numeric_limits<std::int32_t>::max();

    double value_of(std::int32_t steps) const {
        return steps == missing ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(steps) / step_;
    }
    // The value as a whole number of steps of 10^-digits, when it is exactly one.
    static bool as_steps(double value, int digits, std::int32_t& steps) {
        if (std::isnan(value)) {
            steps = missing;
            return true;
        }
        const double scaled = value * powers_[digits];
        if (!(scaled <= largest_steps_ && scaled >= -largest_steps_)) return false;  // an infinity too
        // The nearest whole number (std::lrint is a call into the C library).
        steps = static_cast<std::int32_t>(scaled + (scaled < 0 ? -0.5 : 0.5));
        // -0.0 would come back as +0.0.
        return static_cast<double>(steps) / powers_[digits] == value && !(steps == 0 && std::signbit(value));
    }
    // After this, either the column holds doubles or `value` is a whole
    // number of the column's steps.
    void make_room_for(double value);
    void widen();

    std::vector<std::int32_t> steps_;  // while !wide_
    std::vector<double> doubles_;      // once wide_
    double step_ = 1;                  // 10^digits_
    int digits_ = 0;
    bool wide_ = false;
    std::size_t reserved_ = 0;
};

}  // namespace analysis
