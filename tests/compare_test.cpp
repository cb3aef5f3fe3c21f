// Two logs compared epoch by epoch: B made from A by moving every position a
// known distance (with GeographicLib), and the difference found again.
#include "compare.hpp"

#include <gtest/gtest.h>

#include <GeographicLib/LocalCartesian.hpp>
#include <cmath>
#include <fstream>
#include <string>

#include "chart_data.hpp"
#include "csv_table.hpp"
#include "log_format.hpp"

namespace {

using analysis::NumberColumn;
using analysis::Table;

// Reads CSV text held in the test itself. It throws on a table that does not read because ASSERT
// macros need a void function; the exception fails the test before the empty result is
// dereferenced. The result is not const, so that the table can be moved out of it.
Table table_of(const std::string& csv) {
    auto result = analysis::read_csv(csv);
    if (!result.table) throw std::runtime_error("test table does not read");
    return std::move(*result.table);
}

// Same contract as table_of, for a log file under the golden directory of the test data.
Table golden(const char* name) {
    auto result = analysis::read_csv_file(std::string(NMEA_TEST_DATA_DIR) + "/golden/" + name);
    if (!result.table) throw std::runtime_error("golden log does not read");
    return std::move(*result.table);
}

// Returns a reference into the table, so assigning to it or calling set on it changes the table
// itself. The column has to be present, since the result of find is dereferenced unchecked; a
// table without Altitude therefore cannot go through moved.
NumberColumn& numbers(Table& table, log_format::Column column) {
    return table.columns.at(*table.find(log_format::name_of(column))).numbers;
}

// The table with every position moved by (east, north, up) metres in the
// local frame at the position itself; a row without an altitude is moved on
// the ellipsoid and keeps none.
Table moved(Table table, double east, double north, double up) {
    // The table came in by value, so the caller's copy stays unmoved and can serve as A. The three
    // columns are worked on as plain vectors and put back whole at the end.
    std::vector<double> lat = numbers(table, log_format::Column::latitude).to_vector();
    std::vector<double> lon = numbers(table, log_format::Column::longitude).to_vector();
    std::vector<double> alt = numbers(table, log_format::Column::altitude).to_vector();
    for (std::size_t row = 0; row < table.rows; ++row) {
        // A row lacking either coordinate has no point to build a frame at and stays as it is.
        if (!std::isfinite(lat[row]) || !std::isfinite(lon[row])) continue;
        const bool height = std::isfinite(alt[row]);
        // Each row gets a frame of its own with the origin at that row, so east, north and up are
        // exact there however far the track drifts. A plane touching the ellipsoid lifts a point
        // moved 10 m sideways by under 0.01 mm, far below the tolerances used.
        const GeographicLib::LocalCartesian frame(lat[row], lon[row], height ? alt[row] : 0.0);
        double h = 0.0;
        // Overwrites the row's latitude and longitude; the frame has already taken its origin from
        // them. The height goes to a local first, so a missing altitude stays NaN instead of
        // turning into a number.
        frame.Reverse(east, north, up, lat[row], lon[row], h);
        if (height) alt[row] = h;
    }
    numbers(table, log_format::Column::latitude) = NumberColumn(std::move(lat));
    numbers(table, log_format::Column::longitude) = NumberColumn(std::move(lon));
    numbers(table, log_format::Column::altitude) = NumberColumn(std::move(alt));
    return table;
}

const std::string header = "Time,Altitude,Latitude,Longitude,RTK_Status\r\n";

// Rows a second apart from 13:05:`from` up to `to`, RTK Fixed around Seoul,
// drifting a little each second.
std::string seconds(int from, int to) {
    // The end is exclusive: seconds(0, 10) gives ten rows, 13:05:00 to 13:05:09. Since the minute
    // is fixed, `to` must not pass 60. Row 3 reads 52.03 m, 37.50003, 127.00006; the six decimals
    // of std::to_string keep these steps whole.
    std::string csv;
    for (int s = from; s < to; ++s) {
        std::string second = std::to_string(s);
        // Pads 3 to "03", keeping two digits in the seconds field.
        if (s < 10) second.insert(0, 1, '0');
        csv += "2026-12-15 13:05:" + second + "," + std::to_string(52 + s * 0.01) + "," +
               std::to_string(37.5 + s * 1e-5) + "," + std::to_string(127.0 + s * 2e-5) + ",4\r\n";
    }
    return csv;
}

// Built from header during static initialization, so it has to stay below header in this file.
const std::string ten_seconds = header + seconds(0, 10);

TEST(Compare, AKnownMoveEastIsFoundEveryEpoch) {
    const Table a = table_of(ten_seconds);
    const Table b = moved(a, 0.25, 0.0, 0.0);
    const auto d = compare::difference_over_shared_epochs(a, b);
    ASSERT_EQ(d.time.size(), 10u);
    for (std::size_t i = 0; i < d.time.size(); ++i) {
        EXPECT_NEAR(d.east[i], 0.25, 1e-6);
        EXPECT_NEAR(d.north[i], 0.0, 1e-6);
        EXPECT_NEAR(d.up[i], 0.0, 1e-6);
        EXPECT_NEAR(d.horizontal[i], 0.25, 1e-6);
    }
    // All epochs have the same offset, so mean, RMS and 95th percentile must all come out as that
    // one 0.25 m.
    const auto s = compare::summarize(d);
    EXPECT_EQ(s.epochs, 10u);
    EXPECT_NEAR(s.mean_east, 0.25, 1e-3);
    EXPECT_NEAR(s.mean_north, 0.0, 1e-3);
    EXPECT_NEAR(s.mean_v, 0.0, 1e-3);
    EXPECT_NEAR(s.mean_h, 0.25, 1e-3);
    EXPECT_NEAR(s.rms_h, 0.25, 1e-3);
    EXPECT_NEAR(s.p95_h, 0.25, 1e-3);
    EXPECT_NEAR(s.max_abs_v, 0.0, 1e-3);
}

TEST(Compare, TheSignsAndAxesAreBRelativeToA) {
    const Table a = table_of(ten_seconds);
    struct Case {
        double east, north, up;
    };
    // One axis at a time, in both directions, then all three together: swapped axes or A minus B
    // would show as a wrong value or sign.
    for (const Case c : {Case{0.0, 1.5, 0.0}, Case{-2.0, 0.0, 0.0}, Case{0.0, 0.0, -0.75}, Case{3.0, -4.0, 0.5}}) {
        SCOPED_TRACE(testing::Message() << c.east << " " << c.north << " " << c.up);
        const auto s = compare::summarize(compare::difference_over_shared_epochs(a, moved(a, c.east, c.north, c.up)));
        EXPECT_NEAR(s.mean_east, c.east, 1e-3);
        EXPECT_NEAR(s.mean_north, c.north, 1e-3);
        EXPECT_NEAR(s.mean_v, c.up, 1e-3);
        // The mean keeps the sign and the maximum drops it: a move of -0.75 m up gives mean_v
        // -0.75 and max_abs_v 0.75.
        EXPECT_NEAR(s.max_abs_v, std::abs(c.up), 1e-3);
        EXPECT_NEAR(s.std_v, 0.0, 1e-3);
        // For the move (3, -4) the horizontal distance is 5 m.
        EXPECT_NEAR(s.max_h, std::hypot(c.east, c.north), 1e-3);
    }
}

TEST(Compare, OnlySharedEpochsCount) {
    const Table a = table_of(ten_seconds);
    // B: the last seven seconds of A and three A lacks, 1 m north.
    const Table b =
        moved(table_of(header + seconds(3, 12) + "2026-12-15 13:06:00,52.0,37.5,127.0,4\r\n"), 0.0, 1.0, 0.0);
    // A covers seconds 0 to 9, B covers 3 to 11 and 13:06:00. Seconds 3 to 9 are in both, which
    // makes seven.
    const auto d = compare::difference_over_shared_epochs(a, b);
    ASSERT_EQ(d.time.size(), 7u);
    EXPECT_EQ(d.time.front(), *analysis::parse_date_time("2026-12-15 13:05:03"));
    EXPECT_EQ(d.time.back(), *analysis::parse_date_time("2026-12-15 13:05:09"));
    for (std::size_t i = 0; i < d.time.size(); ++i) EXPECT_NEAR(d.north[i], 1.0, 1e-6);
    EXPECT_NEAR(compare::summarize(d).mean_north, 1.0, 1e-6);
}

TEST(Compare, NoSharedEpochsGivesNothing) {
    const Table a = table_of(ten_seconds);
    // The same time of day and position one day later: the date is part of the match.
    const Table b = table_of("Time,Altitude,Latitude,Longitude\r\n2026-12-16 13:05:00,52.0,37.5,127.0\r\n");
    const auto d = compare::difference_over_shared_epochs(a, b);
    EXPECT_TRUE(d.time.empty());
    EXPECT_TRUE(d.east.empty());
    const auto s = compare::summarize(d);
    EXPECT_EQ(s.epochs, 0u);
    // Without epochs the statistics are NaN, not 0, which would read as perfect agreement.
    EXPECT_TRUE(std::isnan(s.mean_h));
    EXPECT_TRUE(std::isnan(s.mean_east));
    EXPECT_TRUE(std::isnan(s.rms_v));
}

TEST(Compare, RowsWithoutATimeOrPositionAndNoFixRowsAreLeftOut) {
    const Table a = table_of(
        "Time,Altitude,Latitude,Longitude,RTK_Status\r\n"
        "2026-12-15 13:05:00,52.0,37.5,127.0,4\r\n"
        "2026-12-15 13:05:01,52.0,nan,127.0,4\r\n"  // no latitude
        "2026-12-15 13:05:02,52.0,37.5,,4\r\n"      // no longitude
        ",52.0,37.5,127.0,4\r\n"                    // no time
        "2026-12-15 13:05:04,52.0,0.0,0.0,0\r\n"    // no fix
        "2026-12-15 13:05:05,52.0,0.0,0.0,-\r\n"    // before the first GGA
        "2026-12-15 13:05:06,nan,37.5,127.0,4\r\n"  // no altitude: horizontal only
        "2026-12-15 13:05:07,52.0,37.5,127.0,4\r\n");
    // The rows with status 0 and "-" have a time and finite coordinates in both tables, so only
    // their status can keep them out.
    const Table b = moved(a, 0.5, 0.0, 0.0);
    const auto d = compare::difference_over_shared_epochs(a, b);
    ASSERT_EQ(d.time.size(), 3u);
    EXPECT_EQ(d.time[0], *analysis::parse_date_time("2026-12-15 13:05:00"));
    EXPECT_EQ(d.time[1], *analysis::parse_date_time("2026-12-15 13:05:06"));
    EXPECT_EQ(d.time[2], *analysis::parse_date_time("2026-12-15 13:05:07"));
    // A missing altitude costs the epoch its up value only; the east offset is still measured.
    EXPECT_TRUE(std::isnan(d.up[1]));
    EXPECT_NEAR(d.east[1], 0.5, 1e-3);
    const auto s = compare::summarize(d);
    EXPECT_EQ(s.epochs, 3u);
    EXPECT_NEAR(s.mean_v, 0.0, 1e-6);  // of the two epochs with heights
}

TEST(Compare, OfSeveralRowsOfAnInstantTheLastCounts) {
    const Table a = table_of("Time,Latitude,Longitude\r\n2026-12-15 13:05:00,37.5,127.0\r\n");
    // Each case pairs B's rows for one instant with the north offset expected from A. The first
    // two hold the same rows in opposite order, so the answer has to follow the order in the file.
    for (const auto& [rows, north] : {std::pair{"2026-12-15 13:05:00,0,37.50001,127.0\r\n"
                                                "2026-12-15 13:05:00,0,37.5,127.0\r\n",
                                                0.0},
                                      std::pair{"2026-12-15 13:05:00,0,37.5,127.0\r\n"
                                                "2026-12-15 13:05:00,0,37.50001,127.0\r\n",
                                                1.1},
                                      // The last row of the instant without a position: the one before it.
                                      std::pair{"2026-12-15 13:05:00,0,37.50001,127.0\r\n"
                                                "2026-12-15 13:05:00,0,,127.0\r\n",
                                                1.1}}) {
        SCOPED_TRACE(rows);
        const auto d = compare::difference_over_shared_epochs(
            a, table_of(std::string("Time,Altitude,Latitude,Longitude\r\n") + rows));
        ASSERT_EQ(d.time.size(), 1u);
        EXPECT_NEAR(d.north[0], north, 0.01);  // 0.00001 degrees of latitude: 1.1 m
        EXPECT_TRUE(std::isnan(d.up[0]));      // A has no altitude
    }
}

TEST(Compare, ARecordersLogAgainstItselfMoved) {
    // The recorder's golden log: two rows of all nine columns, one south of the
    // equator, RTK Fixed and Float.
    const Table a = golden("all_choices.csv");
    const auto d = compare::difference_over_shared_epochs(a, moved(a, 0.25, 0.0, 0.0));
    ASSERT_EQ(d.time.size(), 2u);
    const auto s = compare::summarize(d);
    EXPECT_NEAR(s.mean_east, 0.25, 1e-3);
    EXPECT_NEAR(s.mean_north, 0.0, 1e-3);
    EXPECT_NEAR(s.mean_v, 0.0, 1e-3);
    // Against itself, nothing.
    const auto same = compare::summarize(compare::difference_over_shared_epochs(a, a));
    // Compared without a tolerance: identical coordinates on both sides must cancel to exactly
    // zero.
    EXPECT_EQ(same.epochs, 2u);
    EXPECT_EQ(same.max_h, 0.0);
    EXPECT_EQ(same.max_abs_v, 0.0);
}

TEST(Compare, Percentile95IsANearestRank) {
    // Twenty epochs, B moved 1 m east at nineteen and 10 m at one: at least 95 %
    // of the epochs lie within 1 m.
    std::string csv = "Time,Altitude,Latitude,Longitude\r\n";
    // Starting at 10 keeps the seconds at two digits without padding.
    for (int s = 10; s < 30; ++s) csv += "2026-12-15 13:05:" + std::to_string(s) + ",52.0,37.5,127.0\r\n";
    const Table a = table_of(csv);
    Table b = moved(a, 1.0, 0.0, 0.0);
    Table far = moved(a, 10.0, 0.0, 0.0);
    // Row 7, at 13:05:17, takes its latitude and longitude from the table moved 10 m. Both are
    // replaced because together they make the position.
    numbers(b, log_format::Column::latitude).set(7, numbers(far, log_format::Column::latitude)[7]);
    numbers(b, log_format::Column::longitude).set(7, numbers(far, log_format::Column::longitude)[7]);
    const auto s = compare::summarize(compare::difference_over_shared_epochs(a, b));
    // 95 % of 20 epochs is 19, and the 19th smallest distance is 1 m. Interpolating towards the
    // 20th, at 10 m, would give more than 1 m and fail here.
    EXPECT_NEAR(s.p95_h, 1.0, 1e-6);
    EXPECT_NEAR(s.max_h, 10.0, 1e-6);
    // The mean is 29 / 20 = 1.45 m; the RMS below, the root of 119 / 20, is about 2.44 m, as
    // squaring gives the one far epoch more weight.
    EXPECT_NEAR(s.mean_h, (19.0 + 10.0) / 20.0, 1e-6);
    EXPECT_NEAR(s.rms_h, std::sqrt((19.0 + 100.0) / 20.0), 1e-6);
}

}  // namespace
