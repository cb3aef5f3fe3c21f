#include "line_assembler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> assemble(const std::vector<std::string>& chunks, bool silence_at_end = false) {
    serial::LineAssembler assembler;
    std::vector<std::string> lines;
    const auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    for (const auto& chunk : chunks) assembler.feed(chunk, collect);
    if (silence_at_end) assembler.flush(collect);
    return lines;
}

using Lines = std::vector<std::string>;

TEST(CleanLine, DropsInvalidUtf8AndTrims) {
    const std::pair<std::string, std::string> cases[] = {
        {"$GPGGA,1*00\r\n", "$GPGGA,1*00"},
        {" \t$GPRMC \r", "$GPRMC"},
        {"\x1c\x1f$GP\x0b", "$GP"},                                // separators count as white space
        {"\xC2\xA0$GP\xE3\x80\x80", "$GP"},                        // no-break and ideographic spaces
        {"$GP\xff\xfeGGA", "$GPGGA"},                              // bytes that never start UTF-8
        {"$GP\xE2\x82GGA", "$GPGGA"},                              // truncated sequence: both bytes go
        {"$GP\xED\xA0\x80GGA", "$GPGGA"},                          // encoded surrogate
        {"$GP\xC0\xAFGGA", "$GPGGA"},                              // overlong '/'
        {"\xEC\xA0\x95\xEB\xB0\x80", "\xEC\xA0\x95\xEB\xB0\x80"},  // valid Hangul stays
        {std::string("$GP\0GGA", 7), std::string("$GP\0GGA", 7)},  // NUL is valid text
        {"\xff\xfe\xfd", ""},
        {" \r\n", ""},
    };
    for (const auto& [raw, expected] : cases) {
        std::string buffer = raw;
        EXPECT_EQ(serial::clean_line(buffer), expected) << raw;
    }
}

TEST(LineAssembler, SplitsAtLineFeedsAcrossChunks) {
    EXPECT_EQ(assemble({"$GPGGA,1\r\n$GPRMC,2\r\n"}), (Lines{"$GPGGA,1", "$GPRMC,2"}));
    EXPECT_EQ(assemble({"$GPG", "GA,1\r", "\n$GP", "RMC,2\n"}), (Lines{"$GPGGA,1", "$GPRMC,2"}));
    // Empty and white-space-only lines go nowhere.
    EXPECT_EQ(assemble({"\r\n\r\n  \t\r\n$GPVTG\r\n"}), (Lines{"$GPVTG"}));
    // A partial line waits for its line feed, or for silence.
    EXPECT_EQ(assemble({"$GPGGA,1\r\n$GPRM"}), (Lines{"$GPGGA,1"}));
    EXPECT_EQ(assemble({"$GPGGA,1\r\n$GPRM"}, true), (Lines{"$GPGGA,1", "$GPRM"}));
    EXPECT_EQ(assemble({"  "}, true), Lines{});
}

TEST(LineAssembler, CutsAStreamWithoutLineFeedsAtTheBound) {
    const std::size_t bound = serial::LineAssembler::max_line_bytes;
    const std::string junk(bound * 3 + 10, 'x');
    const Lines lines = assemble({junk.substr(0, 5000), junk.substr(5000), "\n"});
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].size(), bound);
    EXPECT_EQ(lines[3], std::string(10, 'x'));

    // A sentence after binary junk still arrives whole once the junk was cut.
    const Lines resync = assemble({std::string(bound, '\x01') + "$GNGGA,1\r\n"});
    EXPECT_EQ(resync, (Lines{std::string(bound, '\x01'), "$GNGGA,1"}));
}

}  // namespace
