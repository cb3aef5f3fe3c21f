#pragma once
// The fix record: everything the dashboard shows and the recorder stores,
// gathered from RMC, VTG, GGA and GST sentences.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nmea {

// Where `speed` last came from. Once a receiver speed (RMC or VTG) has been
// seen, positions never overwrite it again.
enum class SpeedSource : std::uint8_t { none, rmc, vtg, calc };

constexpr std::string_view to_text(SpeedSource source) {
    switch (source) {
        case SpeedSource::rmc:
            return "RMC";
        case SpeedSource::vtg:
            return "VTG";
        case SpeedSource::calc:
            return "Calc";
        case SpeedSource::none:
            break;
    }
    return "-";
}

// Units: degrees (south and west negative), metres, km/h. The two texts stay
// within std::string's small buffer for every sentence a receiver sends, so
// copying a record does not allocate.
struct FixRecord {
    std::string time = "-";  // last usable GGA time at UTC+9 (KST), "HH:MM:SS"
    double lat = 0.0;
    double lon = 0.0;
    double alt = 0.0;
    double speed = 0.0;
    std::string rtk = "-";  // GGA fix-quality field exactly as received
    double lat_err = 0.0;   // GST sigmas, metres
    double lon_err = 0.0;
    double alt_err = 0.0;
    SpeedSource speed_source = SpeedSource::none;

    bool operator==(const FixRecord&) const = default;
};

// What the GGA fix-quality field (`rtk`, as received) says, matched as text:
// "04" or " 4" is not "4".
enum class FixQuality : std::uint8_t { rtk_fixed, rtk_float, dgps, gps, other, none };

constexpr FixQuality fix_quality(std::string_view rtk) {
    if (rtk == "4") return FixQuality::rtk_fixed;
    if (rtk == "5") return FixQuality::rtk_float;
    if (rtk == "2") return FixQuality::dgps;
    if (rtk == "1") return FixQuality::gps;
    // "0" is the receiver's own "no fix"; "-" stands before the first GGA.
    if (rtk == "0" || rtk == "-" || rtk.empty()) return FixQuality::none;
    return FixQuality::other;  // 3 (PPS), 6 (dead reckoning), 7, 8, anything else
}

// The words for a quality, C strings so that Qt and the report take them as
// they are. `name` is what the quality is called where rows are grouped by
// it; other and none have none in English, and a reader words them in its
// own language. `status` is the live view's status word for a receiver in
// that quality: a plain fix says "GPS Fix", and whatever gives no usable fix
// (none, and the other digits such as 6, dead reckoning) says "No Fix".
struct FixQualityWords {
    const char* name;
    const char* status;
};

constexpr FixQualityWords words_of(FixQuality quality) {
    switch (quality) {
        case FixQuality::rtk_fixed:
            return {"RTK Fixed", "RTK Fixed"};
        case FixQuality::rtk_float:
            return {"RTK Float", "RTK Float"};
        case FixQuality::dgps:
            return {"DGPS", "DGPS"};
        case FixQuality::gps:
            return {"GPS", "GPS Fix"};
        case FixQuality::other:
        case FixQuality::none:
            break;
    }
    return {"", "No Fix"};
}

// The live view's status word for the GGA fix-quality field as received.
constexpr std::string_view fix_status(std::string_view rtk) {
    return words_of(fix_quality(rtk)).status;
}

// The last GGA that was decoded to its end; the base of the computed speed.
struct PrevPos {
    double lat = 0.0;
    double lon = 0.0;
    std::int64_t time_s = 0;  // UTC time of day in whole seconds

    bool operator==(const PrevPos&) const = default;
};

}  // namespace nmea
