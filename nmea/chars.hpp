#pragma once
// Character classes and trimming shared by the readers of received lines,
// CSV logs and caster answers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nmea {

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// White space as C's isspace() knows it in the "C" locale: what may stand
// around a number and after a received line.
constexpr bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

constexpr std::string_view trim_white_space(std::string_view s) {
    while (!s.empty() && is_white_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_white_space(s.back())) s.remove_suffix(1);
    return s;
}

// Spaces and tabs only, HTTP's optional white space around a header value
// (and NTRIP's around sourcetable fields): a CR or LF there is part of the
// framing, not padding.
constexpr bool is_space_or_tab(char c) {
    return c == ' ' || c == '\t';
}

constexpr std::string_view trim_spaces_and_tabs(std::string_view s) {
    while (!s.empty() && is_space_or_tab(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space_or_tab(s.back())) s.remove_suffix(1);
    return s;
}

// The length of the valid UTF-8 sequence that starts at s[i], or 0 when the
// bytes there do not form one: overlong forms, surrogates, code points beyond
// U+10FFFF and sequences cut short are invalid. On 0, *invalid is the length
// of the maximal invalid subpart there (at least 1), which a decoder that
// ignores errors drops as one.
inline std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t* invalid) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = byte(i);
    *invalid = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;  // a continuation byte without a lead, C0, C1, F5..FF
    }
    for (std::size_t k = 1; k < length; ++k) {
        const bool fits = i + k < s.size() && (k == 1 ? byte(i + k) >= low && byte(i + k) <= high
                                                      : byte(i + k) >= 0x80 && byte(i + k) <= 0xBF);
        if (!fits) {
            *invalid = k;
            return 0;
        }
    }
    return length;
}

// Offset of the first byte that breaks UTF-8, or none.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

}  // namespace nmea
