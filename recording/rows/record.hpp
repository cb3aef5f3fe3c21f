#pragma once
// Record rows: what a recording keeps of the fix record, and which columns
// the recording choices add.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "log_format.hpp"

namespace recording {

// The columns a row can hold, in the log's order.
using log_format::Column;
using log_format::format_local_time;

using ColumnMask = std::uint16_t;

constexpr ColumnMask bit(Column c) {
    return static_cast<ColumnMask>(1u << static_cast<unsigned>(c));
}

// The recording choices as shown beside their check boxes, and the columns
// each adds ("Coordinates" adds both latitude and longitude).
struct Choice {
    std::string_view name;
    ColumnMask columns;
};
inline constexpr std::array<Choice, 8> choices = {{
    {"Time", bit(Column::time)},
    {"Altitude", bit(Column::altitude)},
    {"Coordinates", static_cast<ColumnMask>(bit(Column::latitude) | bit(Column::longitude))},
    {"Speed", bit(Column::speed)},
    {"Error_Lat(m)", bit(Column::lat_error)},
    {"Error_Lon(m)", bit(Column::lon_error)},
    {"Error_Alt(m)", bit(Column::alt_error)},
    {"RTK", bit(Column::rtk_status)},
}};

// Which choices are ticked, one bit per entry of `choices`.
using ChoiceMask = std::uint8_t;
inline constexpr ChoiceMask all_choices = 0xFF;

constexpr ColumnMask columns_of(ChoiceMask ticked) {
    ColumnMask columns = 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (ticked & (1u << i)) columns |= choices[i].columns;
    }
    return columns;
}

// One sample. Compact: a column mask and plain values (about 112 bytes),
// the local time already formatted when the row was taken.
struct Row {
    ColumnMask columns = 0;
    std::array<char, log_format::clock_length> time{};  // by log_format::clock_pattern
    double altitude = 0.0;
    double latitude = 0.0;
    double longitude = 0.0;
    double speed = 0.0;
    double lat_error = 0.0;
    double lon_error = 0.0;
    double alt_error = 0.0;
    std::string rtk_status;  // the GGA fix-quality text as received

    bool has(Column c) const { return (columns & bit(c)) != 0; }
    std::string_view time_text() const { return {time.data(), time.size()}; }
};

// The real values of a row in column order, Altitude to Alt_Error (columns
// 1 to 7; Time and RTK_Status are texts).
inline constexpr std::array<double Row::*, 7> real_values = {
    &Row::altitude, &Row::latitude, &Row::longitude, &Row::speed, &Row::lat_error, &Row::lon_error, &Row::alt_error};

// A deque grows in small blocks: no copy of a million rows while the reader
// thread appends, and no doubling slack.
using RecordList = std::deque<Row>;

}  // namespace recording
