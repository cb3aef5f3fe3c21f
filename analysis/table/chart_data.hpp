#pragma once
// What a chart of one column against another is made of, before any widget:
// the default pair of columns and each column's positions along its axis.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv_table.hpp"
#include "unfilled.hpp"

namespace analysis {

// The columns chosen when a window opens: altitude over clock time for a
// recorder's log, otherwise the first two columns. No choice when the file has
// too few columns.
struct AxisChoice {
    std::optional<std::size_t> x;
    std::optional<std::size_t> y;
};
AxisChoice default_axes(const std::vector<std::string>& names);

// The recorder's clock text, log_format::clock_pattern (month, day and time fields
// may have one digit) as seconds since 1970-01-01 00:00:00 of the same clock.
// A raw receiver log's clock reads the same way: the seconds may carry the
// receiver's fraction ("2026-12-15 13:05:07.10", one to nine digits), and a
// log without a date gives the time of day alone ("13:05:07.10", a time on
// 1970-01-01).
// The reading is kept as written, with no time zone applied: the recorder's
// wall clock (KST for a receiver in Korea) comes back on the axis unchanged on
// any PC, and a daylight-saving change cannot fold or tear the axis.
std::optional<double> parse_date_time(std::string_view text);

// parse_date_time for the cells of a column in turn, with the same answers:
// while the cells keep the recorder's layout and one date, the date is read
// once (a day's log holds a few dates in millions of cells), and while they
// keep one minute, only the seconds are.
class ClockReader {
public:
    std::optional<double> operator()(std::string_view text);

private:
    void keep_minute(std::string_view text, int hour, int minute);

    char date_[10] = {};             // "YYYY-MM-DD" of the last cell read in the recorder's layout
    std::int64_t day_start_ = 0;     // its midnight, in seconds since 1970-01-01
    char minute_[17] = {};           // "YYYY-MM-DD hh:mm:" of that cell
    std::int64_t minute_start_ = 0;  // its minute's start, in seconds since 1970-01-01
    bool known_ = false;
};

enum class AxisScale { linear, date_time, categories };

// A column's positions along an axis.
class AxisData {
public:
    AxisScale scale = AxisScale::linear;
    std::vector<std::size_t> category_rows;  // categories: the row where each first appears, in position order

    // Positions worked out for the axis.
    AxisData(AxisScale scale, UnfilledVector<double> positions) : scale(scale), owned_(std::move(positions)) {}
    // A number column's own values, used where they are (a million rows are
    // 8 MB not copied): valid while the column lives.
    explicit AxisData(const NumberColumn& numbers) : borrowed_(&numbers) {}

    // The position of a row; NaN where the row has no place on the axis.
    double operator[](std::size_t row) const { return borrowed_ != nullptr ? (*borrowed_)[row] : owned_[row]; }
    std::size_t size() const { return borrowed_ != nullptr ? borrowed_->size() : owned_.size(); }
    // All of them at once. A column held in steps is written out as doubles
    // for this, once, and kept: a chart reads rows one by one instead.
    std::span<const double> positions() const;

private:
    const NumberColumn* borrowed_ = nullptr;
    mutable UnfilledVector<double> owned_;
};

// A cell of a clock column that is not a clock reading: which column, which
// row (counting from 1) and the cell as written. The window words it.
class NotAClockReading : public std::exception {
public:
    NotAClockReading(std::string column, std::size_t row, std::string cell)
        : column(std::move(column)), row(row), cell(std::move(cell)) {}
    const char* what() const noexcept override { return "a clock column holds a cell that is no clock reading"; }

    std::string column;
    std::size_t row;
    std::string cell;
};

// A column's positions along an axis. Numbers stand for themselves (an empty
// cell, "nan" or an infinity has no place and breaks the line); the column's
// own values are used unless it holds an infinity. With
// as_date_time, text cells are clock readings; a cell that is not one throws
// NotAClockReading. Other text columns are categories: each
// distinct text takes the next whole position, 0, 1, 2..., in order of first
// appearance; empty cells have no place.
AxisData place_on_axis(const Table& table, std::size_t column, bool as_date_time);

// True when the positions never decrease down the rows, the NaNs aside: the
// rows are then in key order already and can be drawn as a sorted graph.
bool ascending(std::span<const double> positions);
bool ascending(const AxisData& positions);

}  // namespace analysis
