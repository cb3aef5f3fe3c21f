#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "chart_data.hpp"
#include "csv_table.hpp"
#include "parts.hpp"

namespace {

using namespace analysis;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr auto none = std::nullopt;

// gtest's ASSERT macros need a function that returns void, so a text that gives no table is
// reported by an exception, which fails the running test.
Table table_of(const std::string& csv) {
    auto read = read_csv(csv);
    if (!read.table) throw std::runtime_error("not a table");
    return std::move(*read.table);
}

// NaN-aware equality of position lists.
void expect_positions(std::span<const double> actual, const std::vector<double>& expected) {
    // Fatal, since the loop below indexes expected by the length of actual.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(actual[i])) << "row " << i;
        } else {
            EXPECT_EQ(actual[i], expected[i]) << "row " << i;
        }
    }
}

TEST(AnalysisChart, DefaultAxes) {
    struct Case {
        std::vector<std::string> names;
        std::optional<std::size_t> x, y;
    };
    // x is the column named Time wherever it stands, else the first; y is Altitude, else the
    // second. Both may land on one column, and a single column that is not Altitude leaves y
    // without a choice.
    const Case cases[] = {
        {{"Time", "Altitude", "Latitude", "Longitude", "Speed", "Lat_Error", "Lon_Error", "Alt_Error", "RTK_Status"},
         0,
         1},
        {{"Latitude", "Longitude", "Speed"}, 0, 1},
        {{"Speed", "Altitude", "Time"}, 2, 1},
        {{"Speed", "Time"}, 1, 1},  // no "Altitude": the second column, whatever it is
        {{"Altitude"}, 0, 0},
        {{"Speed"}, 0, none},
        {{}, none, none},
    };
    for (const auto& c : cases) {
        const AxisChoice choice = default_axes(c.names);
        EXPECT_EQ(choice.x, c.x) << ::testing::PrintToString(c.names);
        EXPECT_EQ(choice.y, c.y) << ::testing::PrintToString(c.names);
    }
}

// A bare time of day counts from midnight: 13:05:07 is 13 * 3600 + 5 * 60 + 7 = 47107. Month, day
// and time fields may have one digit, the year needs four, and a fraction takes one to nine
// digits.
TEST(AnalysisChart, ParsesTheRecorderClock) {
    // Expected values from `date -u -d TEXT +%s`: the reading, as if at UTC.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1970-01-01 00:00:00", 0},
        {"2026-12-15 13:05:07", 1797339907},
        {"2000-03-01 00:00:00", 951868800},
        {"2024-02-29 23:59:59", 1709251199},
        {"2026-1-5 3:4:5", 1767582245},
        {"2023-02-29 00:00:00", none},
        {"2026-13-01 00:00:00", none},
        {"2026-12-00 00:00:00", none},
        {"2026-12-15 24:00:00", none},
        {"2026-12-15 13:60:00", none},
        {"2026-12-15T13:05:07", none},
        {"2026-12-15 13:05:07 ", none},
        {"2026-12-15 13:05", none},
        {"26-12-15 13:05:07", none},
        {"", none},
        // A receiver's fraction of a second, in both layouts, and a bare time of day.
        {"2026-12-15 13:05:07.5", 1797339907.5},
        {"2026-12-15 13:05:07.10", 1797339907.1},
        {"2026-12-15 13:05:07.000000001", 1797339907.000000001},
        {"2026-1-5 3:4:5.25", 1767582245.25},
        {"13:05:07", 47107},
        {"13:05:07.125", 47107.125},
        {"0:0:0", 0},
        {"23:59:59.999999999", 86399.999999999},
        {"2026-12-15 13:05:07.", none},
        {"2026-12-15 13:05:07.1234567890", none},
        {"2026-12-15 13:05:07.1.2", none},
        {"2026-12-15 13:05:07.-1", none},
        {"2026-12-15 13:05:07.5 ", none},
        {"2026-12-15 13:05.5", none},
        {"13:05:07.", none},
        {"13:05", none},
        {"24:00:00", none},
        {"13:60:00.5", none},
        {".5", none},
        {"13:05:07Z", none},
        {"2026-12-15 13:05:0x", none},
        {"2026-12-15 13:0.:07", none},
        {"2026-12-15 1:05:07.5", 1797339907.5 - 12 * 3600},
        {"2026-12-16 00:00:00", 1797379200},
        // In the minute of the cell read before each: only the seconds differ.
        {"2026-12-15 00:00:59", 1797292859},
        {"2026-12-15 00:00:60", none},
        {"2026-12-15 00:00:0x", none},
        {"2026-12-15 00:00:.5", none},
        {"2026-12-15 00:00:01.5", 1797292801.5},
        {"2026-12-15 00:00:1", 1797292801},
    };
    // A double near 1.8e9 has steps of about 2.4e-7, so the case ending in .000000001 expects the
    // same value as the whole second.
    for (const auto& [text, seconds] : cases) EXPECT_EQ(parse_date_time(text), seconds) << text;

    // Read in turn as a column is, each after a cell of the same day and
    // then again: the same answers.
    ClockReader read;
    for (const auto& [text, seconds] : cases) {
        // Puts the reader back in the minute 00:00 of that day, also after a text it refused, so
        // an answer that leaned on an earlier cell would show in the two reads below.
        EXPECT_EQ(read("2026-12-15 00:00:01"), 1797292801);
        EXPECT_EQ(read(text), seconds) << text;
        EXPECT_EQ(read(text), seconds) << text;
    }
}

TEST(AnalysisChart, PlacesNumbersClockTimesAndCategories) {
    const Table table = table_of(
        "Time,Altitude,RTK_Status,Label\n"
        "2026-12-15 13:05:07,52.0,-,b\n"
        "2026-12-15 13:05:08,inf,4,a\n"
        ",,-,\n"
        "2026-12-15 13:05:10,nan,5,b\n");

    EXPECT_EQ(table.find("RTK_Status"), 2u);
    EXPECT_EQ(table.find("Speed"), none);

    const AxisData time = place_on_axis(table, 0, true);
    EXPECT_EQ(time.scale, AxisScale::date_time);
    // The empty third cell keeps its row as NaN, so positions stay in step with the table's rows.
    expect_positions(time.positions(), {1797339907, 1797339908, nan, 1797339910});

    const AxisData altitude = place_on_axis(table, 1, false);
    EXPECT_EQ(altitude.scale, AxisScale::linear);
    expect_positions(altitude.positions(), {52, nan, nan, nan});  // an infinity has no place on a linear axis

    const AxisData rtk = place_on_axis(table, 2, false);
    EXPECT_EQ(rtk.scale, AxisScale::categories);
    // Categories are numbered in order of first appearance: - is 0, 4 is 1, - again 0, 5 is 2.
    // category_rows holds the row where each first appeared.
    expect_positions(rtk.positions(), {0, 1, 0, 2});
    EXPECT_EQ(rtk.category_rows, (std::vector<std::size_t>{0, 1, 3}));

    const AxisData label = place_on_axis(table, 3, false);
    // An empty cell is no category, unlike the dash above, so the third row has no position.
    expect_positions(label.positions(), {0, 1, nan, 0});

    // Clock text under another name stays text.
    EXPECT_EQ(place_on_axis(table, 0, false).scale, AxisScale::categories);
}

TEST(AnalysisChart, ClockColumnWithOtherTextFails) {
    // The window words these (analysis_window_test).
    struct Case {
        const char* csv;
        std::size_t row;
        const char* cell;
    };
    // Rows count from 1 below the header and skip blank lines, so 12.5 on the third line is row 1.
    const Case cases[] = {
        {"Time\n2026-12-15 13:05:07\nsoon\n", 2, "soon"},
        {"Time\n\n12.5\n", 1, "12.5"},
    };
    for (const auto& [csv, row, cell] : cases) {
        const Table table = table_of(csv);
        try {
            place_on_axis(table, 0, true);
            ADD_FAILURE() << "no failure for " << csv;
        } catch (const analysis::NotAClockReading& e) {
            EXPECT_EQ(e.column, "Time");
            EXPECT_EQ(e.row, row);
            EXPECT_EQ(e.cell, cell);
        }
    }
    // A clock column with every cell empty has nothing to place, which is no failure.
    expect_positions(place_on_axis(table_of("Time,v\n,1\n"), 0, true).positions(), {nan});
}

// A long clock column is read in parts at once, each by a reader of its
// own, to the positions one reader gives: empty cells at the parts' first
// rows, a jump of hours just before them, and a day's turn. Of several cells that are no clock
// reading, the first is told, whichever part finds it first.
TEST(AnalysisChart, ALongClockColumnReadsInPartsAsInOne) {
    constexpr std::size_t rows = 400'000;
    const std::size_t parts = parts_for(rows, 100'000);
    std::vector<std::size_t> starts;
    for (std::size_t part = 1; part < parts; ++part) starts.push_back(part_start(rows, parts, part));
    const auto cells = [&](std::size_t bad_a, std::size_t bad_b) {
        std::string csv = "Time,v\n";  // a second column: a line of one empty cell is no row
        for (std::size_t row = 0; row < rows; ++row) {
            const bool blank = row % 4999 == 0 || std::find(starts.begin(), starts.end(), row) != starts.end();
            const bool next_day = std::find(starts.begin(), starts.end(), row + 1) != starts.end();
            char cell[32];
            std::snprintf(cell, sizeof cell, "2026-12-%02d %02zu:%02zu:%02zu,1\n", row > rows / 2 ? 16 : 15,
                          (row / 3600 + next_day * 7) % 24, row / 60 % 60, row % 60);
            csv += row == bad_a || row == bad_b ? "12:99:00,1\n" : blank ? ",1\n" : cell;
        }
        return table_of(csv);
    };
    const Table good = cells(rows, rows);
    const AxisData placed = place_on_axis(good, 0, true);
    ASSERT_EQ(placed.size(), rows);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string_view text = good.columns[0].texts[row];
        const double expected = text.empty() ? nan : parse_date_time(text).value();
        ASSERT_TRUE(expected == placed[row] || (std::isnan(expected) && std::isnan(placed[row]))) << "row " << row;
    }
    for (const auto& [a, b] : {std::pair<std::size_t, std::size_t>{390'000, 20'000}, {rows - 1, rows}}) {
        SCOPED_TRACE(b);
        try {
            place_on_axis(cells(a, b), 0, true);
            ADD_FAILURE() << "no failure";
        } catch (const analysis::NotAClockReading& e) {
            EXPECT_EQ(e.row, std::min(a, b) + 1);
            EXPECT_EQ(e.cell, "12:99:00");
        }
    }
}

TEST(AnalysisChart, Ascending) {
    const std::pair<std::vector<double>, bool> cases[] = {
        {{}, true}, {{1, 2, 2, 3}, true}, {{nan, 1, nan, 2}, true}, {{2, 1}, false}, {{nan, 3, nan, 1}, false},
    };
    for (const auto& [positions, expected] : cases) {
        EXPECT_EQ(ascending(positions), expected) << ::testing::PrintToString(positions);
    }

    // A long list is looked at in parts at once: a step down where one part
    // meets the next is found, also past a run of NaNs (a whole part of them
    // among it), and a step up past them is none.
    constexpr std::size_t rows = 400'000;
    const std::size_t parts = parts_for(rows, 100'000);
    std::vector<double> rising(rows);
    for (std::size_t row = 0; row < rows; ++row) rising[row] = static_cast<double>(row);
    EXPECT_TRUE(ascending(rising));
    for (std::size_t part = 1; part < parts; ++part) {
        const std::size_t start = part_start(rows, parts, part);
        SCOPED_TRACE(start);
        std::vector<double> list = rising;
        list[start] = list[start - 1] - 0.5;
        EXPECT_FALSE(ascending(list));
        // NaNs from the part before this one's start on: the step down is
        // from the last number above them.
        list = rising;
        const std::size_t from = part_start(rows, parts, part - 1) + 10;
        std::fill(list.begin() + static_cast<std::ptrdiff_t>(from),
                  list.begin() + static_cast<std::ptrdiff_t>(start) + 5, nan);
        EXPECT_TRUE(ascending(list));
        list[start + 5] = list[from - 1] - 0.5;
        EXPECT_FALSE(ascending(list));
    }
}

}  // namespace
