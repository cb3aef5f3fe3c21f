#pragma once
// Internal to the chart items (plot_items.cpp, row_order_curve.cpp): how
// their markers are drawn, and their rows as their summaries read them. Not
// for use outside them.
//
// The two plottables stamp their markers: each marker is a copy of one circle
// rendered beforehand, not a circle rasterised anew. With a million rows the
// noise of an RTK altitude still leaves tens of thousands of markers after
// adaptive sampling: antialiased circles took about 100 ms a replot, their
// copies about 15. Vector output (PDF) still gets true circles.

#include <qcustomplot.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace analysis::marker_stamps {

// QCustomPlot's points (QCPGraphData, QCPCurveData) as a summary reads rows.
template <typename Point>
struct PlotRows {
    const Point* data;
    std::size_t count;
    std::size_t size() const { return count; }
    double key(std::size_t row) const { return data[row].key; }
    double value(std::size_t row) const { return data[row].value; }
};

// Up to this many markers are stamped one by one (about 150 ns a stamp on
// this kind of machine); more are laid into one picture painted at once.
constexpr qsizetype painted_markers = 20000;

// The device pixels of `area`, where a dense curve is drawn as an alpha
// picture (Coverage, MarkerField) and then painted in one colour.
struct DeviceGrid {
    qreal ratio;
    QPoint origin;
    int width, height;

    DeviceGrid(const QCPPainter* painter, const QRectF& area)
        : ratio(painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0),
          origin(area.toAlignedRect().topLeft()),
          width(static_cast<int>(std::ceil(area.toAlignedRect().width() * ratio))),
          height(static_cast<int>(std::ceil(area.toAlignedRect().height() * ratio))) {}

    QPointF to_device(const QPointF& p) const { return (p - QPointF(origin)) * ratio; }

    // `row(y)` gives row y of the picture, `width` alpha values.
    template <typename Row>
    void paint(QCPPainter* painter, Row row, const QColor& colour) const {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        QRgb shade[256];
        for (int a = 0; a < 256; ++a) {
            shade[a] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), a * colour.alpha() / 255));
        }
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* alpha = row(y);
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) out[x] = shade[alpha[x]];
        }
        image.setDevicePixelRatio(ratio);
        painter->drawImage(QPointF(origin), image);
    }
};

// A marker's shape as the alpha of its device pixels, side × side row by
// row; empty when the shape has two colours (one picture takes one colour).
struct MarkerMask {
    std::vector<std::uint8_t> alpha;
    int side = 0;
};
MarkerMask marker_mask(const QCPPainter* painter, const QCPScatterStyle& style, const QPen& pen);

// The marker of `style` rendered once, at the painter's device pixel ratio,
// centred in a square pixmap.
QPixmap render_marker(const QCPPainter* painter, const QCPScatterStyle& style, const QPen& pen);

// Draws the marker of `style` at each point as copies of one rendering of it.
void stamp_markers(QCPPainter* painter, const QVector<QPointF>& points, const QCPScatterStyle& style, const QPen& pen);

// The same for markers in `area`: stamped while they are few, else laid into
// one picture (MarkerField) of one colour and painted at once.
void draw_markers(QCPPainter* painter, const QRectF& area, const QVector<QPointF>& points, const QCPScatterStyle& style,
                  const QPen& pen);

}  // namespace analysis::marker_stamps
