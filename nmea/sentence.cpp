/*
 * Checks a received sentence against its own checksum by XORing the bytes before the '*' and
 * comparing the sum with the two hex digits after it.
 */
#include "sentence.hpp"

#include "chars.hpp"

namespace nmea {
namespace {

constexpr int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

Checksum check_checksum(std::string_view sentence) {
    if (!sentence.empty() && (sentence.front() == '$' || sentence.front() == '!')) sentence.remove_prefix(1);
    const std::size_t star = sentence.find('*');
    if (star == std::string_view::npos) return Checksum::absent;
    const std::string_view sent = sentence.substr(star + 1);
    if (sent.size() != 2) return Checksum::bad;
    const int high = hex_value(sent[0]), low = hex_value(sent[1]);
    if (high < 0 || low < 0) return Checksum::bad;
    // Digits "47" give 4 * 16 + 7 = 71, which must equal the XOR of the covered bytes.
    return checksum_of(sentence.substr(0, star)) == high * 16 + low ? Checksum::good : Checksum::bad;
}

}  // namespace nmea
