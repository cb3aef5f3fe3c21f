/*
 * Condenses a sky view into the figures of one moment and keeps two rolling records of earlier
 * ones. summarize copies counts, DOPs and means out of a view; History::add stores a thin sample
 * of such a summary, while Trails::add works straight from the signals. Both records are trimmed
 * against the time passed to add, so nothing ages between calls.
 */
#include "sky_history.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace sky {

std::size_t Summary::total_in_view() const {
    return std::accumulate(in_view.begin(), in_view.end(), std::size_t{0});
}

std::size_t Summary::total_used() const {
    return std::accumulate(used.begin(), used.end(), std::size_t{0});
}

bool placed(const Signal& s) {
    // Elevation 0 alone is a valid place on the horizon; only together with azimuth 0 does it
    // count as unplaced.
    return s.elevation && s.azimuth && !(*s.elevation == 0 && *s.azimuth == 0);
}

Summary summarize(const SkyView& view) {
    Summary s;
    for (std::size_t i = 0; i < system_count; ++i) {
        const auto system = static_cast<System>(i);
        s.in_view[i] = static_cast<std::uint16_t>(view.in_view(system));
        s.used[i] = static_cast<std::uint16_t>(view.used(system));
    }
    s.dops = view.dops();
    s.mean_cn0_used = view.mean_cn0_used();
    s.mean_cn0_strongest4 = view.mean_cn0_strongest4();
    return s;
}

void History::add(double time, const Summary& summary) {
    if (!samples_.empty() && time - samples_.back().time < min_step) return;
    // The new sample has age 0, so the trimming loop stops at it at the latest and front() never
    // meets an empty deque.
    samples_.push_back({time, summary.mean_cn0_used, static_cast<std::uint16_t>(summary.total_used())});
    while (time - samples_.front().time > span_seconds) samples_.pop_front();
}

namespace {
// The angle between two directions on the sky, in degrees, near enough for
// deciding whether a satellite has moved: azimuth differences shrink towards
// the zenith.
double moved_degrees(const Trails::Point& a, int elevation, int azimuth) {
    double daz = std::abs(azimuth - a.azimuth);
    // Takes the short way round: from 350 to 10 the difference is 340, which becomes 20. At a
    // middle elevation of 60 the cosine then halves it to 10.
    if (daz > 180.0) daz = 360.0 - daz;
    const double mid = (a.elevation + elevation) * 0.5 * 3.14159265358979323846 / 180.0;
    const double de = elevation - a.elevation;
    return std::hypot(de, daz * std::cos(mid));
}
}  // namespace

void Trails::add(double time, std::span<const Signal> signal_list) {
    for (const Signal& s : signal_list) {
        if (!placed(s)) continue;
        const Key key{s.system, s.number};
        auto it = trails_.find(key);
        if (it == trails_.end()) {
            // With the map full, new satellites are skipped while known ones still gain points.
            if (trails_.size() >= max_satellites) continue;
            it = trails_.emplace(key, std::deque<Point>{}).first;
        }
        auto& trail = it->second;
        if (!trail.empty() && trail.back().time == time) continue;  // another signal of the same satellite
        if (!trail.empty()) {
            const double moved = moved_degrees(trail.back(), *s.elevation, *s.azimuth);
            // Tested before the step time, so a jump restarts the trail even within step_seconds.
            if (moved > max_jump) {
                trail.clear();
            } else if (time - trail.back().time < step_seconds || moved < 1.0) {
                continue;
            }
        }
        trail.push_back({time, *s.elevation, *s.azimuth});
    }
    for (auto it = trails_.begin(); it != trails_.end();) {
        auto& trail = it->second;
        while (!trail.empty() && time - trail.front().time > span_seconds) trail.pop_front();
        it = trail.empty() ? trails_.erase(it) : std::next(it);
    }
}

const std::deque<Trails::Point>& Trails::of(System system, std::uint16_t number) const {
    // Static, so that the reference returned for an unknown satellite stays valid after the call.
    static const std::deque<Point> none;
    const auto it = trails_.find({system, number});
    return it == trails_.end() ? none : it->second;
}

}  // namespace sky
