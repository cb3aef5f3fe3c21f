#pragma once
// The CSV log as written by the recorder and read back by the analysis: the
// one place where its columns, its clock text and its bytes are defined.
// Plain C++.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace log_format {

// The columns a log can hold, always in this order; a log holds those that
// any of its rows has.
enum class Column : std::uint8_t {
    time,
    altitude,
    latitude,
    longitude,
    speed,
    lat_error,
    lon_error,
    alt_error,
    rtk_status
};

inline constexpr std::array<std::string_view, 9> column_names = {
    "Time", "Altitude", "Latitude", "Longitude", "Speed", "Lat_Error", "Lon_Error", "Alt_Error", "RTK_Status"};

constexpr std::string_view name_of(Column c) {
    return column_names[static_cast<std::size_t>(c)];
}

// The Time column: the PC's local wall clock when the row was taken, by
// this strftime pattern ("2026-12-15 13:05:07"), always this long.
inline constexpr const char* clock_pattern = "%Y-%m-%d %H:%M:%S";
inline constexpr std::size_t clock_length = 19;
// The same pattern as told to a reader of the log.
inline constexpr std::string_view clock_pattern_shown = "YYYY-MM-DD hh:mm:ss";

// A saved log's name: the local time of the save ("20261215_130507.csv").
inline constexpr const char* file_name_pattern = "%Y%m%d_%H%M%S.csv";

// UTF-8 with a byte-order mark (spreadsheets on Windows read it as UTF-8
// only then), CR LF after every line.
inline constexpr std::string_view bom = "\xEF\xBB\xBF";
inline constexpr std::string_view line_end = "\r\n";

// Local date and time of `now` (seconds since the epoch) by a strftime
// pattern, into `out`; returns the length written (0 if it does not fit).
std::size_t format_local_time(double now, const char* pattern, char* out, std::size_t size);

}  // namespace log_format
