#pragma once
// Coordinate conversion and great-circle distance. convert_dm_to_dd and
// calculate_distance never fail: anything that cannot be computed gives 0.0,
// which callers cannot tell from a true 0.0. read_latitude and read_longitude
// say when a coordinate cannot be read.

#include <optional>
#include <string_view>

namespace nmea {

// NMEA degrees-and-minutes ("3730.0000" latitude, "12700.5000" longitude) with
// its hemisphere letter to signed decimal degrees. Only exactly "S" and "W"
// negate. No range check: minutes of 60 or more pass through as computed.
double convert_dm_to_dd(std::string_view val, std::string_view direction);

// The same reading where a failure is told: nothing when the value is empty,
// not a number, negative, cannot be split as above, has minutes of 60 or
// more, lies beyond 90 (latitude) or 180 (longitude) degrees, or when the
// hemisphere is not exactly "N" or "S" ("E" or "W").
std::optional<double> read_latitude(std::string_view value, std::string_view hemisphere);
std::optional<double> read_longitude(std::string_view value, std::string_view hemisphere);

// Haversine distance in metres on a sphere of radius 6371000 m.
double calculate_distance(double lat1, double lon1, double lat2, double lon2);

}  // namespace nmea
