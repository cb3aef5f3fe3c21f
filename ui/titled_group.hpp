#pragma once
// Group boxes whose titles keep their tops.
//
// A style lays out a group box's title by the metrics of the box's font, but
// characters that font lacks are drawn by a fallback font: Hangul under a
// Latin interface font (Liberation Sans or Tahoma under Wine, DejaVu Sans on
// a Linux desktop) comes from a CJK font that reaches higher, and the tops
// of a Korean title are cut off.

#include <QFont>
#include <QGroupBox>
#include <QString>

// The font to lay `text` out by: `font`, or the font that draws some of its
// characters when that one reaches higher above the baseline.
QFont font_that_draws(const QString& text, const QFont& font);

// A group box whose title is laid out by the font that draws it; the box's
// own font, which its contents inherit, stays as it is.
class TitledGroupBox : public QGroupBox {
public:
    explicit TitledGroupBox(const QString& title);
    void initStyleOption(QStyleOptionGroupBox* option) const override;
};
