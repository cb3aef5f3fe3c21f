/*
 * Passes a source's health line and its changes of state on as signals.
 */
#include "line_source.hpp"

namespace source {

void LineSource::tell_health(std::int64_t now_ms) {
    // Without a getter the C/N0 is absent, not zero.
    const std::optional<double> cn0 = mean_cn0_used_ ? mean_cn0_used_() : std::nullopt;
    emit health_changed(QString::fromStdString(health_.describe(now_ms, cn0)));
}

void LineSource::set_state(State state) {
    if (state == state_) return;
    state_ = state;
    emit state_changed();
}

}  // namespace source
