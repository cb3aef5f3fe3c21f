#include "playback.hpp"

#include <algorithm>
#include <utility>

namespace replay {

Playback::Playback(EpochReader reader, double speed, bool paused) : reader_(std::move(reader)), pacer_(speed) {
    progress_.size = reader_.size();
    progress_.paused = paused;
}

Playback::Step Playback::poll(double now_ms) {
    if (progress_.ended) return {Step::Kind::end, {}, 0};
    if (progress_.paused) return {Step::Kind::paused, {}, 0};
    if (!next_) next_ = reader_.next();
    if (!next_) {
        progress_.ended = true;
        progress_.position = progress_.size;
        return {Step::Kind::end, {}, 0};
    }
    const double due = pacer_.due_ms(next_->time_s, now_ms);
    if (due > now_ms) return {Step::Kind::wait, {}, due};
    pacer_.delivered(next_->time_s, due);
    Step step{Step::Kind::deliver, std::move(*next_), 0};
    next_.reset();
    progress_.position = step.epoch.end_offset;
    if (step.epoch.time_s) progress_.time_s = step.epoch.time_s;
    ++progress_.epochs;
    progress_.lines += step.epoch.lines.size();
    return step;
}

void Playback::set_paused(bool paused) {
    if (paused == progress_.paused) return;
    progress_.paused = paused;
    // The wait left when paused is not made up: the next epoch comes at once.
    if (!paused) pacer_.restart();
}

void Playback::seek(std::uint64_t offset) {
    reader_.seek(offset);
    next_.reset();
    pacer_.restart();
    progress_.position = std::min(offset, progress_.size);
    progress_.ended = false;
}

}  // namespace replay
