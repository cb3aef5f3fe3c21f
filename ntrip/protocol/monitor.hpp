#pragma once
// What the status line tells about the corrections passing through: how many
// bytes, when the last RTCM frame came, and which message types came lately.
// Watches only; the bytes themselves go on to the receiver unchanged.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtcm.hpp"

namespace ntrip {

class Monitor {
public:
    static constexpr std::int64_t recent_ms = 10'000;

    // Bytes of the stream as they come, cut anywhere; now_ms on any steady clock.
    void add(std::string_view bytes, std::int64_t now_ms);

    std::uint64_t bytes() const { return bytes_; }
    std::uint64_t frames_ok() const { return frames_.frames_ok(); }
    std::uint64_t frames_bad() const { return frames_.frames_bad(); }
    // When the last frame, good or bad, was completed.
    std::optional<std::int64_t> last_frame_ms() const { return last_frame_ms_; }
    // The types of the good frames of the last ten seconds, ascending.
    std::vector<int> recent_types(std::int64_t now_ms) const;

    // "12.4 kB · RTCM 0.3초 전 · 1005 1077 1087 1097 1127 1230", with
    // " · CRC 오류 N" once a frame has failed its check.
    std::string summary(std::int64_t now_ms) const;

private:
    FrameReader frames_;
    std::uint64_t bytes_ = 0;
    std::optional<std::int64_t> last_frame_ms_;
    // Message types are 12 bits, so this holds at most 4096 entries.
    std::map<int, std::int64_t> type_seen_ms_;
};

// "980 B", "12.4 kB", "3.1 MB" (decimal units).
std::string byte_count(std::uint64_t bytes);

}  // namespace ntrip
