#pragma once
// The analysis chart's curve in row order: it keeps the order of a million
// points and still paints fast. Its markers are stamped as KeyOrderGraph's
// are (marker_stamps.hpp).

#include <qcustomplot.h>

namespace analysis {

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

}  // namespace analysis
