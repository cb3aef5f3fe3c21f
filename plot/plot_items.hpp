#pragma once
// QCustomPlot pieces of the analysis chart: a graph of rows in key order and
// a plot at equal scales. The curve in row order is in row_order_curve.hpp,
// the axes' tick makers in axis_tickers.hpp; how the graph and the curve
// stamp their markers in marker_stamps.hpp.

#include <qcustomplot.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "chart_data.hpp"

namespace analysis {

// The colours of two logs compared in one chart: the first log's, which is
// also the colour of one log alone, and the second's.
inline const QColor first_colour{31, 119, 180};
inline const QColor second_colour{255, 127, 14};

// A graph of rows that are already in key order (X ascends, as clock time
// does). While the rows in view are few, QCPGraph draws them; when they are
// many more than the pixels across, they are drawn from a summary made at
// the first such replot (KeyOrderSummary: the same pixels as every row), so
// that panning a day of ten rows a second costs what panning an hour does.
// The summary is made again when the data is replaced.
class KeyOrderGraph : public QCPGraph {
public:
    KeyOrderGraph(QCPAxis* key_axis, QCPAxis* value_axis);
    ~KeyOrderGraph() override;

protected:
    void draw(QCPPainter* painter) override;
    void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                         const QCPScatterStyle& style) const override;

private:
    struct Summarised;
    // Whether the summary can draw what QCPGraph would: linear axes, the
    // key across, a plain line or none, no fill, nothing selected.
    bool summary_draws_it(const QCPPainter* painter) const;
    std::unique_ptr<Summarised> summary_;
    // Kept from one replot to the next, so that a replot takes no fresh
    // memory: the rows to draw, those of each part of the markers, and
    // their pixels.
    std::vector<std::size_t> rows_;
    std::vector<std::vector<std::size_t>> marker_rows_;
    QVector<QPointF> pixels_;
};

// The points of a KeyOrderGraph of `ys` over `xs`, which ascend (NaNs
// aside): a row without an X keeps the key before it, so that the data stays
// sorted, and no value, so that the line breaks there. A large log's are
// made in parts at once.
QVector<QCPGraphData> key_order_points(const AxisData& xs, const AxisData& ys);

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
