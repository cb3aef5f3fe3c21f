#pragma once
// Coordinate conversion and great-circle distance. Both never fail: anything
// that cannot be computed gives 0.0, which callers cannot tell from a true 0.0.

#include <string_view>

namespace nmea {

// NMEA degrees-and-minutes ("3730.0000" latitude, "12700.5000" longitude) with
// its hemisphere letter to signed decimal degrees. Only exactly "S" and "W"
// negate. No range check: minutes of 60 or more pass through as computed.
double convert_dm_to_dd(std::string_view val, std::string_view direction);

// Haversine distance in metres on a sphere of radius 6371000 m.
double calculate_distance(double lat1, double lon1, double lat2, double lon2);

}  // namespace nmea
