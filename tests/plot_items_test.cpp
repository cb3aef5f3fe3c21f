// The chart's own pieces: tick makers for clock readings, categories and numbers, the dense line, and a
// long series in key order drawn from its summary.
#include "plot_items.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "axis_tickers.hpp"
#include "chart_data.hpp"
#include "parts.hpp"
#include "row_order_curve.hpp"

namespace {

using namespace analysis;

struct Ticks {
    QVector<double> at;
    QVector<QString> labels;
};

Ticks ticks_of(QCPAxisTicker& ticker, double lower, double upper) {
    Ticks ticks;
    ticker.generate(QCPRange(lower, upper), QLocale::c(), 'g', 6, ticks.at, nullptr, &ticks.labels);
    return ticks;
}

TEST(AnalysisChart, ClockTicksShowTheRecordedReadingAtEveryZoom) {
    ClockTicker ticker;
    const double t = *parse_date_time("2026-12-15 13:05:07");
    // Exactly the file's text at second steps, whatever the PC's time zone.
    EXPECT_TRUE(ticks_of(ticker, t - 0.5, t + 5).labels.contains("13:05:07\n2026-12-15"));

    struct Case {
        double span;
        const char* label_pattern;
    };
    const Case cases[] = {
        {0.5, R"(13:05:07\.\d{3}\n2026-12-15)"},  {6, R"(13:05:(0[7-9]|1[0-3])\n2026-12-15)"},
        {3 * 3600, R"(1[3-6]:\d\d\n2026-12-15)"}, {20 * 86400, R"(20(26-12|27-01)-\d\d)"},
        {300 * 86400, R"(202[67]-\d\d)"},         {30 * 365 * 86400.0, R"(20[2-5]\d)"},
    };
    for (const auto& c : cases) {
        const Ticks ticks = ticks_of(ticker, t, t + c.span);
        EXPECT_GE(ticks.labels.size(), 2) << c.span;
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(c.label_pattern));
        for (const auto& label : ticks.labels)
            EXPECT_TRUE(pattern.match(label).hasMatch()) << c.span << ": " << label.toStdString();
    }
}

TEST(AnalysisChart, CategoryTicksSitOnWholePositions) {
    const QStringList names = {"-", "1", "4", "5"};
    CategoryTicker few(names.size(), [&](std::size_t i) { return names[static_cast<qsizetype>(i)]; });
    const Ticks few_ticks = ticks_of(few, -0.5, 3.5);
    EXPECT_EQ(few_ticks.at, (QVector<double>{0, 1, 2, 3}));
    EXPECT_EQ(few_ticks.labels, (QVector<QString>{"-", "1", "4", "5"}));

    CategoryTicker many(100000, [](std::size_t i) { return QString::number(i); });
    const Ticks many_ticks = ticks_of(many, 0, 99999);
    EXPECT_LE(many_ticks.at.size(), 12);
    for (qsizetype i = 0; i < many_ticks.at.size(); ++i) {
        EXPECT_EQ(many_ticks.at[i], std::round(many_ticks.at[i]));
        EXPECT_EQ(many_ticks.labels[i], QString::number(many_ticks.at[i], 'f', 0));
    }
}

TEST(AnalysisChart, NumberTicksShowAsManyDecimalsAsTheStepNeeds) {
    PreciseTicker ticker;
    struct Case {
        double from, to;
    };
    // An RTK track spans millionths of a degree; altitudes metres; speeds tens.
    for (const Case c : {Case{45.0657720, 45.0657735}, Case{7.6590600, 7.6590760}, Case{256.4, 257.3}, Case{0.0, 250.0},
                         Case{-0.3, 0.3}}) {
        const Ticks ticks = ticks_of(ticker, c.from, c.to);
        ASSERT_GE(ticks.at.size(), 2) << c.from;
        const double step = ticks.at[1] - ticks.at[0];
        for (qsizetype i = 0; i < ticks.at.size(); ++i) {
            // Each label reads back to its tick within a hundredth of a step, so no two look alike.
            EXPECT_NEAR(ticks.labels[i].toDouble(), ticks.at[i], step / 100) << ticks.labels[i].toStdString();
            if (i > 0) {
                EXPECT_NE(ticks.labels[i], ticks.labels[i - 1]);
            }
            EXPECT_FALSE(ticks.labels[i].contains(',')) << ticks.labels[i].toStdString();
        }
    }
}

// A chart of 400 x 300 pixels showing -1.2 to 1.2 on both axes, with one
// curve for each run of rows given, one pixel wide.
QImage dense_line_picture(const QVector<QCPCurveData>& rows, const std::vector<std::pair<int, int>>& runs) {
    QCustomPlot chart;
    chart.xAxis->setRange(-1.2, 1.2);
    chart.yAxis->setRange(-1.2, 1.2);
    for (const auto& [first, end] : runs) {
        auto* curve = new RowOrderCurve(chart.xAxis, chart.yAxis);
        curve->data()->set(rows.mid(first, end - first), true);
        curve->setPen(QPen(Qt::black, 1));
    }
    return chart.toPixmap(400, 300).toImage();
}

// A long log's points are made in parts at once as one pass makes them: a
// row without an X keeps the key of the last row above it that has one
// (above the first such row, the first X of all), and no value. Runs of
// rows without an X begin the log and cross where the parts meet, one as
// long as a part.
TEST(AnalysisChart, PointsInPartsAreThePointsOfOnePass) {
    constexpr std::size_t rows = 400'000;
    const std::size_t parts = parts_for(rows, 100'000);
    constexpr double no = std::numeric_limits<double>::quiet_NaN();
    UnfilledVector<double> x(rows), y(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        x[row] = static_cast<double>(row / 3);
        y[row] = row % 7 == 0 ? no : std::sin(static_cast<double>(row));
    }
    std::fill(x.begin(), x.begin() + 1000, no);
    for (std::size_t part = 1; part < parts; ++part) {
        const std::size_t start = part_start(rows, parts, part);
        std::fill(x.begin() + static_cast<std::ptrdiff_t>(start) - 3,
                  x.begin() + static_cast<std::ptrdiff_t>(start) + 2, no);
    }
    if (parts > 2) {
        std::fill(x.begin() + static_cast<std::ptrdiff_t>(part_start(rows, parts, 1) - 5),
                  x.begin() + static_cast<std::ptrdiff_t>(part_start(rows, parts, 2) + 5), no);
    }
    std::vector<double> keys(rows);
    double key = x[1000];
    for (std::size_t row = 0; row < rows; ++row) {
        if (!std::isnan(x[row])) key = x[row];
        keys[row] = key;
    }
    const AxisData xs(AxisScale::linear, x), ys(AxisScale::linear, y);
    const QVector<QCPGraphData> graph = key_order_points(xs, ys);
    const QVector<QCPCurveData> curve = row_order_points(xs, ys);
    ASSERT_EQ(graph.size(), static_cast<qsizetype>(rows));
    ASSERT_EQ(curve.size(), static_cast<qsizetype>(rows));
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (std::size_t row = 0; row < rows; ++row) {
        const auto at = static_cast<qsizetype>(row);
        const double value = std::isnan(x[row]) ? no : y[row];
        ASSERT_TRUE(graph[at].key == keys[row] && same(graph[at].value, value)) << "row " << row;
        ASSERT_TRUE(curve[at].t == static_cast<double>(row) && same(curve[at].key, x[row]) &&
                    same(curve[at].value, y[row]))
            << "row " << row;
    }
}

TEST(AnalysisChart, DenseLineOnTwoThreadsIsTheLineOnOne) {
    // 200,000 rows jumping between the corners of a heptagon, from its
    // centre and back to it at the end: each step a long segment, so the line
    // becomes a picture of pixels within some 15,000 rows, and more than
    // 2 x 65,536 rows remain, the last half of them drawn on a helper
    // thread. As two curves of 100,000 rows each, neither has enough left
    // for a helper; the pictures are the same.
    constexpr int count = 200'000;
    std::mt19937 random(20261215);
    QVector<QCPCurveData> rows;
    rows.push_back({0, 0, 0});
    int corner = 0;
    for (int t = 1; t + 1 < count; ++t) {
        corner = (corner + 1 + static_cast<int>(random() % 6)) % 7;
        const double angle = 2 * std::numbers::pi * corner / 7;
        rows.push_back({static_cast<double>(t), std::cos(angle), std::sin(angle)});
    }
    rows.push_back({count - 1.0, 0, 0});

    const QImage threaded = dense_line_picture(rows, {{0, count}});
    const QImage single = dense_line_picture(rows, {{0, count / 2 + 1}, {count / 2, count}});
    ASSERT_EQ(threaded.size(), single.size());
    EXPECT_TRUE(threaded == single);
    // Not blank: the last segment, from a corner to the centre, is there.
    int dark = 0;
    for (int y = 0; y < threaded.height(); ++y) {
        for (int x = 0; x < threaded.width(); ++x) dark += qGray(threaded.pixel(x, y)) < 128 ? 1 : 0;
    }
    EXPECT_GT(dark, 1000);
    QCustomPlot axes;  // the same layout, for the pixel of a point
    axes.xAxis->setRange(-1.2, 1.2);
    axes.yAxis->setRange(-1.2, 1.2);
    (void)axes.toPixmap(400, 300);
    const double last_angle = std::atan2(rows[count - 2].value, rows[count - 2].key);
    const auto pixel = [&](double x, double y) {
        return qGray(threaded.pixel(static_cast<int>(axes.xAxis->coordToPixel(x)),
                                    static_cast<int>(axes.yAxis->coordToPixel(y))));
    };
    EXPECT_LT(pixel(0.5 * std::cos(last_angle), 0.5 * std::sin(last_angle)), 128);
    EXPECT_GT(pixel(1.1, 1.1), 128);  // outside the heptagon
}

TEST(AnalysisChart, MarkersBesideALineArePlacedAsWithoutIt) {
    // 400,000 rows scattered over two bands, left and right, each row in
    // the other band, and each eighth of the rows in a strip of its own from
    // the bottom up: a line across the gap between the bands in light grey,
    // black markers. The line and its markers as one curve (markers placed
    // in parts, all but one beside the line) paint what the line alone and
    // the markers alone paint as two curves: every part's strips have their
    // markers.
    constexpr int count = 400'000;
    std::mt19937 random(20270104);
    std::uniform_real_distribution<double> band(0.6, 1.0), within(0.0, 0.25);
    QVector<QCPCurveData> rows;
    for (int t = 0; t < count; ++t) {
        const double strip = -1.0 + 0.25 * (t / (count / 8));
        rows.push_back({static_cast<double>(t), (t % 2 == 0 ? -1 : 1) * band(random), strip + within(random)});
    }
    const QPen grey(QColor(200, 200, 200), 1);
    const QCPScatterStyle black(QCPScatterStyle::ssDisc, Qt::black, Qt::black, 3);
    const auto picture = [&](bool one_curve) {
        QCustomPlot chart;
        chart.xAxis->setRange(-1.2, 1.2);
        chart.yAxis->setRange(-1.2, 1.2);
        for (const bool markers : one_curve ? std::vector<bool>{true} : std::vector<bool>{false, true}) {
            auto* curve = new RowOrderCurve(chart.xAxis, chart.yAxis);
            curve->data()->set(rows, true);
            curve->setPen(grey);
            if (markers) curve->setScatterStyle(black);
            if (markers && !one_curve) curve->setLineStyle(QCPCurve::lsNone);
        }
        return chart.toPixmap(800, 600).toImage();
    };
    const QImage together = picture(true), apart = picture(false);
    ASSERT_EQ(together.size(), apart.size());
    EXPECT_TRUE(together == apart);
    int dark = 0, line = 0;
    for (int y = 0; y < together.height(); ++y) {
        for (int x = 0; x < together.width(); ++x) {
            const int gray = qGray(together.pixel(x, y));
            dark += gray < 128 ? 1 : 0;
            line += gray >= 128 && gray < 240 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 80000);  // markers of every part
    EXPECT_GT(line, 1000);   // and the line between them
}

// Markers placed in parts are stamped one a pixel, as one placing of every
// row stamps them: 120,000 rows within a few thousand pixels, the second
// half a hair off the first half's points, stamp what the first half alone
// stamps (no pixel of the second half's gets a second stamp).
TEST(AnalysisChart, MarkersPlacedInPartsAreStampedOnceAPixel) {
    constexpr int half = 60'000;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> small(0.0, 0.1);
    QVector<QCPCurveData> rows;
    for (int t = 0; t < half; ++t) rows.push_back({static_cast<double>(t), small(random), small(random)});
    QVector<QCPCurveData> twice = rows;
    for (int t = 0; t < half; ++t) {
        twice.push_back({static_cast<double>(half + t), rows[t].key + 1e-12, rows[t].value + 1e-12});
    }
    const auto picture = [](const QVector<QCPCurveData>& data) {
        QCustomPlot chart;
        chart.xAxis->setRange(-1, 1);
        chart.yAxis->setRange(-1, 1);
        auto* curve = new RowOrderCurve(chart.xAxis, chart.yAxis);
        curve->data()->set(data, true);
        curve->setLineStyle(QCPCurve::lsNone);
        curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::black, Qt::black, 5));
        return chart.toPixmap(800, 600).toImage();
    };
    const QImage once = picture(rows);
    EXPECT_TRUE(picture(twice) == once);
    int dark = 0;
    for (int y = 0; y < once.height(); ++y) {
        for (int x = 0; x < once.width(); ++x) dark += qGray(once.pixel(x, y)) < 128 ? 1 : 0;
    }
    EXPECT_GT(dark, 1000);
}

// A long series in key order, 400 x 300 pixels, as KeyOrderGraph draws it
// (from its summary, with this many rows in view) or as QCPGraph draws it
// from every row, without sampling; one pixel wide, with markers, and
// antialiasing as the window has it.
QImage key_order_picture(const QVector<QCPGraphData>& rows, bool summarised, double from, double to) {
    QCustomPlot chart;
    chart.xAxis->setRange(from, to);
    chart.yAxis->setRange(49.9, 50.5);
    QCPGraph* graph = summarised ? new KeyOrderGraph(chart.xAxis, chart.yAxis) : new QCPGraph(chart.xAxis, chart.yAxis);
    graph->data()->set(rows, true);
    graph->setAdaptiveSampling(false);
    graph->setPen(QPen(Qt::black, 1));
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::black, Qt::black, 3));
    return chart.toPixmap(400, 300).toImage();
}

// Pixels dark in `a` with no dark pixel of `b` within one pixel.
int dark_alone(const QImage& a, const QImage& b) {
    const auto dark = [](const QImage& image, int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128;
    };
    int alone = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!dark(a, x, y)) continue;
            bool close_by = false;
            for (int dy = -1; dy <= 1 && !close_by; ++dy) {
                for (int dx = -1; dx <= 1 && !close_by; ++dx) close_by = dark(b, x + dx, y + dy);
            }
            alone += close_by ? 0 : 1;
        }
    }
    return alone;
}

// A day of a static receiver's markers: from a million rows on, they are
// placed at the curve's points without repeats, when those are few. The
// same rows with 400,000 more points out of view (too many points to be
// worth it) place a marker at every row: the pictures are the same.
TEST(AnalysisChart, MarkersOfRepeatedPointsAreTheMarkersOfEveryRow) {
    constexpr int rows = 1 << 20;
    std::mt19937 random(20261218);
    std::normal_distribution<double> cloud(0.0, 0.4);
    // 100,000 points at a receiver's steps, some on one pixel: in each half
    // of the rows more markers than are stamped one by one, in both charts.
    QVector<QCPCurveData> points;
    while (points.size() < 100000) {
        const double key = std::round(cloud(random) * 2000) / 2000, value = std::round(cloud(random) * 2000) / 2000;
        points.push_back({0, key, value});
    }
    QVector<QCPCurveData> repeated;
    for (int t = 0; t < rows; ++t) {
        const QCPCurveData& p = points[static_cast<int>(random() % points.size())];
        repeated.push_back({static_cast<double>(t), p.key, p.value});
    }
    QVector<QCPCurveData> with_more = repeated;
    for (int t = 0; t < 400000; ++t) with_more.push_back({static_cast<double>(rows + t), 10 + 1e-6 * t, 0});

    const auto markers_of = [](const QVector<QCPCurveData>& data) {
        QCustomPlot chart;
        chart.xAxis->setRange(-1.2, 1.2);
        chart.yAxis->setRange(-1.2, 1.2);
        auto* curve = new RowOrderCurve(chart.xAxis, chart.yAxis);
        curve->data()->set(data, true);
        curve->setLineStyle(QCPCurve::lsNone);
        curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, Qt::black, Qt::black, 3));
        return chart.toPixmap(800, 600).toImage();
    };
    const QImage from_points = markers_of(repeated), from_rows = markers_of(with_more);
    ASSERT_EQ(from_points.size(), from_rows.size());
    // Within a pixel: a marker's corner is worked out in two ways, for the
    // first markers and for the many after them, which may round a point on
    // a pixel's edge apart; which markers come first differs here.
    EXPECT_EQ(dark_alone(from_points, from_rows), 0);
    EXPECT_EQ(dark_alone(from_rows, from_points), 0);
    int dark = 0, clear = 0;
    for (int y = 0; y < from_points.height(); ++y) {
        for (int x = 0; x < from_points.width(); ++x) (qGray(from_points.pixel(x, y)) < 128 ? dark : clear) += 1;
    }
    EXPECT_GT(dark, 50000);  // the cloud's core, and its rim with pixels between markers
    EXPECT_GT(clear, 50000);
}

TEST(AnalysisChart, LongKeyOrderSeriesFromItsSummaryIsThePictureOfEveryRow) {
    // 400,000 rows of noise about a slow wave, with a spike, a stretch
    // without values (a break in the line) and a flat stretch; their
    // markers are placed in parts (as many as there are cores, up to four).
    std::mt19937_64 random(20261218);
    std::normal_distribution<double> noise(0.0, 0.01);
    QVector<QCPGraphData> rows;
    for (int i = 0; i < 400000; ++i) {
        double v = 50 + 0.1 * std::sin(i / 40000.0) + noise(random);
        if (i == 246914) v = 50.4;
        if (i > 120000 && i < 128000) v = std::numeric_limits<double>::quiet_NaN();
        if (i > 300000 && i < 320000) v = 50.3;
        rows.push_back({i / 20.0, v});
    }
    for (const auto& [from, to] : {std::pair{0.0, 20000.0}, std::pair{5000.0, 8000.0}, std::pair{12000.0, 12600.0}}) {
        SCOPED_TRACE(from);
        const QImage every = key_order_picture(rows, false, from, to);
        const QImage summarised = key_order_picture(rows, true, from, to);
        EXPECT_EQ(dark_alone(every, summarised), 0);
        EXPECT_EQ(dark_alone(summarised, every), 0);
    }
    // The spike is there, and nothing where the values are missing.
    QCustomPlot axes;
    axes.xAxis->setRange(0, 20000);
    axes.yAxis->setRange(49.9, 50.5);
    (void)axes.toPixmap(400, 300);
    const QImage whole = key_order_picture(rows, true, 0, 20000);
    const auto gray = [&](double key, double value) {
        return qGray(whole.pixel(static_cast<int>(axes.xAxis->coordToPixel(key)),
                                 static_cast<int>(axes.yAxis->coordToPixel(value))));
    };
    EXPECT_LT(gray(12345.7, 50.4), 128);
    EXPECT_GT(gray(6200, 50.1), 128);
}

}  // namespace
