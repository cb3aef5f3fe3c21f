#pragma once
// The eight dashboard texts, computed from the fix record without widgets.

#include <array>
#include <string>
#include <string_view>

#include "fix.hpp"
#include "number.hpp"

namespace dashboard {

struct Cell {
    std::string_view title;
    std::string_view key;
    std::string_view unit;  // empty: no unit label
};

// In grid order: cell i goes to row i / 4, column i % 4.
inline constexpr std::array<Cell, 8> cells = {{
    {"Time (KST)", "time", ""},
    {"RTK Status", "rtk", ""},
    {"Latitude", "lat", "deg"},
    {"Longitude", "lon", "deg"},
    {"Altitude", "alt", "m"},
    {"Speed", "speed", "km/h"},
    {"Horiz Error (Avg)", "horiz_err_avg", "m"},
    {"Vert Error (Alt)", "alt_err", "m"},
}};

using Texts = std::array<std::string, cells.size()>;

// The GGA fix-quality field in words; matched as text, so "04" is not "4".
std::string_view rtk_wording(std::string_view rtk);

// The cells' numbers as nmea::fixed writes them.
using nmea::fixed;

Texts format(const nmea::FixRecord& fix);

}  // namespace dashboard
