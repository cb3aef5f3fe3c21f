#pragma once
// Tick makers of the analysis charts' axes: clock readings, numbers with the
// decimals their step needs, and text categories.

#include <qcustomplot.h>

#include <cstddef>
#include <functional>

namespace analysis {

// Clock-time ticks (keys from parse_date_time, shown in UTC so the reading
// comes back as written) labelled as finely as the tick step needs: from
// "13:05:07.250" when zoomed into a second to "2026" over years.
class ClockTicker : public QCPAxisTickerDateTime {
public:
    ClockTicker();

protected:
    double getTickStep(const QCPRange& range) override;
};

// Number ticks labelled with as many decimals as the tick step needs. The
// default six significant digits print every tick of an RTK track as the
// same "45.0658"; here a step of 1e-7 degrees shows seven decimals.
class PreciseTicker : public QCPAxisTicker {
protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar format_char, int precision) override;

private:
    int decimals_ = 0;
};

// Ticks at the whole positions of text categories, labelled with their text.
// Steps stay whole numbers, so a label never lands between two categories and
// a column with thousands of distinct texts still gets a readable few.
class CategoryTicker : public QCPAxisTicker {
public:
    CategoryTicker(std::size_t count, std::function<QString(std::size_t)> label);

protected:
    double getTickStep(const QCPRange& range) override;
    int getSubTickCount(double tick_step) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar format_char, int precision) override;

private:
    std::size_t count_;
    std::function<QString(std::size_t)> label_;
};

}  // namespace analysis
