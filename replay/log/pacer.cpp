#include "pacer.hpp"

#include <algorithm>

namespace replay {

double Pacer::step_s(double time_s) const {
    if (!last_time_s_) return 0;
    double step = time_s - *last_time_s_;
    if (step < -half_day_s) step += 2 * half_day_s;  // 23:59:59 to 00:00:00
    return std::clamp(step, 0.0, max_step_s);
}

double Pacer::due_ms(std::optional<double> time_s, double now_ms) const {
    if (!anchored_ || speed_ <= 0) return now_ms;
    if (!time_s) return last_due_ms_;
    return last_due_ms_ + step_s(*time_s) * 1000 / speed_;
}

void Pacer::delivered(std::optional<double> time_s, double due_ms) {
    anchored_ = true;
    last_due_ms_ = due_ms;
    if (!time_s) return;
    if (last_time_s_) {
        double step = *time_s - *last_time_s_;
        if (step < -half_day_s) step += 2 * half_day_s;
        // A sentence a little late (an epoch's GST after the next epoch's
        // RMC) does not set the schedule back; a log that starts again
        // earlier (two logs one after the other) is followed from there.
        if (step < 0 && step > -max_step_s) return;
    }
    last_time_s_ = time_s;
}

void Pacer::set_speed(double speed, double now_ms) {
    speed_ = speed;
    if (anchored_) last_due_ms_ = now_ms;
}

}  // namespace replay
