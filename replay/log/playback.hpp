#pragma once
// A log played epoch by epoch: what to do now (hand an epoch on, wait until
// a time, wait for a resume, or stop at the end), asked with the caller's
// clock. Pausing, another speed and a jump in the file are orders to it.
// Plain C++ and single-threaded: replay::Runner drives it on a thread.

#include <cstdint>
#include <optional>

#include "epoch_reader.hpp"
#include "pacer.hpp"

namespace replay {

// How far a replay has come, for the window.
struct Progress {
    std::uint64_t position = 0;    // bytes of the file played (or jumped over)
    std::uint64_t size = 0;        // bytes in the file
    std::optional<double> time_s;  // the receiver's UTC time of day of the last epoch played
    std::uint64_t epochs = 0;      // epochs handed on
    std::uint64_t lines = 0;       // lines handed on
    bool paused = false;
    bool ended = false;
};

class Playback {
public:
    Playback(EpochReader reader, double speed, bool paused);

    struct Step {
        enum class Kind { deliver, wait, paused, end } kind;
        Epoch epoch;          // deliver
        double until_ms = 0;  // wait
    };
    Step poll(double now_ms);

    void set_speed(double speed, double now_ms) { pacer_.set_speed(speed, now_ms); }
    void set_paused(bool paused);
    // To a byte of the file, clamped to its size.
    void seek(std::uint64_t offset);

    const Progress& progress() const { return progress_; }

private:
    EpochReader reader_;
    Pacer pacer_;
    std::optional<Epoch> next_;
    Progress progress_;
};

}  // namespace replay
