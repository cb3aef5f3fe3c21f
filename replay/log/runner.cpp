#include "runner.hpp"

#include <chrono>
#include <utility>

namespace replay {

namespace {

using Clock = std::chrono::steady_clock;

double now_ms() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

Clock::time_point at_ms(double ms) {
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
}

}  // namespace

Runner::Runner(EpochReader reader, EpochHandler on_epoch, EndHandler on_end)
    : on_epoch_(std::move(on_epoch)), on_end_(std::move(on_end)), playback_(std::move(reader), 1, true) {}

Runner::~Runner() {
    stop();
}

void Runner::start(double speed, bool paused) {
    {
        const std::lock_guard lock(mutex_);
        playback_.set_speed(speed, now_ms());
        playback_.set_paused(paused);
    }
    thread_ = std::thread([this] { run(); });
}

void Runner::set_speed(double speed) {
    const std::lock_guard lock(mutex_);
    playback_.set_speed(speed, now_ms());
    wake_.notify_all();
}

void Runner::set_paused(bool paused) {
    const std::lock_guard lock(mutex_);
    playback_.set_paused(paused);
    wake_.notify_all();
}

void Runner::seek(std::uint64_t offset) {
    const std::lock_guard lock(mutex_);
    playback_.seek(offset);
    wake_.notify_all();
}

void Runner::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

Progress Runner::progress() const {
    const std::lock_guard lock(mutex_);
    return playback_.progress();
}

void Runner::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        Playback::Step step = playback_.poll(now_ms());
        switch (step.kind) {
            case Playback::Step::Kind::deliver:
                // Orders given meanwhile wait for this epoch, not for the
                // pipeline behind it.
                lock.unlock();
                on_epoch_(step.epoch);
                lock.lock();
                break;
            case Playback::Step::Kind::wait:
                wake_.wait_until(lock, at_ms(step.until_ms));
                break;
            case Playback::Step::Kind::paused:
                wake_.wait(lock);
                break;
            case Playback::Step::Kind::end:
                lock.unlock();
                on_end_();
                return;
        }
    }
}

}  // namespace replay
