#pragma once
// When each epoch of a log is due, from the receiver's own times: an epoch
// whose time is t is handed on (t - t0) / speed after the epoch of time t0
// was, on the caller's clock. Plain C++, no clock of its own: every call is
// given "now", so the schedule can be checked against a made-up clock.

#include <cstdint>
#include <optional>

namespace replay {

class Pacer {
public:
    // A step between two epochs longer than this (the receiver off, a cut
    // in the log) is played as this long: a log of a day with an hour's gap
    // should not hold the window for an hour.
    static constexpr double max_step_s = 10;
    // Half a day: a step back by more is the time of day passing midnight.
    static constexpr double half_day_s = 43200;

    // speed: how many seconds of the log per second; 0 is as fast as possible.
    explicit Pacer(double speed = 1) : speed_(speed) {}

    // When the next epoch, of receiver time `time_s` (none for lines before
    // the first time), is due, in ms on the caller's clock. The first epoch,
    // and the first after restart(), is due at once. Changes nothing.
    double due_ms(std::optional<double> time_s, double now_ms) const;
    // The epoch was handed on at its due time: the next is timed from it.
    void delivered(std::optional<double> time_s, double due_ms);

    // Another speed from now on: the next epoch is timed from now as if the
    // last one had just been handed on.
    void set_speed(double speed, double now_ms);
    double speed() const { return speed_; }
    // After a pause or a jump in the file: the next epoch is due at once.
    void restart() { anchored_ = false; }

private:
    // The receiver seconds from the last epoch to one of `time_s`, as played.
    double step_s(double time_s) const;

    double speed_;
    bool anchored_ = false;
    double last_due_ms_ = 0;
    std::optional<double> last_time_s_;
};

}  // namespace replay
