/*
 * Renders one marker into a transparent pixmap, then copies it to each point; both steps take the
 * square's side from the same helper, which keeps the copies centred.
 */
#include "marker_stamps.hpp"

#include <algorithm>
#include <cmath>

namespace analysis::marker_stamps {
namespace {

// The side of a marker's square in device-independent pixels.
double marker_extent(const QCPScatterStyle& style, const QPen& pen) {
    // The outline reaches half the pen's width past the shape on each side, and a zero-width pen
    // counts as 1: size 5 gives ceil(6) + 2 = 8.
    return std::ceil(style.size() + std::max(1.0, pen.widthF())) + 2;
}

}  // namespace

QPixmap render_marker(const QCPPainter* painter, const QCPScatterStyle& style, const QPen& pen) {
    const double extent = marker_extent(style, pen);
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    const int side = static_cast<int>(std::ceil(extent * ratio));
    QPixmap stamp(side, side);
    // Set before the painter opens, so drawing is in device-independent units: extent 8 at ratio
    // 1.5 covers 12 pixels.
    stamp.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until filled.
    stamp.fill(Qt::transparent);
    QCPPainter marker(&stamp);
    marker.setRenderHint(QPainter::Antialiasing, painter->testRenderHint(QPainter::Antialiasing));
    style.applyTo(&marker, pen);
    style.drawShape(&marker, extent / 2, extent / 2);
    return stamp;
}

void stamp_markers(QCPPainter* painter, const QVector<QPointF>& points, const QCPScatterStyle& style, const QPen& pen) {
    if (points.isEmpty()) return;
    const QPixmap stamp = render_marker(painter, style, pen);
    const double half = marker_extent(style, pen) / 2;
    for (const QPointF& p : points) painter->drawPixmap(QPointF(p.x() - half, p.y() - half), stamp);
}

}  // namespace analysis::marker_stamps
