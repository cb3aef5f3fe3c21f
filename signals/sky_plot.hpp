#pragma once
// The sky as seen from the antenna: north up, east to the right, the zenith
// in the middle and rings at 0°, 30° and 60° elevation. Each satellite is a
// dot in its system's colour, filled when the solution uses it, with its
// name beside, and a trail of where it has been in the last minutes.

#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <vector>

#include "sky.hpp"
#include "sky_history.hpp"

namespace sky_window {

class SkyPlot : public QWidget {
    Q_OBJECT
public:
    explicit SkyPlot(QWidget* parent = nullptr);

    // The satellites of `signal_list` (each once), their trails, and whether the
    // link is live (grey otherwise).
    void set_sky(const std::vector<sky::Signal>& signal_list, const sky::Trails& trails, bool live);

    // Where a direction falls in the plot's circle of the horizon.
    static QPointF point_of(double elevation, double azimuth, const QRectF& horizon);
    // The circle of the horizon within the widget.
    QRectF horizon() const;

    struct Dot {
        sky::System system;
        int number;
        double elevation, azimuth;
        bool used;
    };
    const std::vector<Dot>& dots() const { return dots_; }

    QSize sizeHint() const override { return {380, 380}; }
    QSize minimumSizeHint() const override { return {240, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Trail {
        sky::System system;
        std::vector<QPointF> points;  // elevation, azimuth
    };
    std::vector<Dot> dots_;
    std::vector<Trail> trails_;
    bool live_ = false;
};

}  // namespace sky_window
