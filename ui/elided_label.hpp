#pragma once
// A one-line label for text that comes from outside (a receiver, a file):
// its size never follows its text, so one absurd value cannot widen a cell
// and with it the window. A text wider than the label is shown cut with "…",
// and the whole text is its tool tip.

#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    // `typical` is the text the label is sized for (its size hint).
    ElidedLabel(const QString& text, const QString& typical);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The text as painted at the label's present width.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString typical_;
};
