// The precision report on small logs whose answers are known by hand.
#include "precision.hpp"

#include <gtest/gtest.h>

#include <GeographicLib/LocalCartesian.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "nearest_rank.hpp"
#include "timing.hpp"

namespace {

// A surveyed mark, and positions placed at exact offsets from it in metres.
constexpr precision::Reference mark{37.5, 127.0, 52.0};

struct Offset {
    double east, north, up;
    const char* rtk = "4";
    const char* time = nullptr;  // "HH:MM:SS" on 2026-12-15, "" for an empty cell, or no Time column
    double lat_err = 0.01;       // the receiver's sigmas (Lat_Error is the north one)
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
        std::snprintf(line, sizeof line, "%s%.17g,%.17g,%.17g,%.17g,0.02,0.03,%s\n", time.c_str(), alt, lat, lon,
                      o.lat_err, o.rtk);
        csv += line;
    }
    auto read = analysis::read_csv(csv);
    EXPECT_TRUE(read.table);
    return read.table ? std::move(*read.table) : analysis::Table{};
}

precision::Report report_of(const analysis::Table& table, std::optional<precision::Reference> typed = mark) {
    auto result = precision::compute(table, typed);
    EXPECT_TRUE(result.report);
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
    EXPECT_NEAR(r.all.drms2, 2, mm);
    // Centred on the mark: from it and from the mean alike.
    for (const auto& from : {r.all.about_mean, r.all.about_reference}) {
        EXPECT_NEAR(from.cep50, 1, mm);
        EXPECT_NEAR(from.cep95, 1, mm);
        EXPECT_NEAR(from.largest, 1, mm);
        EXPECT_NEAR(from.vertical95, 0, mm);
    }
    EXPECT_NEAR(r.all.reported_lat, 0.01, 1e-12);
    EXPECT_NEAR(r.all.reported_alt, 0.03, 1e-12);
}

TEST(Precision, CepIsCountedFromTheData) {
    // Ten rows 1 to 10 m east, and up alternating ±1..±10 m.
    std::vector<Offset> line;
    for (int k = 1; k <= 10; ++k) line.push_back({double(k), 0.0, (k % 2 ? 1.0 : -1.0) * k});
    const auto r = report_of(log_of(line));
    EXPECT_NEAR(r.all.east.mean, 5.5, mm);
    EXPECT_NEAR(r.all.up.mean, -0.5, mm);
    struct Case {
        const char* from;
        precision::FromPoint figures;
        double cep50, cep95, largest, vertical95;
    };
    const Case cases[] = {
        // From the mark: 1 to 10 m; the 5th of 10, and the 10th (nine rows are only 90 %).
        {"reference", r.all.about_reference, 5, 10, 10, 10},
        // From the mean (5.5 m east, 0.5 m down): 0.5, 0.5, 1.5, 1.5 ... 4.5 m; up 1.5, 1.5 ... 9.5 m.
        {"mean", r.all.about_mean, 2.5, 4.5, 4.5, 9.5},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.figures.cep50, c.cep50, mm) << c.from;
        EXPECT_NEAR(c.figures.cep95, c.cep95, mm) << c.from;
        EXPECT_NEAR(c.figures.largest, c.largest, mm) << c.from;
        EXPECT_NEAR(c.figures.vertical95, c.vertical95, mm) << c.from;
    }
}

TEST(Precision, ALineDueNorthAgainstTheMarkAndAgainstItsMean) {
    std::vector<Offset> line;
    for (int k = 0; k <= 4; ++k) line.push_back({3.0, 4.0 + k, 0.0});
    const auto typed = report_of(log_of(line));
    EXPECT_FALSE(typed.reference_is_mean);
    EXPECT_FALSE(typed.all.reference_is_own_mean);
    EXPECT_NEAR(typed.all.east.mean, 3, mm);
    EXPECT_NEAR(typed.all.east.std_dev, 0, mm);
    EXPECT_NEAR(typed.all.north.mean, 6, mm);
    EXPECT_NEAR(typed.all.north.std_dev, std::sqrt(2.0), mm);
    EXPECT_NEAR(typed.all.north.rms, std::sqrt((16 + 25 + 36 + 49 + 64) / 5.0), mm);
    // 2DRMS is the spread about the line's own mean, 2·√(0² + √2²), not 2·√(RMS_E² + RMS_N²) (12.7 m).
    EXPECT_NEAR(typed.all.drms2, 2 * std::sqrt(2.0), mm);
    // From the mark 5 to √73 m away; from the mean 0, 1, 1, 2, 2 m.
    EXPECT_NEAR(typed.all.about_reference.cep50, std::sqrt(45.0), mm);
    EXPECT_NEAR(typed.all.about_reference.cep95, std::sqrt(73.0), mm);
    EXPECT_NEAR(typed.all.about_mean.cep50, 1, mm);
    EXPECT_NEAR(typed.all.about_mean.cep95, 2, mm);

    const auto mean = report_of(log_of(line), std::nullopt);
    EXPECT_TRUE(mean.reference_is_mean);
    EXPECT_TRUE(mean.all.reference_is_own_mean);
    EXPECT_NEAR(mean.all.east.mean, 0, mm);
    EXPECT_NEAR(mean.all.north.mean, 0, mm);
    // The spread does not depend on the reference.
    EXPECT_NEAR(mean.all.north.std_dev, std::sqrt(2.0), mm);
    EXPECT_NEAR(mean.all.drms2, 2 * std::sqrt(2.0), mm);
    EXPECT_NEAR(mean.all.about_mean.cep95, 2, mm);
    EXPECT_NEAR(mean.all.about_reference.cep95, 2, mm);
    // Its one quality holds every row: its mean is the reference too.
    ASSERT_EQ(mean.by_quality.size(), 1u);
    EXPECT_TRUE(mean.by_quality[0].spread.reference_is_own_mean);
    EXPECT_FALSE(typed.by_quality[0].spread.reference_is_own_mean);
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
    EXPECT_NEAR(r.by_quality[0].spread.about_reference.cep95, 0, mm);
    // Float is 0.1 to 0.3 m east of the mark: its own mean 0.2 m away.
    const precision::Spread& float_spread = r.by_quality[1].spread;
    EXPECT_EQ(r.by_quality[1].quality, precision::Quality::rtk_float);
    EXPECT_FALSE(float_spread.reference_is_own_mean);
    EXPECT_NEAR(float_spread.east.mean, 0.2, mm);
    EXPECT_NEAR(float_spread.about_reference.largest, 0.3, mm);
    EXPECT_NEAR(float_spread.about_mean.largest, 0.1, mm);
    EXPECT_NEAR(float_spread.drms2, 2 * std::sqrt(0.02 / 3), mm);

    ASSERT_TRUE(r.timing);
    EXPECT_EQ(r.timing->duration_s, 15);
    EXPECT_EQ(r.timing->to_first_fixed_s, 3.0);
    EXPECT_EQ(r.timing->median_step_s, 1);
    EXPECT_EQ(r.timing->gaps, 1u);
    EXPECT_EQ(r.timing->gap_after, std::vector<std::size_t>{4});
    EXPECT_EQ(r.timing->longest_gap_s, 9);  // 10 s between rows a second apart: 9 s missing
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

TEST(Precision, TheClocksStepIsTheMiddleOfItsSteps) {
    // A clock of a few distinct steps (counted), and one of many (each kept),
    // with rows sharing a second and rows without a reading between: the
    // step is the middle one of the steps that move the clock, in order.
    std::mt19937_64 random(7);
    for (const int distinct : {3, 64, 65, 1000}) {
        SCOPED_TRACE(distinct);
        std::uniform_int_distribution<int> pick(1, distinct);
        std::vector<double> times;
        std::vector<double> steps;
        double t = 1797292800;
        for (int row = 0; row < 20001; ++row) {
            times.push_back(row % 97 == 5 ? std::nan("") : t);
            if (row % 3 == 0) continue;  // the next row shares this one's second
            t += 0.5 * pick(random);     // exact: the steps are the values picked
        }
        double last = std::nan("");
        for (const double time : times) {
            if (!std::isfinite(time)) continue;
            if (time > last) steps.push_back(time - last);
            last = time;
        }
        std::sort(steps.begin(), steps.end());
        const std::vector<precision::Quality> quality(times.size(), precision::Quality::rtk_fixed);
        EXPECT_EQ(precision::timing_of(times, quality, true).median_step_s, steps[steps.size() / 2]);
    }
}

TEST(Precision, RowsWithoutAFixAreLeftOut) {
    // Rows before the first GGA hold 0, 0 and "-"; "0" is the receiver's own no fix.
    auto read = analysis::read_csv(
        "Latitude,Longitude,RTK_Status\n0.0,0.0,-\n0.0,0.0,-\n37.5,127.0,0\n37.5,127.0,4\n37.50001,127.0,4\n");
    const auto r = precision::compute(*read.table);
    ASSERT_TRUE(r.report);
    EXPECT_EQ(r.report->all.rows, 2u);
    EXPECT_NEAR(r.report->all.about_reference.cep95, 0.555, 1e-3);
    EXPECT_EQ(r.report->rows_without_fix, 3u);

    // Plain codes are read as numbers; they mean the same.
    auto codes = analysis::read_csv("Latitude,Longitude,RTK_Status\n37.5,127.0,0\n37.5,127.0,4\n37.50001,127.0,4\n");
    ASSERT_EQ(codes.table->columns[2].kind, analysis::ColumnKind::number);
    const auto c = precision::compute(*codes.table);
    ASSERT_TRUE(c.report);
    EXPECT_EQ(c.report->all.rows, 2u);
    ASSERT_EQ(c.report->by_quality.size(), 1u);
    EXPECT_EQ(c.report->by_quality[0].quality, precision::Quality::rtk_fixed);
}

TEST(Precision, WhatTheFileLacksIsSaid) {
    const auto missing = [](const std::string& csv) {
        auto read = analysis::read_csv(csv);
        return precision::compute(*read.table).missing;
    };
    // As data; analysis_window_test holds the words the window shows for each.
    using precision::NoReport;
    EXPECT_EQ(missing("Time,Altitude,Longitude\n2026-12-15 13:00:00,52,127\n"),
              (NoReport{NoReport::Kind::no_column, "Latitude"}));
    EXPECT_EQ(missing("Latitude,Longitude\n37.5,east\n37.5,127\n"),
              (NoReport{NoReport::Kind::text_column, "Longitude"}));
    EXPECT_EQ(missing("Latitude,Longitude\n37.5,127\n"), (NoReport{NoReport::Kind::too_few_positions, ""}));
    EXPECT_EQ(missing("Latitude,Longitude\n37.5,127\n,\n"), (NoReport{NoReport::Kind::too_few_positions, ""}));

    // Only coordinates: a report, and a sentence for each part left out.
    auto read = analysis::read_csv("Latitude,Longitude\n37.5,127\n37.50001,127\n");
    const auto bare = precision::compute(*read.table);
    ASSERT_TRUE(bare.report);
    EXPECT_TRUE(bare.report->by_quality.empty());
    EXPECT_FALSE(bare.report->timing);
    EXPECT_TRUE(std::isnan(bare.report->all.about_mean.vertical95));
    EXPECT_TRUE(std::isnan(bare.report->all.about_reference.vertical95));
    EXPECT_TRUE(std::isnan(bare.report->all.reported_lat));
    using precision::Lack;
    EXPECT_EQ(bare.report->lacks,
              (std::vector<Lack>{Lack::altitude, Lack::fix_quality, Lack::error_estimates, Lack::clock}));
    // 0.00001° (1.11 m) apart, each half of it from the mean
    EXPECT_NEAR(bare.report->all.about_reference.cep95, 0.555, 1e-3);
}

TEST(Precision, TheReceiversSigmasArePooledAsTheirRms) {
    // Three GPS rows that say 1.1 m and one Fixed row that says 9 mm.
    const std::vector<Offset> rows = {
        {0, 0, 0, "1", nullptr, 1.1},
        {0, 0, 0, "1", nullptr, 1.1},
        {0, 0, 0, "1", nullptr, 1.1},
        {0, 0, 0, "4", nullptr, 0.009},
    };
    const auto r = report_of(log_of(rows));
    EXPECT_NEAR(r.all.reported_lat, std::sqrt((3 * 1.1 * 1.1 + 0.009 * 0.009) / 4), 1e-12);
    ASSERT_EQ(r.by_quality.size(), 2u);
    EXPECT_NEAR(r.by_quality[0].spread.reported_lat, 0.009, 1e-12);  // Fixed
    EXPECT_NEAR(r.by_quality[1].spread.reported_lat, 1.1, 1e-12);    // GPS
}

TEST(Precision, ALargeLogIsConvertedOnTwoThreadsRowForRow) {
    // Over 100,000 positions the conversion is split between two threads:
    // every row still gets its own offsets, from the first to the last.
    constexpr int count = 100'010;
    const auto east_of = [](int k) { return (k % 101) * 0.01 - 0.5; };
    const auto north_of = [](int k) { return (k % 37) * 0.01 - 0.18; };
    std::vector<Offset> rows;
    rows.reserve(count);
    for (int k = 0; k < count; ++k) rows.push_back({east_of(k), north_of(k), 0.25});
    const auto r = report_of(log_of(rows));
    ASSERT_EQ(r.east.size(), std::size_t{count});
    EXPECT_EQ(r.all.rows, std::size_t{count});
    int wrong = 0, first_wrong = -1;
    for (int k = 0; k < count; ++k) {
        const auto row = static_cast<std::size_t>(k);
        if (std::abs(r.east[row] - east_of(k)) > 1e-6 || std::abs(r.north[row] - north_of(k)) > 1e-6 ||
            std::abs(r.up[row] - 0.25) > 1e-6) {
            if (wrong++ == 0) first_wrong = k;
        }
    }
    EXPECT_EQ(wrong, 0) << "first at row " << first_wrong;
    EXPECT_NEAR(r.all.up.mean, 0.25, 1e-6);
}

TEST(Precision, ALargeLogsRowsWithoutAFixAreNaNWhereverTheHalvesSplit) {
    // Rows without a fix first, last, about the middle and every seventh from
    // either end: as they lie alike from both ends, the positioned rows split
    // in two halves across the middle's gap. Each half of the conversion
    // writes the rows between its positions, and no row is left as it was.
    constexpr int count = 150'000;
    const auto without = [](int k) {
        const int back = count - 1 - k;
        return std::min(k, back) < 4 || k % 7 == 0 || back % 7 == 0 || std::abs(k - back) < 12;
    };
    const auto east_of = [](int k) { return (k % 101) * 0.01 - 0.5; };
    std::vector<Offset> rows;
    rows.reserve(count);
    int without_fix = 0;
    for (int k = 0; k < count; ++k) {
        rows.push_back({east_of(k), 0.1, 0.25, without(k) ? "0" : "4"});
        without_fix += without(k) ? 1 : 0;
    }
    const auto r = report_of(log_of(rows));
    ASSERT_EQ(r.east.size(), std::size_t{count});
    EXPECT_EQ(r.rows_without_fix, std::size_t(without_fix));
    EXPECT_EQ(r.all.rows, std::size_t(count - without_fix));
    ASSERT_GT(r.all.rows, 100'000u);  // converted on two threads
    int wrong = 0, first_wrong = -1;
    for (int k = 0; k < count; ++k) {
        const auto row = static_cast<std::size_t>(k);
        const bool right = without(k) ? std::isnan(r.east[row]) && std::isnan(r.north[row]) && std::isnan(r.up[row])
                                      : std::abs(r.east[row] - east_of(k)) < 1e-6 &&
                                            std::abs(r.north[row] - 0.1) < 1e-6 && std::abs(r.up[row] - 0.25) < 1e-6;
        if (!right && wrong++ == 0) first_wrong = k;
    }
    EXPECT_EQ(wrong, 0) << "first at row " << first_wrong;
}

}  // namespace

// The two-pass quantiles against a plain sort, on values that share buckets,
// tie, span many octaves, or are one alone: the same value, not a near one.
TEST(NearestRanks, AgreeWithASortedCopy) {
    std::mt19937_64 random(7);
    std::normal_distribution<double> normal(0.0, 0.01);
    std::exponential_distribution<double> wide(1e-3);
    const std::vector<double> fractions = {0.5, 0.95, 0.0, 1.0, 0.6827, 0.999};
    struct Case {
        const char* what;
        std::vector<double> values;
    };
    std::vector<Case> cases = {{"one", {0.25}}, {"two equal", {3.0, 3.0}}, {"zeros and a negative zero", {0, -0.0, 0}}};
    Case squares{"squared centimetre scatter", {}}, ties{"a few values repeated", {}}, spread{"twelve octaves", {}};
    for (int i = 0; i < 200000; ++i) {
        const double e = normal(random), n = normal(random);
        squares.values.push_back(e * e + n * n);
        ties.values.push_back(static_cast<double>(i % 7) * 0.001);
        spread.values.push_back(wide(random) * std::pow(2.0, i % 12));
    }
    cases.push_back(std::move(squares));
    cases.push_back(std::move(ties));
    cases.push_back(std::move(spread));
    for (const Case& c : cases) {
        precision::NearestRanks ranks;
        for (const double v : c.values) ranks.count(v);
        ranks.ask(fractions);
        for (const double v : c.values) ranks.keep(v);
        const std::vector<double> answers = ranks.answers();
        std::vector<double> sorted = c.values;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(answers.size(), fractions.size());
        for (std::size_t i = 0; i < fractions.size(); ++i) {
            const auto rank = static_cast<std::size_t>(std::ceil(fractions[i] * static_cast<double>(sorted.size())));
            const double expected = sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
            EXPECT_EQ(answers[i], expected) << c.what << " at " << fractions[i];
        }
    }
    precision::NearestRanks none;
    none.ask(fractions);
    EXPECT_TRUE(std::isnan(none.answers()[1]));
}
