#include "decoder.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "geo.hpp"
#include "number.hpp"
#include "sentence.hpp"

namespace nmea {
namespace {

constexpr double knots_to_kmh = 1.852;
constexpr int kst_offset_h = 9;
constexpr double min_move_m = 0.05;  // below this a computed move is receiver jitter
constexpr std::int64_t max_speed_dt_s = 2;

// Python-style slice [from, from + n) clamped to the text.
std::string_view slice(std::string_view s, std::size_t from, std::size_t n = std::string_view::npos) {
    return from >= s.size() ? std::string_view{} : s.substr(from, n);
}

// Appends a decimal integer zero-padded to at least two digits.
char* put_two_digits(char* out, std::int64_t value) {
    if (value < 0) *out++ = '-';
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (magnitude < 10) *out++ = '0';
    return std::to_chars(out, out + 20, magnitude).ptr;
}

// $GNRMC,092542.00,A,4846.4008666,N,00854.7249096,E,0.011,,200420,,,R,V*01
void decode_rmc(const Fields& f, FixRecord& fix, std::optional<PrevPos>&) {
    if (f[7].empty()) return;
    if (const auto knots = parse_number(f[7])) {
        fix.speed = *knots * knots_to_kmh;
        fix.speed_source = SpeedSource::rmc;
    }
}

// $GNVTG,,T,,M,0.013,N,0.025,K,D*3D
// Field 7 is km/h, field 5 knots. When field 7 is present but unreadable the
// knots are not tried: a receiver that fills field 7 means it.
void decode_vtg(const Fields& f, FixRecord& fix, std::optional<PrevPos>&) {
    if (f.count() > 7 && !f[7].empty()) {
        if (const auto kmh = parse_number(f[7])) {
            fix.speed = *kmh;
            fix.speed_source = SpeedSource::vtg;
        }
    } else if (!f[5].empty()) {
        if (const auto knots = parse_number(f[5])) {
            fix.speed = *knots * knots_to_kmh;
            fix.speed_source = SpeedSource::vtg;
        }
    }
}

// $GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64
// Stores happen one after another; the first missing or unreadable field ends
// the sentence with what was stored so far.
void decode_gga(const Fields& f, FixRecord& fix, std::optional<PrevPos>& prev_pos) {
    const std::string_view utc = f[1];
    if (utc.empty()) return;  // no fix time: nothing of this sentence is used

    // hhmmss.ss; fractions of a second are dropped before any difference is taken.
    const auto hours = parse_integer(slice(utc, 0, 2));
    const auto minutes = parse_integer(slice(utc, 2, 2));
    const auto seconds = parse_number(slice(utc, 4));
    // A seconds field no clock can hold (inf, 1e300) is a bad time, not a value.
    if (!hours || !minutes || !seconds || !(std::abs(*seconds) < 1e15)) return;
    const auto whole_seconds = static_cast<std::int64_t>(*seconds);
    const std::int64_t t = *hours * 3600 + *minutes * 60 + whole_seconds;

    const std::int64_t kst_hour = ((*hours + kst_offset_h) % 24 + 24) % 24;
    std::array<char, 64> text{};
    char* out = put_two_digits(text.data(), kst_hour);
    *out++ = ':';
    out = put_two_digits(out, *minutes);
    *out++ = ':';
    out = put_two_digits(out, whole_seconds);
    fix.time.assign(text.data(), out);

    if (!f.has(5)) return;
    const double lat = convert_dm_to_dd(f[2], f[3]);
    const double lon = convert_dm_to_dd(f[4], f[5]);
    fix.lat = lat;
    fix.lon = lon;

    if (!f.has(6)) return;
    fix.rtk.assign(f[6]);

    if (!f.has(9)) return;
    if (f[9].empty()) {
        fix.alt = 0.0;
    } else if (const auto alt = parse_number(f[9])) {
        fix.alt = *alt;
    } else {
        return;
    }

    const bool may_compute = fix.speed_source == SpeedSource::none || fix.speed_source == SpeedSource::calc;
    if (prev_pos && may_compute) {
        const std::int64_t dt = t - prev_pos->time_s;
        // Whole seconds, so only dt == 1 passes; 0 (same second), negative
        // (UTC midnight) and long gaps leave the speed alone.
        if (dt > 0 && dt < max_speed_dt_s) {
            const double distance = calculate_distance(prev_pos->lat, prev_pos->lon, lat, lon);
            fix.speed = distance > min_move_m ? distance / static_cast<double>(dt) * 3.6 : 0.0;
            fix.speed_source = SpeedSource::calc;
        }
    }
    prev_pos = PrevPos{lat, lon, t};
}

// $GPGST,024603.00,3.2,6.6,4.7,-47.3,5.8,5.6,22.0*58
// Fields 6, 7, 8: latitude, longitude and altitude sigma in metres.
void decode_gst(const Fields& f, FixRecord& fix, std::optional<PrevPos>&) {
    double* const targets[] = {&fix.lat_err, &fix.lon_err, &fix.alt_err};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string_view field = f[6 + i];
        if (field.empty()) continue;
        const auto value = parse_number(field);
        if (!value) return;
        *targets[i] = *value;
    }
}

// The sentences used, by address suffix, with the fewest fields (the
// address included) that each needs; shorter ones are ignored. A new kind is
// one line here and its handler above.
struct SentenceKind {
    std::string_view suffix;
    std::size_t min_fields;
    void (*decode)(const Fields&, FixRecord&, std::optional<PrevPos>&);
};
constexpr std::array<SentenceKind, 4> sentence_kinds = {{
    {"RMC", 8, decode_rmc},  // speed over ground, field 7
    {"VTG", 6, decode_vtg},  // km/h in field 7, or knots in field 5
    {"GGA", 2, decode_gga},  // from the time (field 1) on, as far as it goes
    {"GST", 9, decode_gst},  // sigmas in fields 6 to 8
}};

}  // namespace

void parse_nmea(std::string_view line, FixRecord& current_data, std::optional<PrevPos>& prev_pos) {
    // Everything from the first '*' on is the checksum, which is not verified:
    // a receiver's values are used even when a bit of the line was lost.
    line = before_checksum(line);
    if (line.empty()) return;

    // The talker ($GP, $GN, $GL, $GA, $BD, ...) plays no part; the first
    // suffix that matches decides. Sentences of other kinds (GSV, GSA, ...)
    // are never split.
    const std::string_view address = line.substr(0, line.find(','));
    for (const SentenceKind& kind : sentence_kinds) {
        if (!address.ends_with(kind.suffix)) continue;
        const Fields fields(line);
        if (fields.count() >= kind.min_fields) kind.decode(fields, current_data, prev_pos);
        return;
    }
}

}  // namespace nmea
