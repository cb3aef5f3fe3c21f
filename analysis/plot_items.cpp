#include "plot_items.hpp"

#include <algorithm>
#include <cmath>

#include "marker_stamps.hpp"

namespace analysis {

using marker_stamps::stamp_markers;

void KeyOrderGraph::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                                    const QCPScatterStyle& style) const {
    if (painter->modes().testFlag(QCPPainter::pmVectorized)) {
        QCPGraph::drawScatterPlot(painter, scatters, style);
        return;
    }
    applyScattersAntialiasingHint(painter);
    stamp_markers(painter, scatters, style, mPen);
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
        // The coarser scale wins: 100 m over 500 pixels is 0.2 and 60 m over 200 pixels is 0.3, so
        // the x range grows to 0.3 * 500 = 150 m.
        if (x_per_pixel > y_per_pixel) {
            yAxis->setRange(yAxis->range().center(), x_per_pixel * area.height(), Qt::AlignCenter);
        } else {
            xAxis->setRange(xAxis->range().center(), y_per_pixel * area.width(), Qt::AlignCenter);
        }
    }
    // Set even when the area has no size yet: keep_equal_scales then finds the ranges untouched
    // and fits again at the next layout.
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
        // Stays false until show_everything is called again.
        fitted_ = false;
        yAxis->setScaleRatio(xAxis, 1.0);
    }
    const auto moved = [](const QCPRange& from, const QCPRange& to) {
        // Refitting can change the last bits of a range; without a tolerance that would count as
        // movement and cost another layout.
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
    // The limit of three ends the loop even if label widths keep changing the ranges.
    for (int pass = 0; pass < 3 && keep_equal_scales(); ++pass) QCustomPlot::updateLayout();
}

}  // namespace analysis
