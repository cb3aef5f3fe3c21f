#include "geo.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "number.hpp"

namespace nmea {

namespace {

struct DegreesMinutes {
    double degrees;
    double minutes;
};

std::optional<DegreesMinutes> split_degrees_minutes(std::string_view val) {
    // The minutes always keep two whole digits before the point, whatever the
    // number of degree digits ("ddmm.mmmm", "dddmm.mmmm"). When the point
    // comes too early for that, the split counts back from the end of the text.
    const auto size = static_cast<std::ptrdiff_t>(val.size());
    std::ptrdiff_t split = 0;
    if (const auto point = val.find('.'); point != std::string_view::npos) {
        split = static_cast<std::ptrdiff_t>(point) - 2;
        if (split < 0) split += size;
    } else {
        split = size > 4 ? 3 : 2;  // "dddmm" longitude or "ddmm" latitude without fraction
    }
    split = std::clamp<std::ptrdiff_t>(split, 0, size);

    const auto degrees = parse_number(val.substr(0, static_cast<std::size_t>(split)));
    const auto minutes = parse_number(val.substr(static_cast<std::size_t>(split)));
    if (!degrees || !minutes) return std::nullopt;
    return DegreesMinutes{*degrees, *minutes};
}

std::optional<double> read_degrees(std::string_view value, std::string_view hemisphere, std::string_view positive,
                                   std::string_view negative, double limit) {
    if (hemisphere != positive && hemisphere != negative) return std::nullopt;
    // The whole text must be one number: "48 46.4" splits into two good parts.
    const auto whole = parse_number(value);
    if (!whole || *whole < 0.0) return std::nullopt;
    const auto parts = split_degrees_minutes(value);
    if (!parts || parts->degrees < 0.0 || !(parts->minutes >= 0.0 && parts->minutes < 60.0)) return std::nullopt;
    const double result = parts->degrees + parts->minutes / 60.0;
    if (!(result <= limit)) return std::nullopt;  // NaN or infinite too
    return hemisphere == negative ? -result : result;
}

}  // namespace

double convert_dm_to_dd(std::string_view val, std::string_view direction) {
    if (val.empty() || direction.empty()) return 0.0;
    const auto parts = split_degrees_minutes(val);
    if (!parts) return 0.0;
    const double result = parts->degrees + parts->minutes / 60.0;
    return direction == "S" || direction == "W" ? -result : result;
}

std::optional<double> read_latitude(std::string_view value, std::string_view hemisphere) {
    return read_degrees(value, hemisphere, "N", "S", 90.0);
}

std::optional<double> read_longitude(std::string_view value, std::string_view hemisphere) {
    return read_degrees(value, hemisphere, "E", "W", 180.0);
}

double calculate_distance(double lat1, double lon1, double lat2, double lon2) {
    constexpr double earth_radius_m = 6371000.0;
    constexpr double to_rad = std::numbers::pi / 180.0;
    const double phi1 = lat1 * to_rad;
    const double phi2 = lat2 * to_rad;
    const double sin_half_dphi = std::sin((lat2 - lat1) * to_rad / 2.0);
    const double sin_half_dlambda = std::sin((lon2 - lon1) * to_rad / 2.0);
    const double a =
        sin_half_dphi * sin_half_dphi + std::cos(phi1) * std::cos(phi2) * sin_half_dlambda * sin_half_dlambda;
    // Nearly antipodal points can round a above 1, and infinite or NaN inputs
    // poison every step; either way there is no real distance.
    const double c = 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
    const double distance = earth_radius_m * c;
    return std::isfinite(distance) ? distance : 0.0;
}

}  // namespace nmea
