// Feeds arbitrary bytes to the line assembler in chunks of varying size, with
// silences between some of them, and checks what every line handed on must be.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "line_assembler.hpp"

namespace {

void require(bool ok) {
    if (!ok) __builtin_trap();
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<std::uint8_t>(s[i]);
        // The lead byte gives the length: 0xC3 means two bytes. Stray continuation bytes and 0xC0
        // or 0xC1, which could only start overlong forms, give 0 and are refused.
        const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<std::uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

bool blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first input byte picks the chunk size, 1 to 64, so a saved input replays the same way:
    // 130 gives 1 + 2 = 3.
    const std::size_t chunk = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    serial::LineAssembler assembler;
    std::size_t out_bytes = 0;
    const auto check = [&](std::string_view line) {
        // Must come first, as front() and back() below need a non-empty line.
        require(!line.empty());
        require(line.size() <= serial::LineAssembler::max_line_bytes);
        require(valid_utf8(line));
        require(!blank(line.front()) && !blank(line.back()));
        out_bytes += line.size();
    };
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::string_view piece = bytes.substr(at, chunk);
        assembler.feed(piece, check);
        if (static_cast<std::uint8_t>(piece.back()) % 7 == 0) assembler.flush(check);  // the line fell silent
    }
    // Hands on a last line that had no ending; only after this can no partial line be left.
    assembler.flush(check);
    require(!assembler.has_partial_line());
    // Lines may lose bytes but must not gain or repeat them.
    require(out_bytes <= bytes.size());
    return 0;
}
