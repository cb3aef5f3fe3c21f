#pragma once
// Internal to the chart items (plot_items.cpp, row_order_curve.cpp): how
// their markers are drawn. Not for use outside them.
//
// The two plottables stamp their markers: each marker is a copy of one circle
// rendered beforehand, not a circle rasterised anew. With a million rows the
// noise of an RTK altitude still leaves tens of thousands of markers after
// adaptive sampling: antialiased circles took about 100 ms a replot, their
// copies about 15. Vector output (PDF) still gets true circles.

#include <qcustomplot.h>

namespace analysis::marker_stamps {

// The marker of `style` rendered once, at the painter's device pixel ratio,
// centred in a square pixmap.
QPixmap render_marker(const QCPPainter* painter, const QCPScatterStyle& style, const QPen& pen);

// Draws the marker of `style` at each point as copies of one rendering of it.
void stamp_markers(QCPPainter* painter, const QVector<QPointF>& points, const QCPScatterStyle& style, const QPen& pen);

}  // namespace analysis::marker_stamps
