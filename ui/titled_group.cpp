#include "titled_group.hpp"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QStyleOptionGroupBox>
#include <QTextLayout>

QFont font_that_draws(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QFont tallest = font;
    qreal ascent = QFontMetricsF(font).ascent();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont drawn = run.rawFont();
        if (drawn.ascent() > ascent) {
            ascent = drawn.ascent();
            tallest.setFamily(drawn.familyName());
        }
    }
    return tallest;
}

TitledGroupBox::TitledGroupBox(const QString& title) {
    // Set here, not by QGroupBox's constructor: the frame is worked out with
    // this class's style option only once this class is constructed.
    setTitle(title);
}

void TitledGroupBox::initStyleOption(QStyleOptionGroupBox* option) const {
    QGroupBox::initStyleOption(option);
    option->fontMetrics = QFontMetrics(font_that_draws(title(), font()));
}
