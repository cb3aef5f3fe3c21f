#pragma once
// One NMEA 0183 sentence taken apart in place: the checksum after its '*' and
// the comma-separated fields before it, as views into the received line.
//
// $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47
// The checksum is the XOR of every byte between the start character ('$', or
// '!' for encapsulated sentences such as AIS) and the '*', sent as two hex
// digits. Receivers send it in upper case; lower case is read as well.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nmea {

// The sentence before its first '*': what the fields are read from.
constexpr std::string_view before_checksum(std::string_view sentence) {
    return sentence.substr(0, sentence.find('*'));
}

// The XOR of the bytes of `data`, the part of a sentence the checksum covers.
constexpr std::uint8_t checksum_of(std::string_view data) {
    std::uint8_t sum = 0;
    for (const char c : data) sum ^= static_cast<std::uint8_t>(c);
    return sum;
}

enum class Checksum : std::uint8_t {
    absent,  // no '*': the sentence was sent without one (allowed for most kinds)
    good,
    bad,  // anything after the first '*' but two hex digits that match
};

// The checksum of a sentence as received, line end removed. A leading '$' or
// '!' is not covered; the text after the first '*' must be exactly two hex
// digits, so "*47 " or "*4" is bad.
Checksum check_checksum(std::string_view sentence);

// The fields of a sentence with its checksum cut off, field 0 being the
// address ("$GPGGA"). All fields are counted and the first max_kept kept as
// views into the sentence; like gpsd's, a field that is absent (index count()
// or beyond) or beyond max_kept reads as empty, so a sentence cut short reads
// like one with empty trailing fields. A reader for which "field N is
// missing" and "field N is empty" mean different things asks has(N).
// Readers of longer sentences (GSV with its signal ID: 21 fields) keep more.
template <std::size_t MaxKept>
class BasicFields {
public:
    static constexpr std::size_t max_kept = MaxKept;

    // The commas are found eight bytes at a time and taken lowest first: the
    // fields are a few bytes long, and a search call for each, or a branch
    // on each byte that mispredicts at every comma, costs more.
    explicit BasicFields(std::string_view sentence) {
        std::size_t begin = 0, at = 0;
        for (; at + 8 <= sentence.size(); at += 8) {
            for (std::uint64_t commas = comma_bits(sentence.data() + at); commas != 0; commas &= commas - 1) {
                const std::size_t comma = at + static_cast<std::size_t>(std::countr_zero(commas)) / 8;
                keep(sentence.substr(begin, comma - begin));
                begin = comma + 1;
            }
        }
        for (; at < sentence.size(); ++at) {
            if (sentence[at] != ',') continue;
            keep(sentence.substr(begin, at - begin));
            begin = at + 1;
        }
        keep(sentence.substr(begin));
    }

    std::size_t count() const { return count_; }
    bool has(std::size_t i) const { return i < count_; }
    std::string_view operator[](std::size_t i) const {
        return i < max_kept && i < count_ ? std::string_view(kept_[i].data, kept_[i].size) : std::string_view{};
    }

private:
    // Of the eight bytes at `p`, the top bit of each that is a comma, the
    // first byte lowest (the shifts put it there on any byte order; the
    // compilers make them one load).
    static std::uint64_t comma_bits(const char* p) {
        const auto at = [p](int i) { return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
        const std::uint64_t word = at(0) | at(1) | at(2) | at(3) | at(4) | at(5) | at(6) | at(7);
        constexpr std::uint64_t ones = 0x0101010101010101, low7 = 0x7f7f7f7f7f7f7f7f;
        const std::uint64_t x = word ^ (ones * ',');  // a comma's byte becomes 0
        // Adding 0x7f to the low seven bits sets bit 7 of each byte but a
        // zero one (without a carry into the next byte); or-ing x sets it
        // for the bytes whose own bit 7 was set.
        return ~(((x & low7) + low7) | x) & ~low7;
    }

    void keep(std::string_view field) {
        if (count_ < max_kept) kept_[count_] = {field.data(), field.size()};
        ++count_;
    }

    // Unlike a string_view, left unset when made: only the first count_ are
    // read, and a line does not pay for clearing the rest.
    struct Kept {
        const char* data;
        std::size_t size;
    };
    std::array<Kept, max_kept> kept_;
    std::size_t count_ = 0;
};

// GGA, the longest sentence the fix decoder reads field by field: the address
// and 14 fields.
using Fields = BasicFields<16>;

}  // namespace nmea
