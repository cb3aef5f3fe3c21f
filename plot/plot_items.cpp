#include "plot_items.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <thread>
#include <vector>

#include "key_order_summary.hpp"
#include "marker_stamps.hpp"
#include "parts.hpp"

namespace analysis {

QVector<QCPGraphData> key_order_points(const AxisData& xs, const AxisData& ys) {
    const std::size_t rows = xs.size();
    QVector<QCPGraphData> points;
    points.resize(static_cast<qsizetype>(rows));
    QCPGraphData* const out = points.data();
    in_parts(rows, parts_for(rows, 100'000), [&](std::size_t first, std::size_t end, std::size_t) {
        // The key carried into the part: the last X above it, or else the
        // first X of all (0 when there is none).
        double key = 0;
        bool above = false;
        for (std::size_t row = first; row-- > 0 && !above;) {
            above = !std::isnan(xs[row]);
            if (above) key = xs[row];
        }
        for (std::size_t row = first; row < rows && !above; ++row) {
            above = !std::isnan(xs[row]);
            if (above) key = xs[row];
        }
        for (std::size_t row = first; row < end; ++row) {
            const double x = xs[row];
            const bool placed = !std::isnan(x);
            if (placed) key = x;
            out[row] = QCPGraphData(key, placed ? ys[row] : std::numeric_limits<double>::quiet_NaN());
        }
    });
    return points;
}

using marker_stamps::draw_markers;

// The graph's rows as the summary reads them.
struct KeyOrderGraph::Summarised {
    using Rows = marker_stamps::PlotRows<QCPGraphData>;

    Summarised(const QCPGraphData* data, std::size_t count) : rows{data, count}, summary(rows) {}

    Rows rows;
    KeyOrderSummary<Rows> summary;
};

KeyOrderGraph::KeyOrderGraph(QCPAxis* key_axis, QCPAxis* value_axis) : QCPGraph(key_axis, value_axis) {}
KeyOrderGraph::~KeyOrderGraph() = default;

bool KeyOrderGraph::summary_draws_it(const QCPPainter* painter) const {
    const QCPAxis* key_axis = mKeyAxis.data();
    const QCPAxis* value_axis = mValueAxis.data();
    return key_axis != nullptr && value_axis != nullptr && !painter->modes().testFlag(QCPPainter::pmVectorized) &&
           key_axis->scaleType() == QCPAxis::stLinear && value_axis->scaleType() == QCPAxis::stLinear &&
           key_axis->orientation() == Qt::Horizontal && !key_axis->rangeReversed() && key_axis->range().size() > 0 &&
           (mLineStyle == lsLine || mLineStyle == lsNone) && mBrush.style() == Qt::NoBrush && selection().isEmpty() &&
           !mDataContainer->isEmpty();
}

void KeyOrderGraph::draw(QCPPainter* painter) {
    if (!summary_draws_it(painter)) {
        QCPGraph::draw(painter);
        return;
    }
    const QCPAxis& key_axis = *mKeyAxis;
    const QCPAxis& value_axis = *mValueAxis;
    const auto all = mDataContainer->constBegin();
    const auto begin = mDataContainer->findBegin(key_axis.range().lower);
    const auto end = mDataContainer->findEnd(key_axis.range().upper);
    const QRect area = key_axis.axisRect()->rect();
    if (end - begin <= 4 * static_cast<qsizetype>(area.width())) {
        QCPGraph::draw(painter);
        return;
    }
    const auto count = static_cast<std::size_t>(mDataContainer->size());
    if (!summary_ || summary_->rows.data != &*all || summary_->rows.count != count) {
        summary_ = std::make_unique<Summarised>(&*all, count);
    }
    const auto along = [](const QCPAxis& axis) {
        const QCPRange range = axis.range();
        const double from = axis.coordToPixel(range.lower);
        return PixelAxis{range.lower, from, (axis.coordToPixel(range.upper) - from) / range.size()};
    };
    const PixelAxis x = along(key_axis), y = along(value_axis);
    const auto first = static_cast<std::size_t>(begin - all), last = static_cast<std::size_t>(end - all);
    const auto pixels = [&](const std::vector<std::size_t>& rows) -> const QVector<QPointF>& {
        pixels_.clear();
        pixels_.reserve(static_cast<qsizetype>(rows.size()));
        for (const std::size_t row : rows) {
            const QCPGraphData& d = summary_->rows.data[row];
            pixels_.push_back({x(d.key), y(d.value)});  // no value: NaN, a break in the line
        }
        return pixels_;
    };
    if (mLineStyle == lsLine) {
        rows_.clear();
        summary_->summary.line(first, last, x, rows_);
        painter->setPen(mPen);
        painter->setBrush(Qt::NoBrush);
        drawLinePlot(painter, pixels(rows_));
    }
    if (!mScatterStyle.isNone()) {
        // Markers centred a little beyond the area still show in part.
        const double room = mScatterStyle.size() + std::max(1.0, mPen.widthF()) + 2;
        // The pixel columns in parts, each on a thread of its own but the
        // first; a part starts where a column does.
        const auto& summary = summary_->summary;
        const double top = area.top() - room, bottom = area.bottom() + room;
        const std::size_t parts = std::max<std::size_t>(parts_for(last - first, 100'000), 2);
        std::vector<std::size_t> starts{first};
        for (std::size_t part = 1; part < parts; ++part) {
            const std::size_t at = first + part_start(last - first, parts, part);
            starts.push_back(std::max(starts.back(), at > first ? summary.column_end(at - 1, last, x) : first));
        }
        starts.push_back(last);
        marker_rows_.resize(parts);
        in_parts(parts, parts, [&](std::size_t, std::size_t, std::size_t part) {
            marker_rows_[part].clear();
            summary.markers(starts[part], starts[part + 1], x, y, top, bottom, marker_rows_[part]);
        });
        rows_.clear();
        for (const auto& found : marker_rows_) rows_.insert(rows_.end(), found.begin(), found.end());
        drawScatterPlot(painter, pixels(rows_), mScatterStyle);
    }
}

void KeyOrderGraph::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                                    const QCPScatterStyle& style) const {
    if (painter->modes().testFlag(QCPPainter::pmVectorized)) {
        QCPGraph::drawScatterPlot(painter, scatters, style);
        return;
    }
    applyScattersAntialiasingHint(painter);
    // Markers centred a little beyond the plot still show in part.
    const double room = style.size() + std::max(1.0, mPen.widthF()) + 2;
    draw_markers(painter, QRectF(clipRect()).adjusted(-room, -room, room, room), scatters, style, mPen);
}

void EqualScalePlot::show_everything() {
    rescaleAxes();
    xAxis->scaleRange(1.1);
    yAxis->scaleRange(1.1);
    // The axis with more pixels per metre widens about its centre to the
    // other's scale: everything in view stays in view.
    const QRect area = axisRect()->rect();
    if (area.width() > 0 && area.height() > 0) {
        const double x_per_pixel = xAxis->range().size() / area.width();
        const double y_per_pixel = yAxis->range().size() / area.height();
        if (x_per_pixel > y_per_pixel) {
            yAxis->setRange(yAxis->range().center(), x_per_pixel * area.height(), Qt::AlignCenter);
        } else {
            xAxis->setRange(xAxis->range().center(), y_per_pixel * area.width(), Qt::AlignCenter);
        }
    }
    fitted_ = true;
    fitted_x_ = xAxis->range();
    fitted_y_ = yAxis->range();
}

bool EqualScalePlot::keep_equal_scales() {
    const QRect area = axisRect()->rect();
    if (area.width() <= 0 || area.height() <= 0) return false;
    const QCPRange x = xAxis->range(), y = yAxis->range();
    if (fitted_ && x == fitted_x_ && y == fitted_y_) {
        show_everything();
    } else {
        fitted_ = false;
        yAxis->setScaleRatio(xAxis, 1.0);
    }
    const auto moved = [](const QCPRange& from, const QCPRange& to) {
        const double tolerance = 1e-12 * std::max(std::abs(from.size()), std::abs(to.size()));
        return std::abs(from.lower - to.lower) > tolerance || std::abs(from.upper - to.upper) > tolerance;
    };
    return moved(x, xAxis->range()) || moved(y, yAxis->range());
}

void EqualScalePlot::updateLayout() {
    // The layout gives the axis rectangle its pixels; the ranges follow
    // them. New ranges can bring tick labels of another width, and so other
    // margins: the layout runs again (which also places the ticks for the
    // new ranges) until nothing moves, a pass or two.
    QCustomPlot::updateLayout();
    for (int pass = 0; pass < 3 && keep_equal_scales(); ++pass) QCustomPlot::updateLayout();
}

}  // namespace analysis
