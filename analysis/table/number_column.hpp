#pragma once
// The values of a number column, held no larger than they must be. Plain C++,
// no Qt. Part of csv_table.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace analysis {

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
