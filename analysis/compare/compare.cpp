#include "compare.hpp"

#include <GeographicLib/LocalCartesian.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "chart_data.hpp"
#include "log_columns.hpp"
#include "log_format.hpp"

namespace compare {
namespace {

using analysis::Table;
using log_format::name_of;
using Log = log_format::Column;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Epoch {
    std::int64_t millisecond;  // the instant, in milliseconds of the log's clock
    std::size_t row;
};

// Per instant the last row that counts, in time order.
std::vector<Epoch> epochs_of(const Table& table) {
    std::vector<Epoch> epochs;
    const auto time = table.find(name_of(Log::time));
    const analysis::Numbers lat(table, name_of(Log::latitude)), lon(table, name_of(Log::longitude));
    const auto kind = time ? table.columns[*time].kind : analysis::ColumnKind::number;
    if (kind == analysis::ColumnKind::number || !lat.present() || !lon.present()) return epochs;
    const analysis::Column& clock = table.columns[*time];
    const auto quality = analysis::fix_qualities(table);
    epochs.reserve(table.rows);
    for (std::size_t row = 0; row < table.rows; ++row) {
        if (!std::isfinite(lat[row]) || !std::isfinite(lon[row]) || std::abs(lat[row]) > 90.0) continue;
        if (!quality.empty() && quality[row] == nmea::FixQuality::none) continue;
        const auto seconds = kind == analysis::ColumnKind::clock ? std::optional(clock.clocks.seconds(row))
                                                                 : analysis::parse_date_time(clock.texts[row]);
        if (!seconds) continue;
        epochs.push_back({std::llround(*seconds * 1000.0), row});
    }
    // Rows of one instant stay in row order; the last of each is kept.
    std::stable_sort(epochs.begin(), epochs.end(),
                     [](const Epoch& x, const Epoch& y) { return x.millisecond < y.millisecond; });
    std::vector<Epoch> last;
    last.reserve(epochs.size());
    for (std::size_t i = 0; i < epochs.size(); ++i) {
        if (i + 1 == epochs.size() || epochs[i + 1].millisecond != epochs[i].millisecond) last.push_back(epochs[i]);
    }
    return last;
}

}  // namespace

Difference difference_over_shared_epochs(const Table& a, const Table& b) {
    const std::vector<Epoch> from = epochs_of(a), to = epochs_of(b);
    const analysis::Numbers lat_a(a, name_of(Log::latitude)), lon_a(a, name_of(Log::longitude)),
        alt_a(a, name_of(Log::altitude));
    const analysis::Numbers lat_b(b, name_of(Log::latitude)), lon_b(b, name_of(Log::longitude)),
        alt_b(b, name_of(Log::altitude));
    Difference d;
    GeographicLib::LocalCartesian frame;
    for (std::size_t i = 0, j = 0; i < from.size() && j < to.size();) {
        if (from[i].millisecond < to[j].millisecond) {
            ++i;
            continue;
        }
        if (to[j].millisecond < from[i].millisecond) {
            ++j;
            continue;
        }
        const std::size_t ra = from[i].row, rb = to[j].row;
        // Without both altitudes the horizontal is taken on the ellipsoid
        // (both at height 0): a height of tens of metres would change it by
        // a few parts in a million.
        const bool heights = std::isfinite(alt_a[ra]) && std::isfinite(alt_b[rb]);
        frame.Reset(lat_a[ra], lon_a[ra], heights ? alt_a[ra] : 0.0);
        double east = 0.0, north = 0.0, up = 0.0;
        frame.Forward(lat_b[rb], lon_b[rb], heights ? alt_b[rb] : 0.0, east, north, up);
        d.time.push_back(static_cast<double>(from[i].millisecond) / 1000.0);
        d.east.push_back(east);
        d.north.push_back(north);
        d.up.push_back(heights ? up : nan);
        d.horizontal.push_back(std::sqrt(east * east + north * north));
        ++i;
        ++j;
    }
    return d;
}

DifferenceStats summarize(const Difference& d) {
    DifferenceStats s;
    s.epochs = d.horizontal.size();
    if (s.epochs == 0) {
        s.mean_h = s.rms_h = s.max_h = s.p95_h = nan;
        s.mean_v = s.std_v = s.rms_v = s.max_abs_v = nan;
        s.mean_east = s.mean_north = nan;
        return s;
    }
    const auto n = static_cast<double>(s.epochs);
    double sum_h = 0.0, squares_h = 0.0, sum_east = 0.0, sum_north = 0.0;
    for (std::size_t i = 0; i < s.epochs; ++i) {
        sum_h += d.horizontal[i];
        squares_h += d.horizontal[i] * d.horizontal[i];
        sum_east += d.east[i];
        sum_north += d.north[i];
    }
    s.mean_h = sum_h / n;
    s.rms_h = std::sqrt(squares_h / n);
    s.max_h = *std::max_element(d.horizontal.begin(), d.horizontal.end());
    s.mean_east = sum_east / n;
    s.mean_north = sum_north / n;
    std::vector<double> sorted = d.horizontal;
    const auto rank = static_cast<std::size_t>(std::ceil(0.95 * n));
    const auto at = sorted.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(rank, 1) - 1);
    std::nth_element(sorted.begin(), at, sorted.end());
    s.p95_h = *at;

    double sum_v = 0.0, squares_v = 0.0, largest_v = 0.0;
    std::size_t count_v = 0;
    for (const double up : d.up) {
        if (std::isnan(up)) continue;
        sum_v += up;
        squares_v += up * up;
        largest_v = std::max(largest_v, std::abs(up));
        ++count_v;
    }
    if (count_v == 0) {
        s.mean_v = s.std_v = s.rms_v = s.max_abs_v = nan;
        return s;
    }
    const auto m = static_cast<double>(count_v);
    s.mean_v = sum_v / m;
    double deviations = 0.0;
    for (const double up : d.up) {
        if (!std::isnan(up)) deviations += (up - s.mean_v) * (up - s.mean_v);
    }
    s.std_v = std::sqrt(deviations / m);
    s.rms_v = std::sqrt(squares_v / m);
    s.max_abs_v = largest_v;
    return s;
}

}  // namespace compare
