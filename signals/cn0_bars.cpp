/*
 * Draws one bar per signal over a fixed C/N0 scale. set_signals replaces the stored list and asks
 * for a repaint, and paintEvent works the whole layout out again from the widget's current size.
 * Where a satellite or a system begins and ends is found by comparing neighbouring bars, so the
 * list has to arrive grouped by system and then by number.
 */
#include "cn0_bars.hpp"

#include <QPainter>
#include <algorithm>

#include "sky_colours.hpp"

namespace sky_window {

Cn0Bars::Cn0Bars(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName("C/N0 막대");
}

void Cn0Bars::set_signals(const std::vector<sky::Signal>& signal_list, bool live) {
    bars_.clear();
    // Signals without a C/N0 are dropped here, which is what lets paintEvent dereference cn0
    // without a check.
    for (const sky::Signal& s : signal_list)
        if (s.cn0) bars_.push_back(s);
    live_ = live;
    update();
}

void Cn0Bars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm(font());
    const int left = fm.horizontalAdvance("60") + 8;
    const int bottom = height() - 2 * fm.height() - 4;  // satellite names, then system names
    const int top = fm.height() / 2 + 2;
    const int plot_width = width() - left - 4;
    // Too small a widget leaves no room for a plot, and the bar heights and slot widths below
    // would turn negative.
    if (bottom <= top || plot_width <= 0) return;
    const auto y_of = [&](double cn0) {
        // Clamped, so a stronger signal stops at the top line. With bottom 160 and top 10, a C/N0
        // of 45 lands at 160 - 150 * 45 / 60 = 47.5.
        return bottom - (bottom - top) * std::clamp(cn0, 0.0, double(top_cn0)) / top_cn0;
    };

    // The scale, with the two thresholds of the colours drawn darker.
    for (int cn0 = 0; cn0 <= top_cn0; cn0 += 10) {
        const int y = int(y_of(cn0));
        p.setPen(cn0 == 30 || cn0 == 40 ? QColor(150, 150, 150) : QColor(220, 220, 220));
        p.drawLine(left, y, width() - 4, y);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(0, y - fm.height() / 2, left - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(cn0));
    }
    if (bars_.empty()) return;

    // Systems are set apart by a gap of one bar.
    std::size_t groups = 1;
    for (std::size_t i = 1; i < bars_.size(); ++i) groups += bars_[i].system != bars_[i - 1].system;
    // Each gap between systems takes a full slot: 10 bars in 3 systems over 600 pixels give 600 /
    // (10 + 3 - 1) = 50 per slot, 40 of it bar.
    const double slot = double(plot_width) / double(bars_.size() + groups - 1);
    const double bar = std::max(1.0, slot * 0.8);
    const int name_width = fm.horizontalAdvance("G00");

    double x = left;
    double group_start = x;
    double last_name_end = -1e9;
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        const sky::Signal& s = bars_[i];
        const QColor colour = live_ ? strength_colour(*s.cn0) : stale_grey;
        const QRectF r(x + (slot - bar) / 2, y_of(*s.cn0), bar, bottom - y_of(*s.cn0));
        p.setPen(QPen(colour.darker(130), 1));
        p.setBrush(s.used ? QBrush(colour) : QBrush(colour, Qt::BDiagPattern));
        p.drawRect(r);

        // The satellite's name under its first bar, where it fits.
        const bool first_of_satellite = i == 0 || bars_[i - 1].system != s.system || bars_[i - 1].number != s.number;
        // A name that would run into the last one drawn is left out; the start value of -1e9 lets
        // the first one through.
        if (first_of_satellite && x >= last_name_end) {
            p.setPen(live_ ? palette().color(QPalette::WindowText) : stale_grey);
            p.drawStaticText(QPointF(x, bottom + 2), satellite_label(s.system, s.number));
            last_name_end = x + name_width + 2;
        }
        x += slot;
        const bool last_of_group = i + 1 == bars_.size() || bars_[i + 1].system != s.system;
        if (last_of_group) {
            p.setPen(live_ ? system_colour(s.system) : stale_grey);
            const QString name =
                QString::fromUtf8(sky::system_name(s.system).data(), qsizetype(sky::system_name(s.system).size()));
            p.drawText(QRectF(group_start, bottom + 2 + fm.height(), std::max(x - group_start, 1.0), fm.height()),
                       Qt::AlignLeft | Qt::TextDontClip, name);
            // x already stands at the end of the last slot, so half the spacing is taken off to
            // end the line at the bar's right edge.
            p.drawLine(QPointF(group_start, bottom + 1), QPointF(x - (slot - bar) / 2, bottom + 1));
            x += slot;
            group_start = x;
        }
    }
}

}  // namespace sky_window
