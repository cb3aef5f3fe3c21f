#pragma once
// One NMEA 0183 sentence taken apart in place: the checksum after its '*' and
// the comma-separated fields before it, as views into the received line.
//
// $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47
// The checksum is the XOR of every byte between the start character ('$', or
// '!' for encapsulated sentences such as AIS) and the '*', sent as two hex
// digits. Receivers send it in upper case; lower case is read as well.

#include <array>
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

    // A byte at a time: fields are a few characters long, too short for a
    // call to a search function to pay off.
    explicit BasicFields(std::string_view sentence) {
        std::size_t begin = 0;
        for (std::size_t i = 0; i < sentence.size(); ++i) {
            if (sentence[i] != ',') continue;
            keep(sentence.substr(begin, i - begin));
            begin = i + 1;
        }
        keep(sentence.substr(begin));
    }

    std::size_t count() const { return count_; }
    bool has(std::size_t i) const { return i < count_; }
    std::string_view operator[](std::size_t i) const {
        return i < max_kept && i < count_ ? kept_[i] : std::string_view{};
    }

private:
    void keep(std::string_view field) {
        if (count_ < max_kept) kept_[count_] = field;
        ++count_;
    }

    std::array<std::string_view, max_kept> kept_;
    std::size_t count_ = 0;
};

// GGA, the longest sentence the fix decoder reads field by field: the address
// and 14 fields.
using Fields = BasicFields<16>;

}  // namespace nmea
