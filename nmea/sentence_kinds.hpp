#pragma once
// Every sentence kind this program reads, once, as gpsd's nmea_phrase[]: its
// address suffix, the fields a whole sentence of it has, where its UTC time
// and date stand. Whoever asks "which sentences carry a time" (the raw log
// reader, the replay's epoch grouper, the virtual receiver) asks this table;
// the readers keep their own rules on top of it (the fix decoder reads a GGA
// cut short as far as it goes).
//
// And what every reader of received lines shares about a sentence's address
// and its time of day.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nmea {

enum class Type : std::uint8_t { gga, rmc, vtg, gst, zda, gns, gll, gbs, gsa, gsv };

// Where a sentence's date is: RMC's ddmmyy in one field, ZDA's day, month
// and four-digit year in three.
enum class DateForm : std::uint8_t { none, ddmmyy, day_month_year };

struct SentenceKind {
    Type type;
    std::string_view suffix;  // "GGA": the address after its talker
    std::size_t min_fields;   // of a whole sentence, the address included; fewer is one cut short
    std::size_t time_field;   // hhmmss.ss, UTC; 0 for none
    std::size_t date_field;   // the first field of its date; 0 for none
    DateForm date;

    constexpr bool carries_time() const { return time_field != 0; }
};

inline constexpr std::array<SentenceKind, 10> sentence_kinds = {{
    // $GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64
    {Type::gga, "GGA", 15, 1, 0, DateForm::none},
    // $GNRMC,092542.00,A,4846.4008666,N,00854.7249096,E,0.011,,200420,,,R,V*01
    // (date ddmmyy in field 9; NMEA 2.0 ends after field 11)
    {Type::rmc, "RMC", 12, 1, 9, DateForm::ddmmyy},
    // $GNVTG,,T,,M,0.013,N,0.025,K,D*3D
    {Type::vtg, "VTG", 9, 0, 0, DateForm::none},
    // $GPGST,024603.00,3.2,6.6,4.7,-47.3,5.8,5.6,22.0*58
    {Type::gst, "GST", 9, 1, 0, DateForm::none},
    // $GPZDA,000427.00,22,08,1999,,*67 (day, month and year in fields 2 to 4)
    {Type::zda, "ZDA", 7, 1, 2, DateForm::day_month_year},
    // $GNGNS,181604.00,,,,,NN,00,99.99,,,,*59
    {Type::gns, "GNS", 13, 1, 0, DateForm::none},
    // $GNGLL,4552.65403,S,17030.00668,E,003956.00,A,A*6C (time in field 5)
    {Type::gll, "GLL", 7, 5, 0, DateForm::none},
    // $GNGBS,003956.00,2.3,3.5,4.0,,,,,,*55
    {Type::gbs, "GBS", 9, 1, 0, DateForm::none},
    // $GNGSA,A,3,13,16,21,15,10,29,27,20,,,,,1.05,0.64,0.83,1*03
    {Type::gsa, "GSA", 18, 0, 0, DateForm::none},
    // $GPGSV,3,1,12,05,06,110,19,10,24,284,34,13,37,124,29,15,63,083,11,1*60
    {Type::gsv, "GSV", 4, 0, 0, DateForm::none},
}};
static_assert(
    [] {
        for (std::size_t i = 0; i < sentence_kinds.size(); ++i) {
            if (static_cast<std::size_t>(sentence_kinds[i].type) != i) return false;
        }
        return true;
    }(),
    "sentence_kinds is in the order of Type");

// The kind of an address's suffix ("GGA"), or none.
constexpr const SentenceKind* kind_of(std::string_view suffix) {
    for (const SentenceKind& kind : sentence_kinds) {
        if (kind.suffix == suffix) return &kind;
    }
    return nullptr;
}

constexpr const SentenceKind& kind_of(Type type) {
    return sentence_kinds[static_cast<std::size_t>(type)];
}

// An address without its start character: "GPGGA", "PUBX", "AIVDM", an odd
// "GYOACC": 3 to 8 capitals or digits. Receivers send 5 or 6; a longer run
// of capitals after a '$' is text or binary, not an address.
constexpr bool is_address(std::string_view address) {
    if (address.size() < 3 || address.size() > 8) return false;
    for (const char c : address) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// The time of day of a time field: six digits hhmmss, then optionally '.' and
// up to nine digits of the second, kept as the receiver wrote them. Second 60
// is a leap second (23:59:60 UTC, as on 2016-12-31), which receivers send:
// it reads as the day's 86,400th second.
struct TimeOfDay {
    std::int64_t ns = 0;        // since midnight, whole nanoseconds ("151110.5" and "151110.50" are one time)
    std::string_view fraction;  // ".10", or empty
};
std::optional<TimeOfDay> read_time_of_day(std::string_view field);

}  // namespace nmea
