/*
 * These tickers fit the label format to the tick step. QCustomPlot asks for the step before it
 * makes the labels, so getTickStep of the clock and number tickers leaves a date format or decimal
 * count behind for the labels that follow. The category ticker keeps steps whole and looks its
 * texts up through a callback.
 */
#include "axis_tickers.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace analysis {
namespace {

QString clock_format(double tick_step_seconds) {
    constexpr double minute = 60, day = 86400;
    if (tick_step_seconds < 1) return "HH:mm:ss.zzz\nyyyy-MM-dd";
    if (tick_step_seconds < minute) return "HH:mm:ss\nyyyy-MM-dd";
    if (tick_step_seconds < day) return "HH:mm\nyyyy-MM-dd";
    // The limits are the shortest month and year, so a step of 28 to 31 days already reads as
    // months.
    if (tick_step_seconds < 28 * day) return "yyyy-MM-dd";
    if (tick_step_seconds < 365 * day) return "yyyy-MM";
    return "yyyy";
}

}  // namespace

ClockTicker::ClockTicker() {
    setDateTimeSpec(Qt::UTC);
}

double ClockTicker::getTickStep(const QCPRange& range) {
    const double step = QCPAxisTickerDateTime::getTickStep(range);
    mDateTimeFormat = clock_format(step);  // read by the labels made right after the step
    return step;
}

CategoryTicker::CategoryTicker(std::size_t count, std::function<QString(std::size_t)> label)
    : count_(count), label_(std::move(label)) {}

double CategoryTicker::getTickStep(const QCPRange& range) {
    // A step of 0.2 becomes 1 and 2.5 becomes 3.
    return std::max(1.0, std::ceil(QCPAxisTicker::getTickStep(range)));
}

int CategoryTicker::getSubTickCount(double) {
    return 0;
}

QString CategoryTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    const double index = std::round(tick);
    // The range is tested before the cast, since a negative index would not survive the conversion
    // to size_t.
    if (std::abs(tick - index) > 1e-9 || index < 0 || index >= static_cast<double>(count_)) return {};
    return label_(static_cast<std::size_t>(index));
}

double PreciseTicker::getTickStep(const QCPRange& range) {
    const double step = QCPAxisTicker::getTickStep(range);
    // Steps are 1, 2, 2.5 or 5 times a power of ten; 2.5 needs one decimal more.
    const double decimals = std::ceil(-std::log10(step) - 1e-9);
    // For a step of 0.025, decimals is 2 and 0.025 / 0.01 is 2.5, so labels get three decimals.
    const bool quarter = std::abs(step / std::pow(10.0, -decimals) - 2.5) < 1e-6;
    decimals_ = std::isfinite(decimals) ? std::clamp(static_cast<int>(decimals) + (quarter ? 1 : 0), 0, 15) : 0;
    return step;
}

QString PreciseTicker::getTickLabel(double tick, const QLocale& locale, QChar format_char, int precision) {
    // Large values keep QCustomPlot's own layout (exponents for 1e9 and up).
    if (std::abs(tick) >= 1e9) return QCPAxisTicker::getTickLabel(tick, locale, format_char, precision);
    if (std::abs(tick) < 1e-12) tick = 0.0;        // no "-0.0000"
    return QString::number(tick, 'f', decimals_);  // locale-free, no group separators
}

}  // namespace analysis
