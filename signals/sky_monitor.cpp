/*
 * Gathers received lines in shared_ and, at each timer tick, takes a snapshot, adds it to the
 * history and trails, and hands all three to the window. The running timer also marks an open
 * link: refresh does nothing once stop has ended it.
 */
#include "sky_monitor.hpp"

#include <QDateTime>

#include "sky_window.hpp"
#include "steady_clock.hpp"

namespace sky_window {
namespace {
// Wall time rather than the steady clock used in observe, because the chart prints these times as
// hours and minutes.
double wall_seconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}
}  // namespace

SkyMonitor::SkyMonitor(QWidget* window_parent, QObject* parent) : QObject(parent), window_parent_(window_parent) {
    connect(&timer_, &QTimer::timeout, this, &SkyMonitor::refresh);
}

SkyMonitor::~SkyMonitor() {
    delete window_.data();  // it shows this object's history and trails
}

SkyWindow* SkyMonitor::window() const {
    return window_.data();
}

void SkyMonitor::observe(std::string_view line) {
    shared_.observe(line, double(nmea::steady_ms()) / 1000.0);
}

void SkyMonitor::start() {
    shared_.reset();
    history_.clear();
    trails_.clear();
    latest_ = {};
    live_ = true;
    why_.clear();
    // Must run before refresh, which returns at once while the timer is inactive.
    timer_.start(refresh_ms);
    refresh();
}

void SkyMonitor::stop() {
    timer_.stop();
    shared_.reset();
    history_.clear();
    trails_.clear();
    latest_ = {};
    show_link(false, "연결 안 됨");
    if (window_) window_->show_sky(latest_, history_, trails_);
}

void SkyMonitor::show_link(bool live, const QString& why) {
    live_ = live;
    why_ = why;
    if (window_) window_->show_link(live, why);
}

void SkyMonitor::open_window() {
    if (!window_) {
        window_ = new SkyWindow(window_parent_);
        // A new window gets the current state here, since refresh may return early when there is
        // no link.
        window_->show_link(live_, why_);
        window_->show_sky(latest_, history_, trails_);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Comes after show, because refresh feeds only a visible window.
    refresh();
}

void SkyMonitor::refresh() {
    if (!timer_.isActive()) return;  // no link
    latest_ = shared_.take();
    if (live_) {  // a silent receiver's last sky is shown grey, not carried on in its history
        const double now = wall_seconds();
        history_.add(now, latest_.summary);
        trails_.add(now, latest_.signal_list);
    }
    if (window_ && window_->isVisible()) window_->show_sky(latest_, history_, trails_);
}

}  // namespace sky_window
