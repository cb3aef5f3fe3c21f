#include "plot_items.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace analysis {
namespace {

QString clock_format(double tick_step_seconds) {
    constexpr double minute = 60, day = 86400;
    if (tick_step_seconds < 1) return "HH:mm:ss.zzz\nyyyy-MM-dd";
    if (tick_step_seconds < minute) return "HH:mm:ss\nyyyy-MM-dd";
    if (tick_step_seconds < day) return "HH:mm\nyyyy-MM-dd";
    if (tick_step_seconds < 28 * day) return "yyyy-MM-dd";
    if (tick_step_seconds < 365 * day) return "yyyy-MM";
    return "yyyy";
}

// Draws the marker of `style` at each point as copies of one rendering of it.
void stamp_markers(QCPPainter* painter, const QVector<QPointF>& points, const QCPScatterStyle& style, const QPen& pen) {
    if (points.isEmpty()) return;
    const double extent = std::ceil(style.size() + std::max(1.0, pen.widthF())) + 2;  // device-independent pixels
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    const int side = static_cast<int>(std::ceil(extent * ratio));
    QPixmap stamp(side, side);
    stamp.setDevicePixelRatio(ratio);
    stamp.fill(Qt::transparent);
    {
        QCPPainter marker(&stamp);
        marker.setRenderHint(QPainter::Antialiasing, painter->testRenderHint(QPainter::Antialiasing));
        style.applyTo(&marker, pen);
        style.drawShape(&marker, extent / 2, extent / 2);
    }
    const double half = extent / 2;
    for (const QPointF& p : points) painter->drawPixmap(QPointF(p.x() - half, p.y() - half), stamp);
}

// Key and value to pixels for linear axes, the key across: two multiply-adds
// instead of two calls through QCPAxis per point.
struct PixelMap {
    double x0, x_scale, y0, y_scale;
    double key0, value0;

    PixelMap(const QCPAxis& key_axis, const QCPAxis& value_axis)
        : key0(key_axis.range().lower), value0(value_axis.range().lower) {
        x0 = key_axis.coordToPixel(key0);
        x_scale = (key_axis.coordToPixel(key_axis.range().upper) - x0) / key_axis.range().size();
        y0 = value_axis.coordToPixel(value0);
        y_scale = (value_axis.coordToPixel(value_axis.range().upper) - y0) / value_axis.range().size();
    }
    QPointF operator()(double key, double value) const {
        return {x0 + (key - key0) * x_scale, y0 + (value - value0) * y_scale};
    }
};

// Liang-Barsky: the part of segment a-b inside `area`, as parameters
// 0 <= t0 <= t1 <= 1 along it; false when no part is inside.
bool clip(const QPointF& a, const QPointF& b, const QRectF& area, double& t0, double& t1) {
    t0 = 0;
    t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - area.left(), area.right() - a.x(), a.y() - area.top(), area.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    return true;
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
    return std::max(1.0, std::ceil(QCPAxisTicker::getTickStep(range)));
}

int CategoryTicker::getSubTickCount(double) {
    return 0;
}

QString CategoryTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    const double index = std::round(tick);
    if (std::abs(tick - index) > 1e-9 || index < 0 || index >= static_cast<double>(count_)) return {};
    return label_(static_cast<std::size_t>(index));
}

void KeyOrderGraph::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                                    const QCPScatterStyle& style) const {
    if (painter->modes().testFlag(QCPPainter::pmVectorized)) {
        QCPGraph::drawScatterPlot(painter, scatters, style);
        return;
    }
    applyScattersAntialiasingHint(painter);
    stamp_markers(painter, scatters, style, mPen);
}

void RowOrderCurve::draw(QCPPainter* painter) {
    const QCPAxis* key_axis = mKeyAxis.data();
    const QCPAxis* value_axis = mValueAxis.data();
    if (key_axis == nullptr || value_axis == nullptr || mDataContainer->isEmpty()) return;
    if (painter->modes().testFlag(QCPPainter::pmVectorized) || key_axis->scaleType() != QCPAxis::stLinear ||
        value_axis->scaleType() != QCPAxis::stLinear || key_axis->orientation() != Qt::Horizontal) {
        QCPCurve::draw(painter);
        return;
    }
    // The painter is clipped to the axis rectangle; a little room around it
    // keeps the clipped ends of the line and the edge markers whole.
    const double room = mPen.widthF() + mScatterStyle.size() + 2;
    const QRectF area = QRectF(clipRect()).adjusted(-room, -room, room, room);
    if (lineStyle() != lsNone) draw_line(painter, area);
    if (!mScatterStyle.isNone()) draw_markers(painter, area);
}

void RowOrderCurve::draw_line(QCPPainter* painter, const QRectF& area) const {
    const PixelMap to_pixel(*mKeyAxis, *mValueAxis);
    applyDefaultAntialiasingHint(painter);
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);

    // Which sides of the area a point is beyond, one bit each: a segment with
    // both ends beyond the same side is out of view without clipping.
    const double left = area.left(), right = area.right(), top = area.top(), bottom = area.bottom();
    const auto outside = [&](const QPointF& p) {
        return (p.x() < left ? 1 : 0) | (p.x() > right ? 2 : 0) | (p.y() < top ? 4 : 0) | (p.y() > bottom ? 8 : 0);
    };
    QVector<QPointF> run;                  // the line since it last entered the area or broke
    double last_column = 0, last_row = 0;  // pixel of run.back()
    const auto keep = [&](const QPointF& p) {
        const double column = std::floor(p.x()), row = std::floor(p.y());
        if (!run.isEmpty() && column == last_column && row == last_row) return;
        run.push_back(p);
        last_column = column;
        last_row = row;
    };
    const auto flush = [&] {
        if (run.size() >= 2) painter->drawPolyline(run.constData(), static_cast<int>(run.size()));
        run.clear();
    };
    QPointF previous;
    int previous_sides = 0;
    bool have_previous = false;
    for (auto it = mDataContainer->constBegin(); it != mDataContainer->constEnd(); ++it) {
        if (!std::isfinite(it->key) || !std::isfinite(it->value)) {  // a row without a point breaks the line
            flush();
            have_previous = false;
            continue;
        }
        const QPointF point = to_pixel(it->key, it->value);
        const int sides = outside(point);
        if (!have_previous) {
            if (sides == 0) keep(point);
        } else if ((previous_sides | sides) == 0) {  // all in view, the common case
            keep(point);
        } else if ((previous_sides & sides) != 0) {  // all beyond one side
            flush();
        } else {
            double t0 = 0, t1 = 1;
            if (!clip(previous, point, area, t0, t1)) {
                flush();
            } else {
                const QPointF step = point - previous;
                if (t0 > 0 || run.isEmpty()) {  // entering the area
                    flush();
                    keep(previous + t0 * step);
                }
                keep(previous + t1 * step);
                if (t1 < 1) flush();  // leaving it
            }
        }
        previous = point;
        previous_sides = sides;
        have_previous = true;
    }
    flush();
}

void RowOrderCurve::draw_markers(QCPPainter* painter, const QRectF& area) const {
    const PixelMap to_pixel(*mKeyAxis, *mValueAxis);
    const QRect cells = area.toAlignedRect();
    const auto width = static_cast<std::size_t>(std::max(cells.width(), 1));
    const auto height = static_cast<std::size_t>(std::max(cells.height(), 1));
    std::vector<bool> marked(width * height);
    QVector<QPointF> kept;
    for (auto it = mDataContainer->constBegin(); it != mDataContainer->constEnd(); ++it) {
        if (!std::isfinite(it->key) || !std::isfinite(it->value)) continue;
        const QPointF point = to_pixel(it->key, it->value);
        if (!(point.x() >= area.left() && point.x() <= area.right() && point.y() >= area.top() &&
              point.y() <= area.bottom())) {
            continue;
        }
        const double column = std::floor(point.x()) - cells.left(), row = std::floor(point.y()) - cells.top();
        if (column < 0 || row < 0 || column >= static_cast<double>(width) || row >= static_cast<double>(height)) {
            continue;
        }
        const auto cell = static_cast<std::size_t>(row) * width + static_cast<std::size_t>(column);
        if (marked[cell]) continue;
        marked[cell] = true;
        kept.push_back(point);
    }
    applyScattersAntialiasingHint(painter);
    stamp_markers(painter, kept, mScatterStyle, mPen);
}

double PreciseTicker::getTickStep(const QCPRange& range) {
    const double step = QCPAxisTicker::getTickStep(range);
    // Steps are 1, 2, 2.5 or 5 times a power of ten; 2.5 needs one decimal more.
    const double decimals = std::ceil(-std::log10(step) - 1e-9);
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
