/*
 * Paints the label's text cut to its current width, while both size hints are computed without
 * reading that text. Painting and the tool tip share shown_text(), so the tip appears only when
 * the painted text differs from the full one.
 */
#include "elided_label.hpp"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

ElidedLabel::ElidedLabel(const QString& text, const QString& typical) : QLabel(text), typical_(typical) {}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(typical_) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for a character and the ellipsis; less than that only hides more.
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(QStringLiteral("0…")) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QString ElidedLabel::shown_text() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // QLabel's own painting is not called, as it would draw the uncut text.
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), shown_text(),
                          foregroundRole());
}

bool ElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (shown_text() != text()) {
            QToolTip::showText(help->globalPos(), text(), this);
        } else {
            // Clears a tip still showing from before, such as when the label was narrower.
            QToolTip::hideText();
        }
        // Handled either way: passing it on would let the base class show its own toolTip().
        return true;
    }
    return QLabel::event(event);
}
