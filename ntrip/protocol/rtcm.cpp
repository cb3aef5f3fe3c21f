#include "rtcm.hpp"

#include <array>

namespace ntrip {
namespace {

constexpr std::uint32_t crc24q_polynomial = 0x1864CFB;

constexpr std::array<std::uint32_t, 256> make_crc24q_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if (crc & 0x1000000) crc ^= crc24q_polynomial;
        }
        table[byte] = crc & 0xFFFFFF;
    }
    return table;
}

constexpr auto crc24q_table = make_crc24q_table();

std::uint8_t byte_at(std::string_view data, std::size_t i) {
    return static_cast<std::uint8_t>(data[i]);
}

}  // namespace

std::uint32_t crc24q(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0;
    for (const std::uint8_t b : bytes) crc = ((crc << 8) & 0xFFFFFF) ^ crc24q_table[((crc >> 16) ^ b) & 0xFF];
    return crc;
}

void FrameReader::feed(std::string_view bytes, const OnFrame& on_frame) {
    // Work on the new bytes in place when nothing is pending; otherwise on
    // the pending start of a frame with the new bytes behind it.
    const bool in_pending = !pending_.empty();
    if (in_pending) pending_.append(bytes);
    const std::string_view data = in_pending ? std::string_view(pending_) : bytes;

    std::size_t pos = 0;
    while (true) {
        pos = data.find(static_cast<char>(rtcm_preamble), pos);
        if (pos == std::string_view::npos) {
            pos = data.size();
            break;
        }
        if (data.size() - pos < 3) break;
        // The reserved bits are 0 in every RTCM 3 frame; checking them turns
        // away most stray 0xD3 bytes at once, instead of after up to a
        // kilobyte of waiting for a CRC that cannot match.
        if ((byte_at(data, pos + 1) & 0xFC) != 0) {
            ++pos;
            continue;
        }
        const std::size_t length = (std::size_t{byte_at(data, pos + 1)} & 0x03) << 8 | byte_at(data, pos + 2);
        const std::size_t frame_size = 3 + length + 3;
        if (data.size() - pos < frame_size) break;

        const auto* frame = reinterpret_cast<const std::uint8_t*>(data.data() + pos);
        const std::uint32_t sent =
            std::uint32_t{frame[3 + length]} << 16 | std::uint32_t{frame[4 + length]} << 8 | frame[5 + length];
        const bool crc_ok = crc24q({frame, 3 + length}) == sent;
        const int message_type = length >= 2 ? (frame[3] << 4) | (frame[4] >> 4) : 0;
        if (crc_ok) {
            ++frames_ok_;
            pos += frame_size;
        } else {
            ++frames_bad_;
            ++pos;
        }
        on_frame(Frame{message_type, length, crc_ok});
    }

    // Everything before pos is done with; what is left starts with a
    // preamble and is shorter than a whole frame.
    if (in_pending) {
        pending_.erase(0, pos);
    } else {
        pending_.assign(data.substr(pos));
    }
}

}  // namespace ntrip
