#pragma once
// The signal strength of every satellite on every band: one bar per signal,
// grouped by system, as tall as its C/N0 and coloured by it (below 30, 30 to
// 40, above 40 dB-Hz); the bars of the satellites the solution uses are
// filled, the others hatched.

#include <QWidget>
#include <vector>

#include "sky.hpp"

namespace sky_window {

class Cn0Bars : public QWidget {
    Q_OBJECT
public:
    static constexpr int top_cn0 = 60;  // dB-Hz at the top of the scale

    explicit Cn0Bars(QWidget* parent = nullptr);

    // The tracked signals (those with a C/N0) in the table's order.
    void set_signals(const std::vector<sky::Signal>& signal_list, bool live);
    const std::vector<sky::Signal>& bars() const { return bars_; }

    QSize sizeHint() const override { return {600, 200}; }
    QSize minimumSizeHint() const override { return {200, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<sky::Signal> bars_;
    bool live_ = false;
};

}  // namespace sky_window
