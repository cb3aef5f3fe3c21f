// Feeds arbitrary bytes to the decoder as a stream of lines (so that state
// carried between sentences, such as the previous position, is exercised) and
// to the coordinate conversion, the field splitter and the checksum check,
// checking what must hold for any input.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string_view>

#include "decoder.hpp"
#include "geo.hpp"
#include "sentence.hpp"

namespace {
void require(bool ok) {
    if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    nmea::FixRecord fix;
    std::optional<nmea::PrevPos> prev;
    std::size_t begin = 0;
    while (begin <= input.size()) {
        const std::size_t end = std::min(input.find('\n', begin), input.size());
        nmea::parse_nmea(input.substr(begin, end - begin), fix, prev);
        begin = end + 1;
    }
    require(!fix.time.empty());  // "-" or a time, never blank
    // A computed speed comes from a real distance over a positive time.
    require(fix.speed_source != nmea::SpeedSource::calc || (std::isfinite(fix.speed) && fix.speed >= 0.0));

    // "value,hemisphere" for the conversion; the distance from the result to
    // the last decoded position is always a real number within half the globe.
    const std::size_t comma = input.find(',');
    const std::string_view val = input.substr(0, comma);
    const std::string_view dir = comma == std::string_view::npos ? std::string_view{} : input.substr(comma + 1);
    const double dd = nmea::convert_dm_to_dd(val, dir);
    const double distance = nmea::calculate_distance(dd, dd, fix.lat, fix.lon);
    require(std::isfinite(distance) && distance >= 0.0 && distance <= 6371000.0 * std::numbers::pi + 1.0);
    // The readings that can fail agree with the conversion where they read, on the globe.
    if (const auto lat = nmea::read_latitude(val, dir)) require(*lat == dd && std::abs(*lat) <= 90.0);
    if (const auto lon = nmea::read_longitude(val, dir)) require(*lon == dd && std::abs(*lon) <= 180.0);

    // One field more than there are commas, whatever the bytes.
    const nmea::Fields fields(input);
    require(fields.count() == static_cast<std::size_t>(std::count(input.begin(), input.end(), ',')) + 1);
    const nmea::Checksum checksum = nmea::check_checksum(input);
    require(checksum != nmea::Checksum::absent || input.find('*') == std::string_view::npos);
    return 0;
}
