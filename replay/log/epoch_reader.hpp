#pragma once
// A raw NMEA log read back as the receiver sent it, one epoch at a time: the
// bytes framed into lines exactly as the live link frames them
// (serial::LineAssembler: binary UBX/RTCM bytes dropped or left to the
// decoder, long runs cut), and the lines grouped by the receiver's UTC time.
// Plain C++; any seekable stream.

#include <cstdint>
#include <deque>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_assembler.hpp"

namespace replay {

// The UTC time of day a sentence carries, in seconds since midnight, where
// nmea::sentence_kinds puts it: field 1 of GGA, RMC, GST, ZDA, GNS and GBS,
// field 5 of GLL, whatever the talker; a leap second reads as 86,400.
// Nothing for other kinds, an empty or unreadable time, or a sentence whose
// checksum does not match (a garbled time would throw the pacing off). Text
// before the '$' (binary left in the line) is passed over.
// $GNGGA,151110.50,4846.4020374,N,00854.7258621,E,4,12,0.59,417.512,M,47.535,M,0.0,0000*6E
std::optional<double> receiver_time(std::string_view line);

// The lines that share one receiver time. A sentence without a time (GSA,
// GSV, VTG) belongs to the epoch in progress; those before the first time
// belong to the first epoch.
struct Epoch {
    std::vector<std::string> lines;  // as the link hands them on: cleaned, line end removed
    std::string bytes;               // the file's bytes the lines were made of, binary included
    std::optional<double> time_s;    // the receiver's UTC time of day; none before the first timed line
    std::uint64_t end_offset = 0;    // where in the file its bytes end
};

class EpochReader {
public:
    // An epoch with more bytes than this (binary and no time for long
    // stretches) is handed on in parts, each with the time of the epoch, so
    // that memory stays bounded and the replay does not stall.
    static constexpr std::size_t max_epoch_bytes = 256 * 1024;

    // `stream` must be seekable; its size is taken once, here.
    explicit EpochReader(std::unique_ptr<std::istream> stream);

    // The next epoch in file order; nothing at the end of the file (a line
    // without a line feed at the very end counts, as the link's silence
    // time-out would make it one).
    std::optional<Epoch> next();

    // Goes on from `offset` (bytes from the start, clamped to the size): the
    // line cut there is passed over, the next whole line starts an epoch.
    void seek(std::uint64_t offset);

    std::uint64_t size() const { return size_; }
    // Bytes consumed so far.
    std::uint64_t offset() const { return offset_; }

private:
    void read_more();
    void take_line(std::string_view line);

    std::unique_ptr<std::istream> stream_;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0;
    serial::LineAssembler assembler_;
    std::string buffer_;
    Epoch pending_;
    std::deque<Epoch> ready_;
    bool skip_cut_line_ = false;
    bool done_ = false;
};

}  // namespace replay
