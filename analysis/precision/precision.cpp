#include "precision.hpp"

#include <GeographicLib/LocalCartesian.hpp>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <span>
#include <thread>

#include "log_columns.hpp"
#include "log_format.hpp"
#include "timing.hpp"

namespace precision {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using analysis::Numbers;

// The smallest value that at least `fraction` of the values do not exceed
// (nearest rank): a radius that really holds that share of the points.
// Reorders the values (a partial sort, linear on average). Asked for a
// larger fraction next, it only looks above the last answer, where that one
// left the larger values.
class NearestRank {
public:
    explicit NearestRank(std::vector<double>& values) : values_(values) {}

    double operator()(double fraction) {
        if (values_.empty()) return nan;
        const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values_.size())));
        const auto at =
            values_.begin() + static_cast<std::ptrdiff_t>(std::clamp<std::size_t>(rank, 1, values_.size()) - 1);
        const auto from = at >= sorted_up_to_ ? sorted_up_to_ : values_.begin();
        std::nth_element(from, at, values_.end());
        sorted_up_to_ = at;
        return *at;
    }

private:
    std::vector<double>& values_;
    std::vector<double>::iterator sorted_up_to_ = values_.begin();  // everything before is no larger
};

// Mean and standard deviation about the mean, and RMS about zero, of the
// finite values at the given rows.
AxisSpread axis_spread(const std::vector<double>& values, std::span<const std::size_t> rows) {
    double sum = 0.0, squares = 0.0;
    std::size_t n = 0;
    for (const std::size_t row : rows) {
        const double v = values[row];
        if (!std::isfinite(v)) continue;
        sum += v;
        squares += v * v;
        ++n;
    }
    if (n == 0) return {nan, nan, nan};
    const double mean = sum / static_cast<double>(n);
    double deviations = 0.0;
    for (const std::size_t row : rows) {
        const double v = values[row];
        if (std::isfinite(v)) deviations += (v - mean) * (v - mean);
    }
    return {mean, std::sqrt(deviations / static_cast<double>(n)), std::sqrt(squares / static_cast<double>(n))};
}

// The receiver's sigmas of a group pooled as their root mean square, not
// their mean: a mean of a GPS row's 1.1 m and a Fixed row's 0.009 m says
// nothing of either, while the mean of the variances is the expected squared
// error of a row of the group, as the measured standard deviation is of the
// group. Within one quality, where the sigmas are alike, it differs little
// from their mean.
double rms_of(const Numbers& column, std::span<const std::size_t> rows) {
    double squares = 0.0;
    std::size_t n = 0;
    for (const std::size_t row : rows) {
        if (std::isfinite(column[row])) {
            squares += column[row] * column[row];
            ++n;
        }
    }
    return n == 0 ? nan : std::sqrt(squares / static_cast<double>(n));
}

// CEPs, the largest and the vertical 95 % of the deviations measured from
// the point (east, north, up) in metres from the reference.
FromPoint from_point(const Report& report, std::span<const std::size_t> rows, double east, double north, double up) {
    std::vector<double> horizontal, vertical;
    horizontal.reserve(rows.size());
    vertical.reserve(rows.size());
    for (const std::size_t row : rows) {
        const double e = report.east[row] - east, n = report.north[row] - north;
        horizontal.push_back(
            std::sqrt(e * e + n * n));  // std::hypot guards a range no metre reaches, at twice the cost
        if (std::isfinite(report.up[row])) vertical.push_back(std::abs(report.up[row] - up));
    }
    FromPoint f;
    f.largest = horizontal.empty() ? nan : *std::max_element(horizontal.begin(), horizontal.end());
    NearestRank horizontal_rank(horizontal);
    f.cep50 = horizontal_rank(0.50);
    f.cep95 = horizontal_rank(0.95);
    f.vertical95 = NearestRank(vertical)(0.95);
    return f;
}

struct Columns {
    Numbers lat_err, lon_err, alt_err;
};

Spread spread_of(const Report& report, const Columns& columns, std::span<const std::size_t> rows,
                 std::size_t positioned) {
    Spread s;
    s.rows = rows.size();
    s.share = positioned == 0 ? 0.0 : static_cast<double>(rows.size()) / static_cast<double>(positioned);
    s.east = axis_spread(report.east, rows);
    s.north = axis_spread(report.north, rows);
    s.up = axis_spread(report.up, rows);
    s.drms2 = 2.0 * std::hypot(s.east.std_dev, s.north.std_dev);
    // Without altitudes the vertical figures stay NaN whatever the point.
    const double up_mean = std::isfinite(s.up.mean) ? s.up.mean : 0.0;
    s.about_mean = from_point(report, rows, s.east.mean, s.north.mean, up_mean);
    s.about_reference = from_point(report, rows, 0.0, 0.0, 0.0);
    s.reported_lat = rms_of(columns.lat_err, rows);
    s.reported_lon = rms_of(columns.lon_err, rows);
    s.reported_alt = rms_of(columns.alt_err, rows);
    return s;
}

// Work on a thread beside the caller's; wait() throws again what it threw.
class Beside {
public:
    template <class Work>
    explicit Beside(Work work)
        : thread_([this, work] {
              try {
                  work();
              } catch (...) {
                  failure_ = std::current_exception();
              }
          }) {}

    void wait() {
        thread_.join();
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    std::exception_ptr failure_;
    std::jthread thread_;  // last: it starts once the rest is there, and is joined first
};

}  // namespace

Result compute(const analysis::Table& table, const std::optional<Reference>& typed) {
    using log_format::Column;
    using log_format::name_of;
    for (const Column coordinate : {Column::latitude, Column::longitude}) {
        const std::string_view name = name_of(coordinate);
        const auto index = table.find(name);
        if (!index) return {std::nullopt, NoReport{NoReport::Kind::no_column, std::string(name)}};
        if (table.columns[*index].kind != analysis::ColumnKind::number) {
            return {std::nullopt, NoReport{NoReport::Kind::text_column, std::string(name)}};
        }
    }
    const Numbers lat(table, name_of(Column::latitude)), lon(table, name_of(Column::longitude)),
        alt(table, name_of(Column::altitude));
    Report report;
    if (!alt.present()) report.lacks.push_back(Lack::altitude);

    // Fix quality per row, read as the decoder reads it. A row the receiver
    // marked as no fix ("0"), or taken before its first GGA ("-"), holds no
    // position to judge (the recorder writes 0, 0 or the last one there): it
    // is left out. Without the column every row counts, as "others".
    report.quality.assign(table.rows, Quality::other);
    const auto status = table.find(name_of(Column::rtk_status));
    if (!status) {
        report.lacks.push_back(Lack::fix_quality);
    } else {
        const auto qualities = analysis::fix_qualities(table);
        for (std::size_t row = 0; row < table.rows; ++row) {
            report.quality[row] = qualities[row].value_or(Quality::none);
        }
    }

    if (const Numbers cn0(table, "CN0_Used"); cn0.present()) {
        double sum = 0;
        std::size_t count = 0;
        for (std::size_t row = 0; row < table.rows; ++row) {
            if (!std::isfinite(cn0[row])) continue;
            sum += cn0[row];
            ++count;
        }
        if (count > 0) report.mean_cn0_used = sum / static_cast<double>(count);
    }

    std::vector<std::size_t> positioned;
    positioned.reserve(table.rows);
    for (std::size_t row = 0; row < table.rows; ++row) {
        if (report.quality[row] == Quality::none) {
            ++report.rows_without_fix;
        } else if (std::isfinite(lat[row]) && std::isfinite(lon[row]) && std::abs(lat[row]) <= 90) {
            positioned.push_back(row);
        }
    }
    if (positioned.size() < 2) {
        return {std::nullopt, NoReport{NoReport::Kind::too_few_positions, {}}};
    }
    // The clock needs only its column and the qualities: it is read beside the rest.
    std::vector<Lack> clock_lacks;
    std::optional<std::vector<double>> times;
    std::optional<Timing> timing;
    Beside clock([&] {
        times = clock_times(table, clock_lacks);
        if (times) timing = timing_of(*times, report.quality, status.has_value());
    });

    if (typed) {
        report.reference = *typed;
        report.reference_is_mean = false;
    } else {
        double sum_lat = 0, sum_lon = 0, sum_alt = 0;
        std::size_t with_alt = 0;
        for (const std::size_t row : positioned) {
            sum_lat += lat[row];
            sum_lon += lon[row];
            if (std::isfinite(alt[row])) {
                sum_alt += alt[row];
                ++with_alt;
            }
        }
        const auto n = static_cast<double>(positioned.size());
        report.reference = {sum_lat / n, sum_lon / n, with_alt == 0 ? 0.0 : sum_alt / static_cast<double>(with_alt)};
    }

    // East, north and up on the WGS84 ellipsoid, about the reference.
    const GeographicLib::LocalCartesian local(report.reference.lat, report.reference.lon, report.reference.alt);
    report.east.assign(table.rows, nan);
    report.north.assign(table.rows, nan);
    report.up.assign(table.rows, nan);
    const auto convert = [&](std::span<const std::size_t> rows) {
        for (const std::size_t row : rows) {
            const bool has_alt = std::isfinite(alt[row]);
            double e = 0, n = 0, u = 0;
            local.Forward(lat[row], lon[row], has_alt ? alt[row] : report.reference.alt, e, n, u);
            report.east[row] = e;
            report.north[row] = n;
            report.up[row] = has_alt ? u : nan;
        }
    };
    // About 150 ns a row: a million rows take half the time on two threads.
    const std::span<const std::size_t> all(positioned);
    const std::size_t half = all.size() > 100000 ? all.size() / 2 : 0;
    if (half > 0) {
        Beside second_half([&] { convert(all.subspan(half)); });
        convert(all.first(half));
        second_half.wait();
    } else {
        convert(all);
    }

    const Columns errors{Numbers(table, name_of(Column::lat_error)), Numbers(table, name_of(Column::lon_error)),
                         Numbers(table, name_of(Column::alt_error))};
    if (!errors.lat_err.present() || !errors.lon_err.present() || !errors.alt_err.present()) {
        report.lacks.push_back(Lack::error_estimates);
    }
    // The spread of all rows is worked out beside those of each quality.
    Beside spread_of_all([&] {
        report.all = spread_of(report, errors, positioned, positioned.size());
        report.all.reference_is_own_mean = report.reference_is_mean;
    });
    if (status) {
        // The positioned rows grouped by quality, in row order within each.
        std::size_t starts[std::size(all_qualities) + 1] = {};
        for (const std::size_t row : positioned) ++starts[static_cast<std::size_t>(report.quality[row]) + 1];
        for (std::size_t q = 1; q < std::size(starts); ++q) starts[q] += starts[q - 1];
        std::vector<std::size_t> grouped(positioned.size());
        std::size_t next[std::size(all_qualities)];
        std::copy(starts, starts + std::size(all_qualities), next);
        for (const std::size_t row : positioned) grouped[next[static_cast<std::size_t>(report.quality[row])]++] = row;
        for (const Quality q : all_qualities) {
            const auto i = static_cast<std::size_t>(q);
            const std::span<const std::size_t> rows(grouped.data() + starts[i], starts[i + 1] - starts[i]);
            if (rows.empty()) continue;
            report.by_quality.push_back({q, spread_of(report, errors, rows, positioned.size())});
            // One quality for every row: its mean is the mean of all.
            report.by_quality.back().spread.reference_is_own_mean =
                report.reference_is_mean && rows.size() == positioned.size();
        }
    }
    spread_of_all.wait();

    clock.wait();
    report.lacks.insert(report.lacks.end(), clock_lacks.begin(), clock_lacks.end());
    if (times) {
        report.timing = timing;
        report.time = std::move(*times);
    }
    return {std::move(report), {}};
}

}  // namespace precision
