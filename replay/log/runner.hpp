#pragma once
// A replay on a thread of its own: epochs handed on at their due times on
// that thread (as the serial link hands on its lines on the reader thread),
// while the caller pauses, changes the speed, jumps or stops it from any
// other. Plain C++: std::thread, one mutex and a condition variable.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "playback.hpp"

namespace replay {

class Runner {
public:
    // Called on the replay thread, one epoch at a time, in order.
    using EpochHandler = std::function<void(const Epoch& epoch)>;
    // Called on the replay thread once, when the last epoch has been handed on.
    using EndHandler = std::function<void()>;

    Runner(EpochReader reader, EpochHandler on_epoch, EndHandler on_end);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // speed 0 is as fast as possible; a replay started paused hands nothing
    // on until set_paused(false).
    void start(double speed, bool paused);
    void set_speed(double speed);
    void set_paused(bool paused);
    void seek(std::uint64_t offset);
    // Returns once the thread has handed on its last epoch and ended; harmless twice.
    void stop();

    Progress progress() const;

private:
    void run();

    EpochHandler on_epoch_;
    EndHandler on_end_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Playback playback_;
    bool stopping_ = false;  // under mutex_
    std::thread thread_;
};

}  // namespace replay
