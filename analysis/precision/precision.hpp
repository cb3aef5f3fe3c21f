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
#include "unfilled.hpp"

namespace precision {

// Degrees (south and west negative) and metres above the ellipsoid's datum
// as the receiver reports altitude.
struct Reference {
    double lat = 0.0;
    double lon = 0.0;
    double alt = 0.0;
};

// One axis of the deviations from the reference, in metres.
struct AxisSpread {
    double mean = 0.0;     // where the group's own mean lies from the reference
    double std_dev = 0.0;  // about the group's own mean
    double rms = 0.0;      // about the reference
};

// What the horizontal and vertical deviations measured from one point say,
// in metres, counted from the data.
struct FromPoint {
    double cep50 = 0.0;       // radius holding 50 % of the horizontal deviations
    double cep95 = 0.0;       // the same for 95 %
    double largest = 0.0;     // the largest horizontal deviation
    double vertical95 = 0.0;  // |up| that 95 % of the rows stay within
};

// The spread of one group of rows, in metres. Vertical figures are NaN when
// the log has no altitudes; the receiver's estimates are NaN when it has no
// error columns.
//
// Two questions, two points to measure from. Precision: how tightly the
// group clusters, about its own mean (standard deviations, 2DRMS, the CEPs of
// about_mean). Accuracy: how far it lies from the reference, offset and
// scatter together (the means, RMS, the CEPs of about_reference). A group
// whose mean is off the reference (a typed mark, or one fix quality beside
// the mean of all rows) is precise and inaccurate at once; only where the
// reference is the group's own mean are the two the same.
struct Spread {
    std::size_t rows = 0;
    double share = 0.0;  // of all rows with a position
    AxisSpread east, north, up;
    double drms2 = 0.0;  // 2·√(σE² + σN²), about the group's own mean
    FromPoint about_mean;
    FromPoint about_reference;
    bool reference_is_own_mean = false;  // the reference is this group's mean: both of the above are one
    // The receiver's own sigmas (Lat_Error, Lon_Error, Alt_Error) pooled as
    // their root mean square: the error a row of the group is expected to
    // have, to set beside the standard deviations measured.
    double reported_lat = 0.0;
    double reported_lon = 0.0;
    double reported_alt = 0.0;
};

// Fix qualities by the GGA text in "RTK_Status", as the decoder reads it.
using Quality = nmea::FixQuality;

struct QualitySpread {
    Quality quality;
    Spread spread;
};

struct Timing {
    double duration_s = 0.0;                             // first row to last
    std::optional<double> to_first_fixed_s;              // first row to the first RTK Fixed
    std::vector<std::pair<Quality, double>> time_share;  // each quality present (no fix too), fractions of the time
                                                         // of all rows with a clock reading
    double median_step_s = 0.0;                          // the usual step from one row to the next
    std::size_t gaps = 0;                                // steps longer than twice the median step
    double longest_gap_s = 0.0;          // the time missing in the longest: its step less the median step
    std::vector<std::size_t> gap_after;  // the row before each gap, in row order
};

// What the log lacks, and so what the report leaves out.
enum class Lack {
    altitude,          // no Altitude column: no vertical figures
    fix_quality,       // no RTK_Status column: no figures by quality, no time to RTK Fixed
    error_estimates,   // no Lat_Error, Lon_Error or Alt_Error column
    clock,             // no Time column: no duration, time to RTK Fixed or gaps
    clock_unreadable,  // a Time column that does not hold the recorder's clock
};

struct Report {
    Reference reference;
    bool reference_is_mean = true;  // false: the typed reference
    Spread all;
    std::vector<QualitySpread> by_quality;  // each quality present, best first
    std::optional<Timing> timing;
    // Per table row, NaN where the row has no position (for the charts).
    analysis::UnfilledVector<double> east, north, up;
    std::vector<Quality> quality;      // per table row (others when the log has no RTK_Status)
    std::vector<double> time;          // per table row, the clock as parse_date_time reads it; empty without timing
    std::vector<Lack> lacks;           // in the order found
    std::size_t rows_without_fix = 0;  // RTK_Status 0 or "-": left out of every figure but the times
    // The mean over the rows of a raw log's CN0_Used (the mean C/N0 of the
    // satellites each epoch used, dB-Hz): the figure antennas are compared by.
    std::optional<double> mean_cn0_used;
};

// Why a log gives no report; the window words it.
struct NoReport {
    enum class Kind {
        no_column,          // no Latitude or Longitude column (`column` says which)
        text_column,        // that column holds text, not coordinates
        too_few_positions,  // fewer than two rows hold a position: a spread needs two
    };
    Kind kind = Kind::no_column;
    std::string column;

    bool operator==(const NoReport&) const = default;
};

// The report, or why there can be none.
struct Result {
    std::optional<Report> report;
    std::optional<NoReport> missing;
};

// Against the typed reference when given, otherwise the mean position.
Result compute(const analysis::Table& table, const std::optional<Reference>& typed = std::nullopt);

}  // namespace precision
