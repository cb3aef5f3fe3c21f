/*
 * Renders a scatter marker once and reuses that picture for each point. Small sets are stamped
 * copy by copy; larger ones go through an alpha mask into a single field, which is painted in one
 * colour. A shape that one colour can't reproduce yields an empty mask, and drawing then falls
 * back to stamping.
 */
#include "marker_stamps.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "coverage.hpp"

namespace analysis::marker_stamps {
namespace {

// The side of a marker's square in device-independent pixels.
double marker_extent(const QCPScatterStyle& style, const QPen& pen) {
    // Size 5 with a pen of width 0 gives ceil(5 + 1) + 2 = 8: thin pens count as one pixel.
    return std::ceil(style.size() + std::max(1.0, pen.widthF())) + 2;
}

}  // namespace

QPixmap render_marker(const QCPPainter* painter, const QCPScatterStyle& style, const QPen& pen) {
    const double extent = marker_extent(style, pen);
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    // Rounded up so that a fractional ratio cuts nothing off: 9 at 1.25 is 11.25, so 12 device
    // pixels.
    const int side = static_cast<int>(std::ceil(extent * ratio));
    QPixmap stamp(side, side);
    stamp.setDevicePixelRatio(ratio);
    stamp.fill(Qt::transparent);
    QCPPainter marker(&stamp);
    marker.setRenderHint(QPainter::Antialiasing, painter->testRenderHint(QPainter::Antialiasing));
    style.applyTo(&marker, pen);
    style.drawShape(&marker, extent / 2, extent / 2);
    return stamp;
}

MarkerMask marker_mask(const QCPPainter* painter, const QCPScatterStyle& style, const QPen& pen) {
    const QPen outline = style.isPenDefined() ? style.pen() : pen;
    if (style.brush().style() != Qt::NoBrush && style.brush().color() != outline.color()) return {};
    const QImage marker = render_marker(painter, style, pen).toImage();
    MarkerMask mask;
    mask.side = marker.width();
    mask.alpha.resize(static_cast<std::size_t>(mask.side) * static_cast<std::size_t>(mask.side));
    // Rows the image lacks keep the zero alpha that resize gave them.
    for (int y = 0; y < std::min(mask.side, marker.height()); ++y) {
        for (int x = 0; x < mask.side; ++x) {
            mask.alpha[static_cast<std::size_t>(y * mask.side + x)] =
                static_cast<std::uint8_t>(qAlpha(marker.pixel(x, y)));
        }
    }
    return mask;
}

void stamp_markers(QCPPainter* painter, const QVector<QPointF>& points, const QCPScatterStyle& style, const QPen& pen) {
    if (points.isEmpty()) return;
    const QPixmap stamp = render_marker(painter, style, pen);
    // Must come from the same extent as the rendering, whose centre then lands on the point:
    // extent 8 puts the stamp for (100, 50) at (96, 46).
    const double half = marker_extent(style, pen) / 2;
    for (const QPointF& p : points) painter->drawPixmap(QPointF(p.x() - half, p.y() - half), stamp);
}

}  // namespace analysis::marker_stamps

namespace analysis::marker_stamps {

void draw_markers(QCPPainter* painter, const QRectF& area, const QVector<QPointF>& points, const QCPScatterStyle& style,
                  const QPen& pen) {
    if (points.size() <= painted_markers) {
        stamp_markers(painter, points, style, pen);
        return;
    }
    const MarkerMask mask = marker_mask(painter, style, pen);
    if (mask.alpha.empty()) {
        stamp_markers(painter, points, style, pen);
        return;
    }
    const DeviceGrid grid(painter, area);
    MarkerField field(grid.width, grid.height, mask.alpha, mask.side);
    for (const QPointF& point : points) {
        // The side counts device pixels, so it is halved and subtracted only after the conversion.
        const QPointF corner = grid.to_device(point) - QPointF(mask.side / 2.0, mask.side / 2.0);
        // Floor rounds to the nearest pixel below zero too: -1.3 becomes -1, where a bare cast of
        // -0.8 would give 0.
        field.mark(static_cast<int>(std::floor(corner.x() + 0.5)), static_cast<int>(std::floor(corner.y() + 0.5)));
    }
    const std::vector<std::uint8_t> alpha = field.alpha();
    const auto row = [&](int y) {
        return alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(grid.width);
    };
    grid.paint(painter, row, (style.isPenDefined() ? style.pen() : pen).color());
}

}  // namespace analysis::marker_stamps
