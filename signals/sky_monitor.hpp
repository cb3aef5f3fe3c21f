#pragma once
// The sky of one connection after another: fed every received line on the
// reader thread, it takes a copy of the view every refresh_ms on the window's
// thread, keeps the last minutes' history and trails, and shows them in the
// "위성" window while that is open.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>
#include <string_view>

#include "shared_sky.hpp"
#include "sky_history.hpp"

class QWidget;

namespace sky_window {

class SkyWindow;

class SkyMonitor : public QObject {
    Q_OBJECT
public:
    // The window, once opened, is a window of its own over `window_parent`.
    explicit SkyMonitor(QWidget* window_parent, QObject* parent = nullptr);
    ~SkyMonitor() override;

    // Reader thread: one received line, line end removed.
    void observe(std::string_view line);

    // A link opened: an empty sky, refreshed from now on.
    void start();
    // The link closed: an empty sky and "연결 안 됨".
    void stop();
    // Whether the link's values are live, and if not, why (as the main window says it).
    void show_link(bool live, const QString& why);

    // Shows the window (made when first asked for) and brings it to the front.
    void open_window();
    SkyWindow* window() const;

    // The latest copy, and the mean C/N0 of the used satellites in it.
    const sky::Snapshot& latest() const { return latest_; }
    std::optional<double> mean_cn0_used() const { return latest_.summary.mean_cn0_used; }

    // How often the view is copied and the window redrawn; a few times a
    // second at most, whatever the receiver's rate.
    int refresh_ms = 500;

    // Takes a copy now, as the timer does.
    void refresh();

private:
    QWidget* window_parent_;
    QPointer<SkyWindow> window_;  // its parent may go first
    QTimer timer_;
    sky::SharedSky shared_;
    sky::Snapshot latest_;
    sky::History history_;
    sky::Trails trails_;
    bool live_ = false;
    QString why_ = "연결 안 됨";
};

}  // namespace sky_window
