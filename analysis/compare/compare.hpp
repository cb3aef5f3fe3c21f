#pragma once
// Two logs of the same place compared epoch by epoch: where B lies from A,
// in metres east, north and up on the WGS84 ellipsoid (GeographicLib's local
// frame at A's position of each epoch). Plain C++.

#include <cstddef>
#include <vector>

#include "csv_table.hpp"

namespace compare {

// One entry per shared epoch, in time order: B relative to A, in metres.
struct Difference {
    std::vector<double> time;  // the epoch, as analysis::parse_date_time reads the clock
    std::vector<double> east, north;
    std::vector<double> up;          // NaN where either row has no altitude
    std::vector<double> horizontal;  // √(east² + north²)
};

// Epochs are rows of A and B whose Time reads as the same instant, to the
// millisecond (the recorder's whole seconds match to the second). A row
// counts only with a clock reading and a finite Latitude and Longitude, and
// not when the receiver marked it as having no fix (RTK_Status "0" or "-":
// its position is the decoder's 0, 0 or a stale one). Where several such rows
// of one log share an instant, the last is taken. No epochs when either log
// lacks a Time, Latitude or Longitude column.
Difference difference_over_shared_epochs(const analysis::Table& a, const analysis::Table& b);

// The differences summed up, in metres. Horizontal: mean, root mean square,
// largest and the 95th percentile (nearest rank: at least 95 % of the epochs
// are no farther). Vertical, over the epochs with an `up`: mean, standard
// deviation about it, root mean square and the largest |up|. The mean offset
// east and north. NaN where there is nothing to sum.
struct DifferenceStats {
    std::size_t epochs = 0;
    double mean_h = 0.0, rms_h = 0.0, max_h = 0.0, p95_h = 0.0;
    double mean_v = 0.0, std_v = 0.0, rms_v = 0.0, max_abs_v = 0.0;
    double mean_east = 0.0, mean_north = 0.0;
};

DifferenceStats summarize(const Difference& difference);

}  // namespace compare
