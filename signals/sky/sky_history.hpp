#pragma once
// What the sky view says at one moment, in the figures a user compares
// (satellites in view and used per system, DOPs, mean C/N0), and what it said
// over the last minutes: the mean C/N0 and the number used over time, and
// where each satellite has been (its trail across the sky plot). Plain C++;
// times are the caller's clock in seconds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "sky.hpp"

namespace sky {

// Whether a signal says where its satellite is. Receivers send elevation 0
// and azimuth 0 for a satellite they track but cannot place yet (no almanac).
bool placed(const Signal& s);

struct Summary {
    std::array<std::uint16_t, system_count> in_view{};  // satellites, not signals
    std::array<std::uint16_t, system_count> used{};
    Dops dops;
    std::optional<double> mean_cn0_used;        // dB-Hz, each satellite by its strongest signal
    std::optional<double> mean_cn0_strongest4;  // dB-Hz, the four strongest satellites

    std::size_t total_in_view() const;
    std::size_t total_used() const;
};
Summary summarize(const SkyView& view);

// The mean C/N0 of the used satellites and their number, one sample per call
// of add, for the last span_seconds.
class History {
public:
    static constexpr double span_seconds = 600.0;
    // Samples closer than this to the previous one are not kept: a fast
    // caller cannot grow the history past span_seconds / min_step.
    static constexpr double min_step = 0.5;

    struct Sample {
        double time;
        std::optional<double> mean_cn0_used;
        std::uint16_t used;
    };

    void add(double time, const Summary& summary);
    void clear() { samples_.clear(); }
    const std::deque<Sample>& samples() const { return samples_; }

private:
    std::deque<Sample> samples_;
};

// Where each satellite has been in the last span_seconds: a point when it has
// moved a degree or more since its last point, at most one each step seconds.
// A satellite not seen for span_seconds is forgotten; one that jumps (more
// than max_jump degrees at once: the receiver placed it anew) starts afresh.
// A satellite crosses a degree of the sky in about two minutes.
class Trails {
public:
    static constexpr double span_seconds = 600.0;
    static constexpr double step_seconds = 5.0;
    static constexpr std::size_t max_satellites = 256;
    static constexpr double max_jump = 10.0;

    struct Point {
        double time;
        std::int16_t elevation, azimuth;
    };
    using Key = std::pair<System, std::uint16_t>;  // system and number

    // Takes the positions of the satellites among `signal_list` (each satellite
    // once, whatever its number of signals).
    void add(double time, std::span<const Signal> signal_list);
    void clear() { trails_.clear(); }
    // Oldest first; empty for a satellite without a trail.
    const std::deque<Point>& of(System system, std::uint16_t number) const;
    std::size_t satellites() const { return trails_.size(); }

private:
    std::map<Key, std::deque<Point>> trails_;
};

}  // namespace sky
