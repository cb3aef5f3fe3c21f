#include "health.hpp"

#include <GeographicLib/LocalCartesian.hpp>
#include <GeographicLib/Math.hpp>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chars.hpp"
#include "geo.hpp"
#include "number.hpp"
#include "sentence.hpp"
#include "sentence_kinds.hpp"

namespace health {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Far above the altitude limit of any GNSS receiver; a larger value is a
// corrupted field and would swamp the spread.
constexpr double max_altitude_m = 100'000.0;

void count_kind(Record& record, std::string_view kind) {
    for (auto& [name, count] : record.kinds) {
        if (name == kind) {
            ++count;
            return;
        }
    }
    if (record.kinds.size() < max_kinds) record.kinds.emplace_back(std::string(kind), 1);
}

std::string_view number_or_empty(std::string_view field) {
    return nmea::parse_number(field) ? field : std::string_view{};
}

bool has_altitude(const Position& p) {
    return std::abs(p.alt) <= max_altitude_m;  // false for NaN
}

bool is_on_globe(const Position& p) {
    return std::abs(p.lat) <= 90.0 && std::isfinite(p.lon);
}

// $GNGGA,092542.00,4846.4008666,N,00854.7249096,E,4,12,0.47,419.166,M,47.535,M,0.0,0000*66
// Field 6 fix quality (0 = none), 7 satellites in use, 8 HDOP, 9 altitude,
// 13 age of the differential corrections in seconds.
void read_gga(Record& record, std::string_view sentence, double now_seconds) {
    const nmea::Fields f(sentence);
    record.satellites.assign(number_or_empty(f[7]));
    record.hdop.assign(number_or_empty(f[8]));
    record.correction_age.assign(number_or_empty(f[13]));

    const auto quality = nmea::parse_integer(f[6]);
    if (!quality || *quality <= 0) return;
    const auto lat = nmea::read_latitude(f[2], f[3]);
    const auto lon = nmea::read_longitude(f[4], f[5]);
    if (!lat || !lon) return;
    const auto alt = nmea::parse_number(f[9]);
    Position position{now_seconds, *lat, *lon, alt ? *alt : nan};
    if (!has_altitude(position)) position.alt = nan;

    if (record.positions.size() >= max_positions) record.positions.pop_front();
    record.positions.push_back(position);
}

std::uint64_t grown(std::uint64_t before, std::uint64_t now) {
    // A count below the earlier one means the record was started afresh.
    return now >= before ? now - before : now;
}

std::uint64_t count_of(const Record& record, std::string_view kind) {
    for (const auto& [name, count] : record.kinds) {
        if (name == kind) return count;
    }
    return 0;
}

}  // namespace

void observe(Record& record, std::string_view line, double now_seconds) {
    auto& positions = record.positions;
    while (!positions.empty() && positions.front().time < now_seconds - window_seconds) positions.pop_front();

    while (!line.empty() && nmea::is_white_space(line.back())) line.remove_suffix(1);
    if (line.empty()) return;
    ++record.lines;
    if (line.front() != '$' && line.front() != '!') return;

    // A sentence that fails its checksum is counted as a failure and nothing
    // else: a corrupted address would add a kind that does not exist, and
    // corrupted fields would feed the numbers. One without a checksum is read.
    const nmea::Checksum checksum = nmea::check_checksum(line);
    if (checksum == nmea::Checksum::bad) {
        ++record.checksum_failures;
        return;
    }
    const std::string_view body = nmea::before_checksum(line.substr(1));

    const std::string_view address = body.substr(0, body.find(','));
    if (!nmea::is_address(address)) return;
    // Proprietary sentences ("$PUBX", "$PGRMZ") have no talker; the others
    // drop theirs ("$GNGGA" and "$GPGGA" are both GGA).
    const std::string_view kind = address.front() == 'P' ? address : address.substr(2);
    count_kind(record, kind);
    if (kind == "GGA") {
        read_gga(record, body, now_seconds);
        if (checksum == nmea::Checksum::good) record.last_gga.assign(line);
    }
}

std::optional<Spread> spread_of(const std::deque<Position>& positions) {
    // The mean position is the origin of the local east/north/up frame.
    // Longitudes are averaged as offsets from the first, so a cloud across
    // the antimeridian does not average to the far side of the Earth.
    std::size_t count = 0, heights = 0;
    double lat_sum = 0.0, lon_offset_sum = 0.0, alt_sum = 0.0, first_lon = 0.0;
    for (const Position& p : positions) {
        if (!is_on_globe(p)) continue;
        if (count == 0) first_lon = p.lon;
        lat_sum += p.lat;
        lon_offset_sum += GeographicLib::Math::AngDiff(first_lon, p.lon);
        ++count;
        if (has_altitude(p)) {
            alt_sum += p.alt;
            ++heights;
        }
    }
    if (count < 2) return std::nullopt;
    const double n = static_cast<double>(count);
    const double mean_alt = heights == 0 ? 0.0 : alt_sum / static_cast<double>(heights);
    const GeographicLib::LocalCartesian local(
        lat_sum / n, GeographicLib::Math::AngNormalize(first_lon + lon_offset_sum / n), mean_alt);

    // About the mean position the mean offsets are close to zero, so sums of
    // values and squares lose nothing to cancellation.
    double e_sum = 0.0, e_squares = 0.0, n_sum = 0.0, n_squares = 0.0, u_sum = 0.0, u_squares = 0.0;
    for (const Position& p : positions) {
        if (!is_on_globe(p)) continue;
        double east = 0.0, north = 0.0, up = 0.0;
        local.Forward(p.lat, p.lon, has_altitude(p) ? p.alt : mean_alt, east, north, up);
        e_sum += east;
        e_squares += east * east;
        n_sum += north;
        n_squares += north * north;
        if (has_altitude(p)) {
            u_sum += up;
            u_squares += up * up;
        }
    }
    const auto variance = [](double sum, double squares, double k) {
        return std::max(0.0, squares / k - (sum / k) * (sum / k));
    };
    Spread spread{std::sqrt(variance(e_sum, e_squares, n) + variance(n_sum, n_squares, n)), nan};
    if (heights >= 2) spread.vertical = std::sqrt(variance(u_sum, u_squares, static_cast<double>(heights)));
    return spread;
}

std::string describe(const Record& before, const Record& now, double seconds, std::optional<double> mean_cn0_used) {
    // What a user placing an antenna watches comes first: a narrow window
    // cuts the end of the line (the rates) before the rest.
    constexpr std::string_view separator = "  |  ";
    constexpr std::string_view dot = " · ";
    const auto or_dash = [](const std::string& text) { return text.empty() ? std::string("-") : text; };

    std::string text = "위성 " + or_dash(now.satellites);
    text += dot;
    text += "HDOP " + or_dash(now.hdop);
    text += dot;
    text += "보정 경과 " + (now.correction_age.empty() ? std::string("-") : now.correction_age + " s");
    if (mean_cn0_used && std::isfinite(*mean_cn0_used)) {
        text += dot;
        text += "사용 위성 C/N0 " + nmea::fixed(*mean_cn0_used, 1) + " dB-Hz";
    }
    text += separator;

    const auto spread = spread_of(now.positions);
    const auto metres = [](std::optional<double> value) {
        return value && std::isfinite(*value) ? nmea::fixed(*value, 3) + " m" : std::string("-");
    };
    text += "60초 산포 수평 " + metres(spread ? std::optional(spread->horizontal) : std::nullopt);
    text += dot;
    text += "수직 " + metres(spread ? std::optional(spread->vertical) : std::nullopt);
    text += separator;

    text += "체크섬 오류 " + std::to_string(now.checksum_failures);
    text += separator;

    text += seconds > 0.0 ? nmea::fixed(static_cast<double>(grown(before.lines, now.lines)) / seconds, 1)
                          : std::string("0.0");
    text += " 줄/초";
    bool any_kind = false;
    for (const auto& [name, count] : now.kinds) {
        const std::uint64_t arrived = grown(count_of(before, name), count);
        if (arrived == 0) continue;
        text += any_kind ? dot : std::string_view(" (");
        text += name;
        text += ' ';
        text += std::to_string(arrived);
        any_kind = true;
    }
    if (any_kind) text += ')';
    return text;
}

void Meter::observe(std::string_view line, std::int64_t now_ms) {
    const std::lock_guard lock(mutex_);
    health::observe(counting_, line, static_cast<double>(now_ms) / 1000);
}

std::string Meter::describe(std::int64_t now_ms, std::optional<double> mean_cn0_used) {
    Record now;
    {
        const std::lock_guard lock(mutex_);
        health::observe(counting_, {}, static_cast<double>(now_ms) / 1000);
        now = counting_;
    }
    const double seconds = static_cast<double>(now_ms - shown_ms_) / 1000;
    std::string text = health::describe(shown_, now, seconds, mean_cn0_used);
    shown_ = std::move(now);
    shown_ms_ = now_ms;
    return text;
}

std::string Meter::last_gga() const {
    const std::lock_guard lock(mutex_);
    return counting_.last_gga;
}

}  // namespace health
