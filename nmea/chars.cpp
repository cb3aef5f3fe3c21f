#include "chars.hpp"

#include <cstring>

namespace nmea {

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Logs are almost all ASCII: skip it eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        std::size_t invalid = 0;
        const std::size_t length = utf8_sequence(bytes, i, &invalid);
        if (length == 0) return i;
        i += length;
    }
    return std::nullopt;
}

}  // namespace nmea
