/*
 * Draws the satellites on a polar plot of the sky. set_sky reduces the signals to one dot per
 * satellite and builds the trail lines in degrees; paintEvent later turns both into pixels through
 * point_of, using the circle horizon gives for the current size. Resizing therefore needs no new
 * data.
 */
#include "sky_plot.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "sky_colours.hpp"

namespace sky_window {

SkyPlot::SkyPlot(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName("하늘 그림");
}

void SkyPlot::set_sky(const std::vector<sky::Signal>& signal_list, const sky::Trails& trails, bool live) {
    dots_.clear();
    trails_.clear();
    for (const sky::Signal& s : signal_list) {
        // A satellite below the horizon has no place inside the ring, so it gets neither dot nor
        // trail.
        if (!sky::placed(s) || *s.elevation < 0) continue;
        const auto same = [&s](const Dot& d) { return d.system == s.system && d.number == s.number; };
        if (const auto it = std::find_if(dots_.begin(), dots_.end(), same); it != dots_.end()) {
            // The position of a satellite's first signal stands; the dot is filled if at least one
            // of its signals is used.
            it->used = it->used || s.used;
            continue;
        }
        dots_.push_back({s.system, s.number, double(*s.elevation), double(*s.azimuth), s.used});
    }
    for (const Dot& d : dots_) {
        Trail trail{d.system, {}};
        for (const auto& p : trails.of(d.system, static_cast<std::uint16_t>(d.number)))
            trail.points.emplace_back(p.elevation, p.azimuth);
        // On to where it is now, unless it was just placed anew.
        const QPointF last = trail.points.empty() ? QPointF(d.elevation, d.azimuth) : trail.points.back();
        // remainder brings the azimuth difference into -180 to 180: from 359 to 2 it is -3, not
        // 357.
        const double jump = std::hypot(last.x() - d.elevation, std::remainder(last.y() - d.azimuth, 360.0));
        if (jump <= sky::Trails::max_jump) trail.points.emplace_back(d.elevation, d.azimuth);
        // A line needs two points. paintEvent relies on this when it calls front() without a
        // check.
        if (trail.points.size() > 1) trails_.push_back(std::move(trail));
    }
    live_ = live;
    update();
}

QRectF SkyPlot::horizon() const {
    const double margin = fontMetrics().height() + 4;  // room for N, E, S, W outside the ring
    // The floor of 10 keeps the circle's size positive when the widget is smaller than its
    // margins.
    const double side = std::max(10.0, std::min(width(), height()) - 2 * margin);
    return {(width() - side) / 2, (height() - side) / 2, side, side};
}

QPointF SkyPlot::point_of(double elevation, double azimuth, const QRectF& horizon) {
    // The radius shrinks evenly with elevation: 0 lies on the ring, 30 at two thirds of the
    // radius, 90 at the centre. Clamping keeps every point within the circle.
    const double r = horizon.width() / 2 * (90.0 - std::clamp(elevation, 0.0, 90.0)) / 90.0;
    const double a = azimuth * std::numbers::pi / 180.0;
    // Screen y grows downwards, hence the minus sign: azimuth 0 points up and azimuth 90, with
    // sine 1, points right.
    return horizon.center() + QPointF(r * std::sin(a), -r * std::cos(a));
}

void SkyPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF h = horizon();
    const QPointF c = h.center();
    const double radius = h.width() / 2;

    // Rings at 0°, 30° and 60° elevation, the cross of the compass, and its letters.
    p.setPen(QPen(QColor(190, 190, 190), 1));
    p.setBrush(Qt::NoBrush);
    for (const double elevation : {0.0, 30.0, 60.0}) {
        const double r = radius * (90.0 - elevation) / 90.0;
        p.drawEllipse(c, r, r);
    }
    p.drawLine(QPointF(c.x(), h.top()), QPointF(c.x(), h.bottom()));
    p.drawLine(QPointF(h.left(), c.y()), QPointF(h.right(), c.y()));
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF fm(font());
    const auto letter = [&](const QString& text, QPointF at) {
        const QRectF box = fm.boundingRect(text);
        p.drawText(QRectF(at.x() - box.width() / 2, at.y() - box.height() / 2, box.width(), box.height()),
                   Qt::AlignCenter, text);
    };
    // Half a text height beyond the ring, plus a gap of 2, as the letters are centred on their
    // points. The margin in horizon leaves the room for this.
    const double out = radius + fm.height() / 2 + 2;
    letter("N", c + QPointF(0, -out));
    letter("E", c + QPointF(out, 0));
    letter("S", c + QPointF(0, out));
    letter("W", c + QPointF(-out, 0));
    p.setPen(QColor(150, 150, 150));
    for (const int elevation : {30, 60}) {
        const double r = radius * (90.0 - elevation) / 90.0;
        // Text is placed by its baseline, so adding the ascent puts the label just inside the top
        // of its ring.
        p.drawText(c + QPointF(3, -r + fm.ascent()), QString("%1°").arg(elevation));
    }

    // Trails come before the dots, so that dots and names lie on top of them.
    for (const Trail& t : trails_) {
        QColor colour = live_ ? system_colour(t.system) : stale_grey;
        colour.setAlpha(110);
        p.setPen(QPen(colour, 1.5));
        QPainterPath path(point_of(t.points.front().x(), t.points.front().y(), h));
        for (std::size_t i = 1; i < t.points.size(); ++i) path.lineTo(point_of(t.points[i].x(), t.points[i].y(), h));
        p.drawPath(path);
    }

    const double dot = std::max(4.0, fm.height() * 0.45);
    for (const Dot& d : dots_) {
        const QColor colour = live_ ? system_colour(d.system) : stale_grey;
        const QPointF at = point_of(d.elevation, d.azimuth, h);
        p.setPen(QPen(colour, 2));
        // An unused satellite is filled with white rather than left open, which hides the trail
        // beneath it.
        p.setBrush(d.used ? QBrush(colour) : QBrush(Qt::white));
        p.drawEllipse(at, dot, dot);
        p.setPen(live_ ? palette().color(QPalette::WindowText) : stale_grey);
        // Static text is placed by its top left corner; moving up half a text height centres the
        // name on the dot.
        p.drawStaticText(at + QPointF(dot + 2, -fm.height() / 2), satellite_label(d.system, d.number));
    }
}

}  // namespace sky_window
