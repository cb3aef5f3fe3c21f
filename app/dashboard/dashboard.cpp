#include "dashboard.hpp"

namespace dashboard {

std::string_view rtk_wording(std::string_view rtk) {
    switch (nmea::fix_quality(rtk)) {
        case nmea::FixQuality::gps:
            return "GPS Fix";
        case nmea::FixQuality::dgps:
            return "DGPS";
        case nmea::FixQuality::rtk_fixed:
            return "RTK Fixed";
        case nmea::FixQuality::rtk_float:
            return "RTK Float";
        case nmea::FixQuality::other:
        case nmea::FixQuality::none:
            break;
    }
    return "No Fix";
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
