#pragma once
// Milliseconds on the steady clock, for intervals and deadlines that must not
// jump when the wall clock is set (silence on the link, reconnection pauses).
// The origin is arbitrary: only differences mean anything.

#include <chrono>
#include <cstdint>

namespace nmea {

inline std::int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace nmea
