#pragma once
// RTCM 3 framing of the correction stream a caster sends. This only watches:
// the caller passes every byte on to the receiver unchanged, whatever the
// reader makes of it, because the receiver does its own framing and may well
// use messages (or other protocols) this reader knows nothing about.
//
// A frame: preamble 0xD3, 6 reserved bits (0), a 10-bit payload length,
// the payload, and a CRC-24Q over everything before it, high byte first.
//
//   D3 00 13 | 3E D7 D3 02 02 98 0E DE EF 34 B4 BD 62 AC 09 41 98 6F 33 | 36 0B 98
//   header     payload: message 1005 (0x3ED), 19 bytes                      CRC

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace ntrip {

inline constexpr std::uint8_t rtcm_preamble = 0xD3;
inline constexpr std::size_t rtcm_max_payload = 1023;
inline constexpr std::size_t rtcm_max_frame = 3 + rtcm_max_payload + 3;

// The Qualcomm CRC-24 of RTCM 3: polynomial 0x1864CFB, initial value 0, no
// reflection, no final XOR. The result is in the low 24 bits.
std::uint32_t crc24q(std::span<const std::uint8_t> bytes);

struct Frame {
    int message_type = 0;    // first 12 bits of the payload; 0 for a payload under 2 bytes
    std::size_t length = 0;  // payload bytes, 0 to 1023
    bool crc_ok = false;
};

class FrameReader {
public:
    using OnFrame = std::function<void(const Frame&)>;

    // Takes the next piece of the stream, cut anywhere. Calls on_frame for
    // every frame completed by it, good or bad, in stream order. After a bad
    // CRC the search for a preamble starts again at the byte after the failed
    // one: the length of a broken frame cannot be trusted, and a good frame
    // may begin inside it.
    void feed(std::string_view bytes, const OnFrame& on_frame);

    std::uint64_t frames_ok() const { return frames_ok_; }
    std::uint64_t frames_bad() const { return frames_bad_; }
    // Bytes held back as the start of an unfinished frame.
    std::size_t buffered() const { return pending_.size(); }

private:
    // The start of an unfinished frame, from its preamble on; always shorter
    // than rtcm_max_frame once feed() returns.
    std::string pending_;
    std::uint64_t frames_ok_ = 0;
    std::uint64_t frames_bad_ = 0;
};

}  // namespace ntrip
