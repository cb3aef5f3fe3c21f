// The chart's own tick makers: clock readings, categories and numbers.
#include "plot_items.hpp"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <QVector>

#include "chart_data.hpp"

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
    const Ticks near = ticks_of(few, -0.5, 3.5);
    EXPECT_EQ(near.at, (QVector<double>{0, 1, 2, 3}));
    EXPECT_EQ(near.labels, (QVector<QString>{"-", "1", "4", "5"}));

    CategoryTicker many(100000, [](std::size_t i) { return QString::number(i); });
    const Ticks far = ticks_of(many, 0, 99999);
    EXPECT_LE(far.at.size(), 12);
    for (qsizetype i = 0; i < far.at.size(); ++i) {
        EXPECT_EQ(far.at[i], std::round(far.at[i]));
        EXPECT_EQ(far.labels[i], QString::number(far.at[i], 'f', 0));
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

}  // namespace
