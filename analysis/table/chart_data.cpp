#include "chart_data.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "chars.hpp"
#include "log_format.hpp"
#include "parts.hpp"

namespace analysis {
namespace {

using nmea::is_digit;

constexpr double no_place = std::numeric_limits<double>::quiet_NaN();

// Reads min_digits to max_digits decimal digits at `at`, advancing it.
std::optional<int> read_digits(std::string_view text, std::size_t& at, std::size_t min_digits, std::size_t max_digits) {
    // Stops after max_digits even if more digits follow, so the caller's check of the next
    // character is what rejects a number that is too long.
    int value = 0;
    std::size_t count = 0;
    while (at < text.size() && count < max_digits && is_digit(text[at])) {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++count;
    }
    if (count < min_digits) return std::nullopt;
    return value;
}

bool read_char(std::string_view text, std::size_t& at, char expected) {
    if (at >= text.size() || text[at] != expected) return false;
    ++at;
    return true;
}

constexpr bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12 already, since it indexes the table.
constexpr int days_in_month(int year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, counted
// in 400-year eras that start on 1 March, so that the leap day ends a year.
constexpr std::int64_t days_from_epoch(int year, int month, int day) {
    // January and February count as months 10 and 11 of the year before. For 1970-01-01, y is
    // 1969, era 4, year_of_era 369 and day_of_year 306; day_of_era is then 135080, and 4 * 146097
    // + 135080 - 719468 gives 0.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so a negative year is shifted by 399 first to round down to
    // its era.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t year_of_era = y - era * 400;
    // The 153 and 5 reproduce the month lengths from March on: the months start at days 0, 31, 61,
    // 92 and so on.
    const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}
static_assert(days_from_epoch(1970, 1, 1) == 0);
static_assert(days_from_epoch(2000, 3, 1) == 11017);

[[noreturn]] void not_a_date_time(const Column& column, std::size_t row, std::string_view text) {
    throw NotAClockReading(column.name, row + 1, std::string(text));
}

AxisData numbers_on_axis(const Column& column) {
    const auto& numbers = column.numbers;
    // A column held in steps holds no infinity.
    if (numbers.doubles() == nullptr ||
        std::none_of(numbers.begin(), numbers.end(), [](double value) { return std::isinf(value); })) {
        return AxisData(numbers);
    }
    UnfilledVector<double> positions;
    positions.reserve(numbers.size());
    for (const double value : numbers) positions.push_back(std::isfinite(value) ? value : no_place);
    return AxisData(AxisScale::linear, std::move(positions));
}

AxisData date_times_on_axis(const Column& column, std::size_t rows) {
    UnfilledVector<double> positions;
    positions.reserve(rows);
    if (column.kind == ColumnKind::number) {
        // Only a column with no clock text at all: every cell empty, or numbers.
        for (std::size_t row = 0; row < rows; ++row) {
            const double value = column.numbers[row];
            if (std::isnan(value)) {
                positions.push_back(no_place);
                continue;
            }
            char text[32];
            const auto written = std::to_chars(text, text + sizeof text, value);
            not_a_date_time(column, row, std::string_view(text, static_cast<std::size_t>(written.ptr - text)));
        }
        return AxisData(AxisScale::date_time, std::move(positions));
    }
    if (column.kind == ColumnKind::clock) {
        // Read once already, as instants.
        for (std::size_t row = 0; row < rows; ++row) positions.push_back(column.clocks.seconds(row));
        return AxisData(AxisScale::date_time, std::move(positions));
    }
    // In parts at once, each read by a reader of its own. A part stops at
    // its first cell that is no clock reading; the first such cell of all is
    // the one told.
    positions.resize(rows);
    const std::size_t parts = parts_for(rows, 100'000);
    std::vector<std::size_t> first_bad(parts, rows);
    in_parts(rows, parts, [&](std::size_t first, std::size_t end, std::size_t part) {
        ClockReader read;
        for (std::size_t row = first; row < end; ++row) {
            const std::string_view text = column.texts[row];
            if (text.empty()) {
                positions[row] = no_place;
                continue;
            }
            const auto seconds = read(text);
            if (!seconds) {
                first_bad[part] = row;
                return;
            }
            positions[row] = *seconds;
        }
    });
    for (const std::size_t row : first_bad) {
        if (row < rows) not_a_date_time(column, row, column.texts[row]);
    }
    return AxisData(AxisScale::date_time, std::move(positions));
}

AxisData categories_on_axis(const Column& column, std::size_t rows) {
    if (column.kind == ColumnKind::clock) {
        // A clock not on a clock axis: its readings as the texts they stand for.
        Column texts{column.name, ColumnKind::text, {}, {}};
        texts.texts.reserve(rows, rows * 22);
        std::string text;
        for (std::size_t row = 0; row < rows; ++row) {
            text.clear();
            column.clocks.append_text(row, text);
            texts.texts.push_back(text);
        }
        return categories_on_axis(texts, rows);
    }
    UnfilledVector<double> positions;
    positions.reserve(rows);
    std::vector<std::size_t> category_rows;
    std::unordered_map<std::string_view, double> position_of;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string_view text = column.texts[row];
        if (text.empty()) {
            positions.push_back(no_place);
            continue;
        }
        const auto [at, added] = position_of.try_emplace(text, static_cast<double>(category_rows.size()));
        if (added) category_rows.push_back(row);
        positions.push_back(at->second);
    }
    AxisData axis(AxisScale::categories, std::move(positions));
    axis.category_rows = std::move(category_rows);
    return axis;
}

}  // namespace

AxisChoice default_axes(const std::vector<std::string>& names) {
    const auto find = [&](std::string_view name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) return i;
        }
        return std::nullopt;
    };
    AxisChoice choice;
    choice.x = find(log_format::name_of(log_format::Column::time));
    if (!choice.x && !names.empty()) choice.x = 0;
    choice.y = find(log_format::name_of(log_format::Column::altitude));
    if (!choice.y && names.size() >= 2) choice.y = 1;
    return choice;
}

std::optional<double> parse_date_time(std::string_view text) {
    // A fraction of a second, as receivers write it ("13:05:07.10"): one to
    // nine digits after the seconds. Neither layout has a '.' anywhere else.
    double fraction = 0.0;
    // For ".10" the units are 10 and the digits two, so the fraction is 10 / 100 = 0.1. The limit
    // of nine digits also keeps the index inside powers. The fraction is then cut off, and both
    // layouts below see whole seconds only.
    if (const std::size_t point = text.find('.'); point != std::string_view::npos) {
        const std::string_view digits = text.substr(point + 1);
        if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), is_digit)) {
            return std::nullopt;
        }
        std::int64_t units = 0;
        for (const char c : digits) units = units * 10 + (c - '0');
        constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        fraction = static_cast<double>(units) / powers[digits.size()];
        text = text.substr(0, point);
    }
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    // The length is compared first, so that the fixed indexes after it are not read in a shorter
    // text.
    if (text.size() == log_format::clock_length && text[4] == '-' && text[7] == '-' && text[10] == ' ' &&
        text[13] == ':' && text[16] == ':') {
        // The recorder's own zero-padded layout, read without a search.
        const auto two = [&](std::size_t at, int& value) {
            if (!is_digit(text[at]) || !is_digit(text[at + 1])) return false;
            value = (text[at] - '0') * 10 + (text[at + 1] - '0');
            return true;
        };
        int century = 0;
        if (!two(0, century) || !two(2, year) || !two(5, month) || !two(8, day) || !two(11, hour) || !two(14, minute) ||
            !two(17, second)) {
            return std::nullopt;
        }
        // The year was read as two pairs: 20 and 26 make 2026.
        year += century * 100;
    } else {
        std::size_t at = 0;
        const auto field = [&](int& value, std::size_t min_digits, std::size_t max_digits, char then) {
            const auto read = read_digits(text, at, min_digits, max_digits);
            if (!read) return false;
            value = *read;
            // A '\0' asks for the end of the text instead of a separator, so anything after the
            // seconds makes the reading fail.
            return then == '\0' ? at == text.size() : read_char(text, at, then);
        };
        // A date and a time, or a bare time of day (a raw receiver log
        // without a date), read as a time on 1970-01-01.
        const bool dated = text.find('-') != std::string_view::npos;
        // A '-' anywhere demands the full date. Without one the date keeps its 1970-01-01
        // defaults, so "9:05:07" reads as 9 * 3600 + 5 * 60 + 7 = 32707.
        if (dated && (!field(year, 4, 4, '-') || !field(month, 1, 2, '-') || !field(day, 1, 2, ' '))) {
            return std::nullopt;
        }
        if (!field(hour, 1, 2, ':') || !field(minute, 1, 2, ':') || !field(second, 1, 2, '\0')) return std::nullopt;
    }
    // The month is tested before days_in_month uses it. The days follow the year, so 2023-02-29
    // fails and 2024-02-29 passes; a second of 60 fails too.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    const std::int64_t seconds =
        days_from_epoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + static_cast<std::int64_t>(second);
    return static_cast<double>(seconds) + fraction;
}

// Tries the cheapest way first: the kept minute plus new seconds, then the kept date plus a new
// time, then a full parse. A cell that fails leaves the kept date and minute as they were, so the
// next good cell can still use them.
std::optional<double> ClockReader::operator()(std::string_view text) {
    constexpr std::size_t date_length = sizeof date_, minute_length = sizeof minute_;
    const auto two = [&](std::size_t at) {
        return is_digit(text[at]) && is_digit(text[at + 1]) ? (text[at] - '0') * 10 + (text[at + 1] - '0') : -1;
    };
    // The minute of the last cell: its layout was checked when it was kept.
    if (known_ && text.size() == log_format::clock_length &&
        text.compare(0, minute_length, std::string_view(minute_, minute_length)) == 0) {
        const int second = two(minute_length);
        if (second < 0 || second > 59) return std::nullopt;
        return static_cast<double>(minute_start_ + second);
    }
    const bool layout = text.size() == log_format::clock_length && text[4] == '-' && text[7] == '-' &&
                        text[10] == ' ' && text[13] == ':' && text[16] == ':';
    // An equal date was validated when it was kept, so day_start_ holds and only the time needs
    // its ranges checked.
    if (layout && known_ && text.compare(0, date_length, std::string_view(date_, date_length)) == 0) {
        // A '.' or any other character in place of a digit is no reading,
        // as parse_date_time finds.
        const int hour = two(11), minute = two(14), second = two(17);
        if (hour < 0 || minute < 0 || second < 0 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
        keep_minute(text, hour, minute);
        return static_cast<double>(minute_start_ + second);
    }
    const auto seconds = parse_date_time(text);
    // Only a successful reading in the fixed layout is kept, which is why the digit pairs below
    // cannot come back as -1. day_start_ must be set before keep_minute, which adds to it.
    if (seconds && layout && text.find('.') == std::string_view::npos) {
        text.copy(date_, date_length);
        day_start_ = days_from_epoch(two(0) * 100 + two(2), two(5), two(8)) * 86400;
        keep_minute(text, two(11), two(14));
        known_ = true;
    }
    return seconds;
}

// Expects an hour and minute already checked, and day_start_ belonging to the date in the text.
void ClockReader::keep_minute(std::string_view text, int hour, int minute) {
    text.copy(minute_, sizeof minute_);
    minute_start_ = day_start_ + hour * 3600 + minute * 60;
}

// The clock request is looked at before the column's kind, so a number column can end in
// NotAClockReading. A column index out of range throws from at().
AxisData place_on_axis(const Table& table, std::size_t column, bool as_date_time) {
    const Column& c = table.columns.at(column);
    if (as_date_time) return date_times_on_axis(c, table.rows);
    if (c.kind == ColumnKind::number) return numbers_on_axis(c);
    return categories_on_axis(c, table.rows);
}

std::span<const double> AxisData::positions() const {
    if (borrowed_ == nullptr) return owned_;
    if (const auto* doubles = borrowed_->doubles()) return *doubles;
    if (owned_.size() != borrowed_->size()) {
        owned_.resize(borrowed_->size());
        for (std::size_t row = 0; row < owned_.size(); ++row) owned_[row] = (*borrowed_)[row];
    }
    return owned_;
}

namespace {

// What a part of the positions shows of their order: whether they ascend
// within it, and its first and last position (NaN when it has none).
struct PartOrder {
    bool ascends = true;
    double first = std::numeric_limits<double>::quiet_NaN();
    double last = std::numeric_limits<double>::quiet_NaN();
};

// In parts at once: each part in order within itself, and each part's first
// position no lower than the last before it.
template <typename Positions>
bool in_ascending_order(const Positions& positions) {
    using Part = PartOrder;
    const std::size_t parts = parts_for(positions.size(), 100'000);
    std::vector<Part> found(parts);
    in_parts(positions.size(), parts, [&](std::size_t first, std::size_t end, std::size_t part) {
        Part& here = found[part];
        double last = -std::numeric_limits<double>::infinity();
        for (std::size_t row = first; row < end; ++row) {
            const double p = positions[row];
            if (std::isnan(p)) continue;
            if (p < last) {
                here.ascends = false;
                return;
            }
            if (std::isnan(here.first)) here.first = p;
            last = p;
        }
        if (!std::isnan(here.first)) here.last = last;
    });
    double last = -std::numeric_limits<double>::infinity();
    for (const Part& part : found) {
        if (!part.ascends || part.first < last) return false;
        if (!std::isnan(part.last)) last = part.last;
    }
    return true;
}

}  // namespace

bool ascending(std::span<const double> positions) {
    return in_ascending_order(positions);
}

bool ascending(const AxisData& positions) {
    return in_ascending_order(positions);
}

}  // namespace analysis
