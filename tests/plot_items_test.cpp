// The chart's own pieces: tick makers for clock readings, categories and numbers, and the dense line.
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

#include "chart_data.hpp"
#include "coverage.hpp"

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

}  // namespace

// The coverage picture behind dense row-order curves.
namespace {

using analysis::Coverage;
using analysis::MarkerField;

struct Segment {
    double x0, y0, x1, y1;
};

std::vector<bool> pixels_of(const Coverage& picture) {
    std::vector<bool> set;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) set.push_back(picture.alpha(x, y) == 255);
    }
    return set;
}

// Distance from the centre of pixel (x, y) to the segment.
double distance_to(const Segment& s, int x, int y) {
    const double px = x + 0.5, py = y + 0.5, dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 == 0 ? 0 : std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / length2, 0.0, 1.0);
    return std::hypot(s.x0 + t * dx - px, s.y0 + t * dy - py);
}

TEST(Coverage, SetsThePixelsALinePassesThroughAndNoOthers) {
    const Segment cases[] = {
        {0.5, 0.5, 20.5, 0.5},    {3.2, 17.9, 3.2, 1.1},   {0, 0, 29.99, 19.99},   {29.5, 0.2, 0.3, 19.7},
        {4, 4, 12, 4},            {12, 4, 4, 4},           {8, 2, 8, 15},          {8, 15, 8, 2},  // on pixel edges
        {-40, -30, 70, 50},       {15.5, 9.5, 15.5, 9.5},  {5.1, 5.1, 7.2, 6.9},   {29.9, 19.9, 29.99, 19.99},
        {-5, 10, -1, 10},         {31, -3, 40, 25},
    };
    for (const Segment& s : cases) {
        Coverage picture(30, 20);
        picture.line(s.x0, s.y0, s.x1, s.y1);
        // Every pixel a fine walk along the segment meets is set (an end that
        // only touches a pixel's edge may leave it out); each set pixel lies
        // within a pixel of the segment.
        for (int i = 0; i < 10000; ++i) {
            const double t = (i + 0.5) / 10000.0;
            const double x = s.x0 + t * (s.x1 - s.x0), y = s.y0 + t * (s.y1 - s.y0);
            if (x < 0 || y < 0 || x >= 30 || y >= 20) continue;
            EXPECT_EQ(picture.alpha(static_cast<int>(x), static_cast<int>(y)), 255)
                << s.x0 << "," << s.y0 << " to " << s.x1 << "," << s.y1 << " at t=" << t;
        }
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 30; ++x) {
                if (picture.alpha(x, y) == 255) {
                    EXPECT_LE(distance_to(s, x, y), std::sqrt(0.5) + 1e-9)
                        << s.x0 << "," << s.y0 << " to " << s.x1 << "," << s.y1 << ": pixel " << x << "," << y;
                } else {
                    EXPECT_EQ(picture.alpha(x, y), 0);
                }
            }
        }
    }
    // A step to a diagonal neighbour is drawn as a one-pixel pen draws it:
    // the two pixels, not the corner between them.
    Coverage step(30, 20);
    step.line(5.1, 5.1, 6.2, 6.9);
    std::vector<bool> expected(30 * 20);
    expected[5 * 30 + 5] = expected[6 * 30 + 6] = true;
    EXPECT_EQ(pixels_of(step), expected);

    Coverage picture(30, 20);
    picture.line(std::nan(""), 1, 5, 5);
    picture.line(1, 1, std::numeric_limits<double>::infinity(), 5);
    const auto set = pixels_of(picture);
    EXPECT_EQ(std::count(set.begin(), set.end(), true), 0);
}

TEST(Coverage, FullSquaresPassedOverLoseNoPixel) {
    // Enough segments to fill most of the picture (its size no multiple of
    // the squares), then more: the picture equals the union of the segments
    // each drawn alone, where nothing is full and every pixel is walked.
    std::mt19937 random(20261215);
    std::normal_distribution<double> across(70, 30), down(40, 20);
    std::vector<Segment> segments;
    double x = 70, y = 40;
    for (int i = 0; i < 12000; ++i) {
        const double nx = across(random), ny = down(random);
        segments.push_back({x, y, nx, ny});
        x = nx;
        y = ny;
    }
    Coverage all(150, 75), first_half(150, 75), second_half(150, 75);
    std::vector<bool> alone(150 * 75);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        all.line(s.x0, s.y0, s.x1, s.y1);
        (i < segments.size() / 2 ? first_half : second_half).line(s.x0, s.y0, s.x1, s.y1);
        Coverage one(150, 75);
        one.line(s.x0, s.y0, s.x1, s.y1);
        const auto pixels = pixels_of(one);
        for (std::size_t p = 0; p < alone.size(); ++p) alone[p] = alone[p] || pixels[p];
    }
    const auto set = pixels_of(all);
    EXPECT_GT(std::count(set.begin(), set.end(), true), 150 * 75 / 2);  // full squares did occur
    EXPECT_EQ(set, alone);
    // Two pictures of halves put together are the picture of the whole.
    first_half.take(second_half);
    EXPECT_EQ(pixels_of(first_half), set);
}

TEST(Coverage, MarkersKeepTheLargestAlphaAndAreCutAtTheEdges) {
    const std::vector<std::uint8_t> shape = {0, 90, 0, 90, 255, 90, 0, 90, 0};  // a small plus, 3 × 3
    MarkerField field(6, 5, shape, 3);
    const std::pair<int, int> corners[] = {{0, 0}, {1, 0}, {4, 3}, {-2, 2}, {-3, 0}, {6, 1}};
    for (const auto& [left, top] : corners) field.mark(left, top);
    const auto alpha = field.alpha();
    ASSERT_EQ(alpha.size(), 30u);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            std::uint8_t expected = 0;
            for (const auto& [left, top] : corners) {
                const int i = x - left, j = y - top;
                if (i >= 0 && i < 3 && j >= 0 && j < 3) expected = std::max(expected, shape[j * 3 + i]);
            }
            EXPECT_EQ(alpha[y * 6 + x], expected) << x << "," << y;
        }
    }
}

}  // namespace
