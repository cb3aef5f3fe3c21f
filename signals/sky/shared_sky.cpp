/*
 * Keeps the view and its line count under one mutex, so that the signals, summary and count in a
 * snapshot belong to the same moment.
 */
#include "shared_sky.hpp"

namespace sky {

void SharedSky::observe(std::string_view line, double now) {
    const std::lock_guard lock(mutex_);
    view_.observe(line, now);
    ++lines_;
}

void SharedSky::reset() {
    const std::lock_guard lock(mutex_);
    view_ = SkyView{};
    lines_ = 0;
}

Snapshot SharedSky::take() const {
    Snapshot s;
    // Reserved before the lock is taken, so the reader thread does not wait for this allocation.
    s.signal_list.reserve(SkyView::max_signals);
    const std::lock_guard lock(mutex_);
    const auto signal_list = view_.signal_list();
    s.signal_list.assign(signal_list.begin(), signal_list.end());
    s.summary = summarize(view_);
    s.lines = lines_;
    return s;
}

}  // namespace sky
