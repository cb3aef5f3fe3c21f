#include "line_assembler.hpp"

#include <algorithm>
#include <cstdint>

#include "chars.hpp"

namespace serial {
namespace {

// White space as Python's str.isspace() knows it: ASCII blanks, the
// information separators 0x1C..0x1F, and the Unicode spaces.
std::size_t space_at_start(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<std::uint8_t>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return 1;
    static constexpr std::string_view wide[] = {"\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\xA8",
                                                "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (const auto w : wide) {
        if (s.starts_with(w)) return w.size();
    }
    // U+2000..U+200A
    if (s.size() >= 3 && c == 0xE2 && static_cast<std::uint8_t>(s[1]) == 0x80 &&
        static_cast<std::uint8_t>(s[2]) >= 0x80 && static_cast<std::uint8_t>(s[2]) <= 0x8A) {
        return 3;
    }
    return 0;
}

std::size_t space_at_end(std::string_view s) {
    for (std::size_t n = 1; n <= std::min<std::size_t>(3, s.size()); ++n) {
        if (space_at_start(s.substr(s.size() - n)) == n) return n;
    }
    return 0;
}

}  // namespace

std::string_view clean_line(std::string& raw) {
    // Lines are nearly always valid (ASCII): the bytes before the first
    // invalid one stay where they are, found eight at a time.
    const std::size_t first_invalid = nmea::first_invalid_utf8(raw).value_or(raw.size());
    std::size_t out = first_invalid;
    for (std::size_t i = first_invalid; i < raw.size();) {
        std::size_t skip = 1;
        const std::size_t length = nmea::utf8_sequence(raw, i, &skip);
        if (length == 0) {
            i += skip;
            continue;
        }
        for (std::size_t k = 0; k < length; ++k) raw[out++] = raw[i + k];
        i += length;
    }
    raw.resize(out);

    std::string_view line = raw;
    while (const std::size_t n = space_at_start(line)) line.remove_prefix(n);
    while (const std::size_t n = space_at_end(line)) line.remove_suffix(n);
    return line;
}

}  // namespace serial
