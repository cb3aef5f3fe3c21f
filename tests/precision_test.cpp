// The precision report on small logs whose answers are known by hand.
#include "precision.hpp"

#include <gtest/gtest.h>

#include <GeographicLib/LocalCartesian.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

// A surveyed mark, and positions placed at exact offsets from it in metres.
constexpr precision::Reference mark{37.5, 127.0, 52.0};

struct Offset {
    double east, north, up;
    const char* rtk = "4";
    const char* time = nullptr;  // "HH:MM:SS" on 2026-12-15, "" for an empty cell, or no Time column
};

analysis::Table log_of(const std::vector<Offset>& offsets) {
    const GeographicLib::LocalCartesian local(mark.lat, mark.lon, mark.alt);
    const bool with_time = offsets.front().time != nullptr;
    std::string csv = with_time ? "Time,Altitude,Latitude,Longitude,Lat_Error,Lon_Error,Alt_Error,RTK_Status\n"
                                : "Altitude,Latitude,Longitude,Lat_Error,Lon_Error,Alt_Error,RTK_Status\n";
    for (const Offset& o : offsets) {
        double lat = 0, lon = 0, alt = 0;
        local.Reverse(o.east, o.north, o.up, lat, lon, alt);
        const std::string time = !with_time ? "" : (*o.time != '\0' ? std::string("2026-12-15 ") + o.time : "") + ",";
        char line[256];
        std::snprintf(line, sizeof line, "%s%.17g,%.17g,%.17g,0.01,0.02,0.03,%s\n", time.c_str(), alt, lat, lon, o.rtk);
        csv += line;
    }
    auto read = analysis::read_csv(csv);
    EXPECT_TRUE(read.table) << read.error;
    return read.table ? std::move(*read.table) : analysis::Table{};
}

precision::Report report_of(const analysis::Table& table, std::optional<precision::Reference> typed = mark) {
    auto result = precision::compute(table, typed);
    EXPECT_TRUE(result.report) << result.missing;
    return result.report ? std::move(*result.report) : precision::Report{};
}

constexpr double mm = 1e-3;

TEST(Precision, PointsOnACircle) {
    std::vector<Offset> circle;
    for (int k = 0; k < 8; ++k) {
        const double angle = k * std::numbers::pi / 4;
        circle.push_back({std::cos(angle), std::sin(angle), 0.0});
    }
    const auto r = report_of(log_of(circle));
    EXPECT_EQ(r.all.rows, 8u);
    EXPECT_NEAR(r.all.east.mean, 0, mm);
    EXPECT_NEAR(r.all.north.mean, 0, mm);
    EXPECT_NEAR(r.all.east.std_dev, std::sqrt(0.5), mm);
    EXPECT_NEAR(r.all.north.rms, std::sqrt(0.5), mm);
    EXPECT_NEAR(r.all.cep50, 1, mm);
    EXPECT_NEAR(r.all.cep95, 1, mm);
    EXPECT_NEAR(r.all.max_horizontal, 1, mm);
    EXPECT_NEAR(r.all.drms2, 2, mm);
    EXPECT_NEAR(r.all.vertical95, 0, mm);
    EXPECT_NEAR(r.all.reported_lat, 0.01, 1e-12);
    EXPECT_NEAR(r.all.reported_alt, 0.03, 1e-12);
}

TEST(Precision, CepIsCountedFromTheData) {
    // Ten rows 1 to 10 m east, and up alternating ±1..±10 m.
    std::vector<Offset> line;
    for (int k = 1; k <= 10; ++k) line.push_back({double(k), 0.0, (k % 2 ? 1.0 : -1.0) * k});
    const auto r = report_of(log_of(line));
    EXPECT_NEAR(r.all.cep50, 5, mm);   // the 5th of 10
    EXPECT_NEAR(r.all.cep95, 10, mm);  // the 10th: nine rows are only 90 %
    EXPECT_NEAR(r.all.vertical95, 10, mm);
    EXPECT_NEAR(r.all.max_horizontal, 10, mm);
    EXPECT_NEAR(r.all.east.mean, 5.5, mm);
}

TEST(Precision, ALineDueNorthAgainstTheMarkAndAgainstItsMean) {
    std::vector<Offset> line;
    for (int k = 0; k <= 4; ++k) line.push_back({3.0, 4.0 + k, 0.0});
    const auto typed = report_of(log_of(line));
    EXPECT_FALSE(typed.reference_is_mean);
    EXPECT_NEAR(typed.all.east.mean, 3, mm);
    EXPECT_NEAR(typed.all.east.std_dev, 0, mm);
    EXPECT_NEAR(typed.all.north.mean, 6, mm);
    EXPECT_NEAR(typed.all.north.std_dev, std::sqrt(2.0), mm);
    EXPECT_NEAR(typed.all.north.rms, std::sqrt((16 + 25 + 36 + 49 + 64) / 5.0), mm);

    const auto mean = report_of(log_of(line), std::nullopt);
    EXPECT_TRUE(mean.reference_is_mean);
    EXPECT_NEAR(mean.all.east.mean, 0, mm);
    EXPECT_NEAR(mean.all.north.mean, 0, mm);
    EXPECT_NEAR(mean.all.north.std_dev, std::sqrt(2.0), mm);  // the spread does not depend on the reference
    EXPECT_NEAR(mean.all.cep95, 2, mm);
}

TEST(Precision, QualitiesAndTime) {
    // Float for 3 s, then Fixed, a 10 s gap, Fixed again; no DGPS or GPS at all.
    const std::vector<Offset> rows = {
        {0.3, 0, 0, "5", "13:00:00"}, {0.2, 0, 0, "5", "13:00:01"}, {0.1, 0, 0, "5", "13:00:02"},
        {0.0, 0, 0, "4", "13:00:03"}, {0.0, 0, 0, "4", "13:00:04"}, {0.0, 0, 0, "4", "13:00:14"},
        {0.0, 0, 0, "4", "13:00:15"},
    };
    const auto r = report_of(log_of(rows));
    ASSERT_EQ(r.by_quality.size(), 2u);
    EXPECT_EQ(r.by_quality[0].quality, precision::Quality::rtk_fixed);
    EXPECT_EQ(r.by_quality[0].spread.rows, 4u);
    EXPECT_NEAR(r.by_quality[0].spread.share, 4.0 / 7, 1e-12);
    EXPECT_NEAR(r.by_quality[0].spread.cep95, 0, mm);
    EXPECT_EQ(r.by_quality[1].quality, precision::Quality::rtk_float);
    EXPECT_NEAR(r.by_quality[1].spread.max_horizontal, 0.3, mm);

    ASSERT_TRUE(r.timing);
    EXPECT_EQ(r.timing->duration_s, 15);
    EXPECT_EQ(r.timing->to_first_fixed_s, 3.0);
    EXPECT_EQ(r.timing->median_step_s, 1);
    EXPECT_EQ(r.timing->gaps, 1u);
    EXPECT_EQ(r.timing->longest_gap_s, 10);
    // 3 s of Float, 4 s of Fixed (the gap counts one step, as does the last row).
    ASSERT_EQ(r.timing->time_share.size(), 2u);
    EXPECT_NEAR(r.timing->time_share[0].second, 4.0 / 7, 1e-12);
    EXPECT_NEAR(r.timing->time_share[1].second, 3.0 / 7, 1e-12);
}

TEST(Precision, RowsWithoutAClockReadingAreLeftOutOfTheTimes) {
    // Clock readings at 0, 1, 3 and 4 s; the rows without one, Float before
    // them and Fixed between them, count for neither time nor the first Fixed.
    const std::vector<Offset> rows = {
        {0, 0, 0, "5", ""}, {0, 0, 0, "5", "13:00:00"}, {0, 0, 0, "5", "13:00:01"},
        {0, 0, 0, "4", ""}, {0, 0, 0, "4", "13:00:03"}, {0, 0, 0, "4", "13:00:04"},
    };
    const auto r = report_of(log_of(rows));
    ASSERT_TRUE(r.timing);
    EXPECT_EQ(r.timing->duration_s, 4);
    EXPECT_EQ(r.timing->to_first_fixed_s, 3.0);
    EXPECT_EQ(r.timing->median_step_s, 1);  // of 1, 2 and 1
    EXPECT_EQ(r.timing->gaps, 0u);          // 2 s is not more than twice the step
    // Float holds 1 + 2 s, Fixed 1 s and one step after the last row.
    ASSERT_EQ(r.timing->time_share.size(), 2u);
    EXPECT_NEAR(r.timing->time_share[0].second, 2.0 / 5, 1e-12);
    EXPECT_NEAR(r.timing->time_share[1].second, 3.0 / 5, 1e-12);
}

TEST(Precision, RowsWithoutAFixAreLeftOut) {
    // Rows before the first GGA hold 0, 0 and "-"; "0" is the receiver's own no fix.
    auto read = analysis::read_csv(
        "Latitude,Longitude,RTK_Status\n0.0,0.0,-\n0.0,0.0,-\n37.5,127.0,0\n37.5,127.0,4\n37.50001,127.0,4\n");
    const auto r = precision::compute(*read.table);
    ASSERT_TRUE(r.report) << r.missing;
    EXPECT_EQ(r.report->all.rows, 2u);
    EXPECT_NEAR(r.report->all.cep95, 0.555, 1e-3);
    EXPECT_NE(
        std::find(r.report->notes.begin(), r.report->notes.end(), "3 rows without a fix (RTK_Status 0 or -) left out"),
        r.report->notes.end());

    // Plain codes are read as numbers; they mean the same.
    auto codes = analysis::read_csv("Latitude,Longitude,RTK_Status\n37.5,127.0,0\n37.5,127.0,4\n37.50001,127.0,4\n");
    ASSERT_EQ(codes.table->columns[2].kind, analysis::ColumnKind::number);
    const auto c = precision::compute(*codes.table);
    ASSERT_TRUE(c.report) << c.missing;
    EXPECT_EQ(c.report->all.rows, 2u);
    ASSERT_EQ(c.report->by_quality.size(), 1u);
    EXPECT_EQ(c.report->by_quality[0].quality, precision::Quality::rtk_fixed);
}

TEST(Precision, WhatTheFileLacksIsSaidInWords) {
    const auto missing = [](const std::string& csv) {
        auto read = analysis::read_csv(csv);
        return precision::compute(*read.table).missing;
    };
    EXPECT_EQ(missing("Time,Altitude,Longitude\n2026-12-15 13:00:00,52,127\n"), "the file has no Latitude column");
    EXPECT_EQ(missing("Latitude,Longitude\n37.5,east\n37.5,127\n"), "the Longitude column holds text, not coordinates");
    EXPECT_EQ(missing("Latitude,Longitude\n37.5,127\n"),
              "fewer than two rows hold a position: a spread needs at least two");
    EXPECT_EQ(missing("Latitude,Longitude\n37.5,127\n,\n"),
              "fewer than two rows hold a position: a spread needs at least two");

    // Only coordinates: a report, and a sentence for each part left out.
    auto read = analysis::read_csv("Latitude,Longitude\n37.5,127\n37.50001,127\n");
    const auto bare = precision::compute(*read.table);
    ASSERT_TRUE(bare.report);
    EXPECT_TRUE(bare.report->by_quality.empty());
    EXPECT_FALSE(bare.report->timing);
    EXPECT_TRUE(std::isnan(bare.report->all.vertical95));
    EXPECT_TRUE(std::isnan(bare.report->all.reported_lat));
    EXPECT_EQ(bare.report->notes,
              (std::vector<std::string>{
                  "no Altitude column: no vertical figures",
                  "no RTK_Status column: no figures by fix quality and no time to RTK Fixed",
                  "no Lat_Error, Lon_Error or Alt_Error column: the receiver's own estimates are missing",
                  "no Time column: no duration, time to RTK Fixed or gaps",
              }));
    EXPECT_NEAR(bare.report->all.cep95, 0.555, 1e-3);  // 0.00001° (1.11 m) apart, each half of it from the mean
}

TEST(Precision, TheReportReadsAsText) {
    const std::vector<Offset> rows = {
        {0.010, 0, 0, "5", "13:00:00"},
        {-0.005, 0.002, 0, "4", "13:00:01"},
        {-0.005, -0.002, 0, "4", "13:00:02"},
    };
    const std::string text = precision::report_text(report_of(log_of(rows)));
    for (const char* part : {"기준점: 입력한 기준점  37.500000000, 127.000000000, 52.000 m\n",
                             "기간: 2 s  /  첫 RTK Fixed까지: 1 s  /  공백(2 s 초과): 0회\n",
                             "시간 비율:  RTK Fixed 66.7 %  RTK Float 33.3 %\n", "[전체] 3행 (100.0 %)\n",
                             "  CEP50 0.005  CEP95 0.010  2DRMS ", "[RTK Fixed] 2행 (66.7 %)\n",
                             "  수신기 추정  위도 0.010  경도 0.020  고도 0.030 m\n", "  동(E)  평균 0.000  "}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n---\n" << text;
    }
}

}  // namespace
