#include "dashboard.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace dashboard {

std::string_view rtk_wording(std::string_view rtk) {
    if (rtk == "1") return "GPS Fix";
    if (rtk == "2") return "DGPS";
    if (rtk == "4") return "RTK Fixed";
    if (rtk == "5") return "RTK Float";
    return "No Fix";  // 0, 3 (PPS), 6 (dead reckoning), "-" before the first GGA, anything else
}

std::string fixed(double value, int decimals) {
    if (std::isnan(value)) return "nan";  // never "-nan"
    std::array<char, 400> buffer;         // room for 1e308 written out in full
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

Texts format(const nmea::FixRecord& fix) {
    return {
        fix.time,
        std::string(rtk_wording(fix.rtk)),
        fixed(fix.lat, 7),
        fixed(fix.lon, 7),
        fixed(fix.alt, 2),
        fixed(fix.speed, 3),
        fixed((fix.lat_err + fix.lon_err) / 2.0, 3),
        fixed(fix.alt_err, 3),
    };
}

}  // namespace dashboard
