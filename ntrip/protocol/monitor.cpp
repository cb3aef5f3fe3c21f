/*
 * Counts the bytes passing through and turns them, with the frames found in them, into the status
 * text. add() updates the shared counters and times, and recent_types() and summary() work from
 * those, so all three need now_ms from the same clock.
 */
#include "monitor.hpp"

#include "number.hpp"

namespace ntrip {

void Monitor::add(std::string_view bytes, std::int64_t now_ms) {
    bytes_ += bytes.size();
    frames_.feed(bytes, [&](const Frame& frame) {
        last_frame_ms_ = now_ms;
        // A damaged frame still moves last_frame_ms_, but its type number cannot be relied on, so
        // it is not noted.
        if (frame.crc_ok && frame.message_type != 0) type_seen_ms_[frame.message_type] = now_ms;
    });
}

std::vector<int> Monitor::recent_types(std::int64_t now_ms) const {
    std::vector<int> types;
    for (const auto& [type, seen_ms] : type_seen_ms_) {
        // The map iterates by key, which gives the ascending order.
        if (now_ms - seen_ms <= recent_ms) types.push_back(type);
    }
    return types;
}

std::string Monitor::summary(std::int64_t now_ms) const {
    std::string text = byte_count(bytes_);
    if (last_frame_ms_) {
        text += " · RTCM " + nmea::fixed(static_cast<double>(now_ms - *last_frame_ms_) / 1000.0, 1) + "초 전";
    } else {
        text += " · RTCM 프레임 없음";
    }
    const std::vector<int> types = recent_types(now_ms);
    if (!types.empty()) {
        text += " ·";
        for (const int type : types) {
            text += ' ';
            text += std::to_string(type);
        }
    }
    if (frames_bad() > 0) text += " · CRC 오류 " + std::to_string(frames_bad());
    return text;
}

std::string byte_count(std::uint64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + " B";
    if (bytes < 1'000'000) return nmea::fixed(static_cast<double>(bytes) / 1e3, 1) + " kB";
    return nmea::fixed(static_cast<double>(bytes) / 1e6, 1) + " MB";
}

}  // namespace ntrip
