/*
 * Fills the dashboard texts from one fix record by position, so the list in format must keep the
 * order of `cells`.
 */
#include "dashboard.hpp"

namespace dashboard {

std::string_view rtk_wording(std::string_view rtk) {
    return nmea::fix_status(rtk);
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
