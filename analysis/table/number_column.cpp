/*
 * Grows and edits a column that starts as 32-bit counts of a decimal step and may turn into
 * doubles, never back. Bulk appends and replacements try the current step first; on a misfit,
 * make_room_for either rescales the held counts or calls widen. It stores nothing itself, so the
 * caller then tries the value again.
 */
#include "number_column.hpp"

#include <algorithm>
#include <cmath>

namespace analysis {

void NumberColumn::make_room_for(double value) {
    // With 4 held at zero digits and 50.007 arriving, one and two digits fail; three gives 50007,
    // and the held 4 becomes 4000.
    for (int digits = digits_ + 1; digits <= max_digits; ++digits) {
        std::int32_t steps = 0;
        if (!as_steps(value, digits, steps)) continue;
        // The values held so far in the finer steps: the same fractions, so
        // the same doubles, while they stay in range.
        const std::int64_t factor = whole_powers_[digits - digits_];
        const bool fits = std::all_of(steps_.begin(), steps_.end(), [&](std::int32_t held) {
            return held == missing || std::abs(static_cast<std::int64_t>(held) * factor) <= largest_steps_;
        });
        // Finer steps only enlarge the held counts, so no later pass could fit either.
        if (!fits) break;
        for (std::int32_t& held : steps_) {
            if (held != missing) held = static_cast<std::int32_t>(held * factor);
        }
        // digits_ and step_ change together with the counts, since value_of divides by step_.
        digits_ = digits;
        step_ = powers_[digits];
        return;
    }
    widen();
}

void NumberColumn::widen() {
    std::vector<double> doubles;
    doubles.reserve(std::max(reserved_, steps_.size()));
    for (const std::int32_t held : steps_) doubles.push_back(value_of(held));
    doubles_ = std::move(doubles);
    // Swapping with a temporary frees the memory, which clear() would keep.
    std::vector<std::int32_t>().swap(steps_);
    wide_ = true;
}

bool NumberColumn::push_back_decimal(std::string_view text) {
    PlainDecimal cell;
    const char* const end = text.data() + text.size();
    // The read must reach the end of the text: "1e5" stops at the 'e' and is refused.
    return !wide_ && PlainDecimal::read(text.data(), end, cell) == end && push_back_decimal(cell);
}

void NumberColumn::append(std::span<const double> values) {
    std::size_t next = 0;
    while (!wide_) {
        for (std::int32_t steps = 0; next < values.size() && as_steps(values[next], digits_, steps); ++next) {
            steps_.push_back(steps);
        }
        if (next == values.size()) return;
        // Afterwards values[next] fits or the column is wide, so the loop cannot stall.
        make_room_for(values[next]);
    }
    doubles_.insert(doubles_.end(), values.begin() + static_cast<std::ptrdiff_t>(next), values.end());
}

void NumberColumn::append(const NumberColumn& other) {
    if (other.wide_) {
        append(std::span<const double>(other.doubles_));
    } else if (!wide_ && other.digits_ == digits_) {
        steps_.insert(steps_.end(), other.steps_.begin(), other.steps_.end());
    } else {
        // Different steps, or a wide target: values pass through a fixed buffer as doubles,
        // avoiding a full-size copy.
        double piece[1024];
        for (std::size_t from = 0; from < other.size(); from += std::size(piece)) {
            const std::size_t count = std::min(std::size(piece), other.size() - from);
            for (std::size_t i = 0; i < count; ++i) piece[i] = other[from + i];
            append(std::span<const double>(piece, count));
        }
    }
}

void NumberColumn::set(std::size_t row, double value) {
    std::int32_t steps = 0;
    if (!wide_ && !as_steps(value, digits_, steps)) {
        make_room_for(value);
        // digits_ may have changed, so the count is taken anew.
        if (!wide_) as_steps(value, digits_, steps);
    }
    if (wide_) {
        doubles_[row] = value;
    } else {
        steps_[row] = steps;
    }
}

void NumberColumn::reserve(std::size_t rows) {
    // Remembered so that widen can give the doubles the same room.
    reserved_ = rows;
    if (wide_) {
        doubles_.reserve(rows);
    } else {
        steps_.reserve(rows);
    }
}

std::vector<double> NumberColumn::to_vector() const {
    if (wide_) return doubles_;
    std::vector<double> values;
    values.reserve(steps_.size());
    for (const std::int32_t held : steps_) values.push_back(value_of(held));
    return values;
}

}  // namespace analysis
