#pragma once
// The analysis chart's curve in row order: it keeps the order of a million
// points and still paints fast. Its markers are stamped as KeyOrderGraph's
// are (marker_stamps.hpp).

#include <qcustomplot.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "chart_data.hpp"

namespace analysis {

// The points of a RowOrderCurve of `ys` over `xs`, each row's its row
// number as its key. A large log's are made in parts at once.
QVector<QCPCurveData> row_order_points(const AxisData& xs, const AxisData& ys);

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
// Drawn into a picture, the line passes over runs of rows that lie where the
// picture is full already (RowOrderBoxes, made at the first such replot), so
// that a day's cloud replots about as fast as an hour's. The boxes, like the
// kept ranges, are made again when the data is replaced (another buffer or
// another size).
class RowOrderCurve : public QCPCurve {
public:
    RowOrderCurve(QCPAxis* key_axis, QCPAxis* value_axis);
    ~RowOrderCurve() override;

    // QCPCurve's ranges, walked once for the data and kept: fitting a view
    // asks for them several times a layout, each a walk over every row.
    QCPRange getKeyRange(bool& found_range, QCP::SignDomain in_sign_domain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& found_range, QCP::SignDomain in_sign_domain = QCP::sdBoth,
                           const QCPRange& in_key_range = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    struct Ranges {
        const QCPCurveData* data = nullptr;
        qsizetype count = 0;
        bool found_key = false, found_value = false;
        QCPRange key, value;
    };
    const Ranges& ranges() const;
    mutable Ranges ranges_;

    // A marker at a point already marked changes nothing: from a million
    // rows on, the markers are placed at the curve's points without repeats
    // (found once for the data), when they are few.
    static constexpr std::size_t distinct_from_rows = std::size_t{1} << 20;
    struct Distinct {
        const QCPCurveData* data = nullptr;
        std::size_t count = 0;
        std::vector<QCPCurveData> points;  // empty: all the rows
    };
    const std::vector<QCPCurveData>& distinct_points();
    Distinct distinct_;

    struct Boxed;
    void draw_line(QCPPainter* painter, const QRectF& area);
    const Boxed& boxes();
    std::unique_ptr<Boxed> boxes_;
};

}  // namespace analysis
