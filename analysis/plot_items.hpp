#pragma once
// QCustomPlot pieces of the analysis chart: a curve that keeps the row order
// of a million points and still paints fast, and the graphs and plots around
// it. The axes' tick makers are in axis_tickers.hpp.

#include <qcustomplot.h>

#include <cstddef>

namespace analysis {

// The two plottables stamp their markers: each marker is a copy of one circle
// rendered beforehand, not a circle rasterised anew. With a million rows the
// noise of an RTK altitude still leaves tens of thousands of markers after
// adaptive sampling: antialiased circles took about 100 ms a replot, their
// copies about 15. Vector output (PDF) still gets true circles.

// A graph of rows that are already in key order (X ascends, as clock time
// does): QCPGraph keeps their order and samples them adaptively.
class KeyOrderGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                         const QCPScatterStyle& style) const override;
};

// A curve through points in row order, for an X column that does not ascend
// (a track of longitude against latitude). QCPCurve builds two vectors of
// every point on each replot and hands them all to the painter: a million
// points took 150 to 250 ms a zoom. This one walks the rows once for the line
// and once for the markers: segments are clipped to the plot area, a vertex in
// the pixel of the vertex before it is skipped, and so is a marker whose pixel
// already has one. When what remains is still too much for the painter (a
// static receiver's cloud, whose every row jumps across the plot), line and
// markers are drawn into pixel pictures (Coverage, MarkerField) on two
// threads and painted at once. What is seen does not change; what is painted
// shrinks. Vector output (PDF) and logarithmic axes are left to QCPCurve.
class RowOrderCurve : public QCPCurve {
public:
    using QCPCurve::QCPCurve;

protected:
    void draw(QCPPainter* painter) override;

private:
    void draw_line(QCPPainter* painter, const QRectF& area) const;
};

// A chart of metres east against metres north drawn at one scale on both
// axes, so that a circle stays round, at whatever size it is shown. Until
// the view is zoomed or dragged it shows everything, fitted anew at each
// layout (the widget first shown, resized); after that the north axis takes
// the east axis's scale, about its own centre.
class EqualScalePlot : public QCustomPlot {
public:
    using QCustomPlot::QCustomPlot;

    // Every plottable in view with a margin, at equal scales.
    void show_everything();

protected:
    void updateLayout() override;

private:
    bool keep_equal_scales();  // whether it changed a range

    bool fitted_ = false;  // the view is show_everything's, untouched since
    QCPRange fitted_x_, fitted_y_;
};

}  // namespace analysis
