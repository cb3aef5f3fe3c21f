#pragma once
// How good a receiver is, from a recorded log: deviations in metres east,
// north and up from a reference point (on the WGS84 ellipsoid), their spread
// for all rows and for each fix quality, how the fix developed over time, and
// the receiver's own error estimate beside the measured spread. Plain C++.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "csv_table.hpp"
#include "fix.hpp"

namespace precision {

// Degrees (south and west negative) and metres above the ellipsoid's datum
// as the receiver reports altitude.
struct Reference {
    double lat = 0.0;
    double lon = 0.0;
    double alt = 0.0;
};

// Mean, standard deviation (about the mean) and root mean square (about the
// reference) of one axis, in metres.
struct AxisSpread {
    double mean = 0.0;
    double std_dev = 0.0;
    double rms = 0.0;
};

// The spread of one group of rows, in metres. Vertical figures are NaN when
// the log has no altitudes; the receiver's estimates are NaN when it has no
// error columns.
struct Spread {
    std::size_t rows = 0;
    double share = 0.0;  // of all rows with a position
    AxisSpread east, north, up;
    double cep50 = 0.0;           // radius holding 50 % of the horizontal deviations (from the data)
    double cep95 = 0.0;           // the same for 95 %
    double drms2 = 0.0;           // twice the horizontal RMS
    double vertical95 = 0.0;      // |up| that 95 % of the rows stay within
    double max_horizontal = 0.0;  // the largest horizontal deviation
    // Means of the receiver's own sigmas (Lat_Error, Lon_Error, Alt_Error).
    double reported_lat = 0.0;
    double reported_lon = 0.0;
    double reported_alt = 0.0;
};

// Fix qualities by the GGA text in "RTK_Status", as the decoder reads it.
using Quality = nmea::FixQuality;
const char* quality_name(Quality quality);  // "RTK Fixed", ..., "others", "no fix"

struct QualitySpread {
    Quality quality;
    Spread spread;
};

struct Timing {
    double duration_s = 0.0;                             // first row to last
    std::optional<double> to_first_fixed_s;              // first row to the first RTK Fixed
    std::vector<std::pair<Quality, double>> time_share;  // each quality present (no fix too), fractions of the time
    double median_step_s = 0.0;
    std::size_t gaps = 0;  // steps longer than twice the median step
    double longest_gap_s = 0.0;
};

struct Report {
    Reference reference;
    bool reference_is_mean = true;  // false: the typed reference
    Spread all;
    std::vector<QualitySpread> by_quality;  // each quality present, best first
    std::optional<Timing> timing;
    // Per table row, NaN where the row has no position (for the charts).
    std::vector<double> east, north, up;
    std::vector<Quality> quality;    // per table row (others when the log has no RTK_Status)
    std::vector<double> time;        // per table row, the clock as parse_date_time reads it; empty without timing
    std::vector<std::string> notes;  // what the log lacks, in words, and what is left out for it
};

// The report, or the sentence that says why there can be none (no
// "Latitude" or "Longitude", too few positions).
struct Result {
    std::optional<Report> report;
    std::string missing;
};

// Against the typed reference when given, otherwise the mean position.
Result compute(const analysis::Table& table, const std::optional<Reference>& typed = std::nullopt);

// The report as the text a user reads and copies: metres to the millimetre,
// shares in per cent, "-" for a figure the log cannot give.
std::string report_text(const Report& report);

}  // namespace precision
