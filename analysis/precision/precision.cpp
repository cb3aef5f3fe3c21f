#include "precision.hpp"

#include <GeographicLib/LocalCartesian.hpp>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <span>
#include <thread>

#include "log_columns.hpp"
#include "log_format.hpp"
#include "nearest_rank.hpp"
#include "timing.hpp"

namespace precision {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using analysis::Numbers;

// A row's index, in 32 bits: half the memory to walk of a list of ten
// million rows. A table of 2^32 rows would take more than 64 GB.
using Row = std::uint32_t;

struct Columns {
    Numbers lat_err, lon_err, alt_err;
};

// Sums of the finite values of one column, and their squares.
struct Sums {
    double sum = 0.0, squares = 0.0;
    std::size_t n = 0;

    void add(double v) {
        if (!std::isfinite(v)) return;
        sum += v;
        squares += v * v;
        ++n;
    }
    double mean() const { return n == 0 ? nan : sum / static_cast<double>(n); }
    double rms() const { return n == 0 ? nan : std::sqrt(squares / static_cast<double>(n)); }
};

// The mean and standard deviation about the mean, and the RMS about zero, of
// east, north and up at the given rows (their finite values); and the
// receiver's sigmas of the group pooled as their root mean square, not their
// mean: a mean of a GPS row's 1.1 m and a Fixed row's 0.009 m says nothing of
// either, while the mean of the variances is the expected squared error of a
// row of the group, as the measured standard deviation is of the group.
// Within one quality, where the sigmas are alike, it differs little from
// their mean. Two walks over the rows: the sums, then the deviations.
void add_axis_spreads(const Report& report, const Columns& columns, std::span<const Row> rows, Spread& s) {
    const std::vector<double>* axes[] = {&report.east, &report.north, &report.up};
    const Numbers* errors[] = {&columns.lat_err, &columns.lon_err, &columns.alt_err};
    Sums axis[3], error[3];
    for (const std::size_t row : rows) {
        for (int i = 0; i < 3; ++i) axis[i].add((*axes[i])[row]);
        for (int i = 0; i < 3; ++i) error[i].add((*errors[i])[row]);
    }
    double means[3], deviations[3] = {};
    for (int i = 0; i < 3; ++i) means[i] = axis[i].mean();
    for (const std::size_t row : rows) {
        for (int i = 0; i < 3; ++i) {
            const double v = (*axes[i])[row];
            if (std::isfinite(v)) deviations[i] += (v - means[i]) * (v - means[i]);
        }
    }
    AxisSpread* out[] = {&s.east, &s.north, &s.up};
    for (int i = 0; i < 3; ++i) {
        const auto n = static_cast<double>(axis[i].n);
        *out[i] = axis[i].n == 0 ? AxisSpread{nan, nan, nan}
                                 : AxisSpread{means[i], std::sqrt(deviations[i] / n), axis[i].rms()};
    }
    s.reported_lat = error[0].rms();
    s.reported_lon = error[1].rms();
    s.reported_alt = error[2].rms();
}

// A point in metres east, north and up from the reference.
struct Point {
    double east = 0.0, north = 0.0, up = 0.0;
};

// CEPs, the largest and the vertical 95 % of the deviations measured from
// each of two points, in two walks over the rows. The radii are ranked by
// their squares: a square root keeps the order, so the rank's radius is the
// root of the rank's square.
void add_from_points(const Report& report, std::span<const Row> rows, const Point (&points)[2], FromPoint* (&out)[2]) {
    NearestRanks horizontal[2], vertical[2];
    double largest[2] = {nan, nan};
    const auto walk = [&](auto&& take) {
        for (const std::size_t row : rows) {
            const double e = report.east[row], n = report.north[row], u = report.up[row];
            for (int k = 0; k < 2; ++k) {
                const double de = e - points[k].east, dn = n - points[k].north;
                take(k, de * de + dn * dn, std::isfinite(u), std::abs(u - points[k].up));
            }
        }
    };
    walk([&](int k, double square, bool has_up, double up) {
        horizontal[k].count(square);
        if (!(square <= largest[k])) largest[k] = square;  // NaN at first
        if (has_up) vertical[k].count(up);
    });
    constexpr double cep_fractions[] = {0.50, 0.95}, vertical_fraction[] = {0.95};
    for (int k = 0; k < 2; ++k) {
        horizontal[k].ask(cep_fractions);
        vertical[k].ask(vertical_fraction);
    }
    walk([&](int k, double square, bool has_up, double up) {
        horizontal[k].keep(square);
        if (has_up) vertical[k].keep(up);
    });
    for (int k = 0; k < 2; ++k) {
        const std::vector<double> ceps = horizontal[k].answers();
        out[k]->cep50 = std::sqrt(ceps[0]);
        out[k]->cep95 = std::sqrt(ceps[1]);
        out[k]->largest = std::sqrt(largest[k]);
        out[k]->vertical95 = vertical[k].answers()[0];
    }
}

Spread spread_of(const Report& report, const Columns& columns, std::span<const Row> rows, std::size_t positioned) {
    Spread s;
    s.rows = rows.size();
    s.share = positioned == 0 ? 0.0 : static_cast<double>(rows.size()) / static_cast<double>(positioned);
    add_axis_spreads(report, columns, rows, s);
    s.drms2 = 2.0 * std::hypot(s.east.std_dev, s.north.std_dev);
    // Without altitudes the vertical figures stay NaN whatever the point.
    const double up_mean = std::isfinite(s.up.mean) ? s.up.mean : 0.0;
    const Point points[2] = {{s.east.mean, s.north.mean, up_mean}, {0.0, 0.0, 0.0}};
    FromPoint* out[2] = {&s.about_mean, &s.about_reference};
    add_from_points(report, rows, points, out);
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

    // The deviations' columns, NaN where a row has no position, are made
    // beside the walks below: at ten million rows, 240 MB of fresh pages.
    Beside deviations_made([&] {
        report.east.assign(table.rows, nan);
        report.north.assign(table.rows, nan);
        report.up.assign(table.rows, nan);
    });
    std::vector<Row> positioned;
    positioned.reserve(table.rows);
    for (std::size_t row = 0; row < table.rows; ++row) {
        if (report.quality[row] == Quality::none) {
            ++report.rows_without_fix;
        } else if (std::isfinite(lat[row]) && std::isfinite(lon[row]) && std::abs(lat[row]) <= 90) {
            positioned.push_back(static_cast<Row>(row));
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
        for (const Row row : positioned) {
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
    deviations_made.wait();
    const auto convert = [&](std::span<const Row> rows) {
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
    const std::span<const Row> all(positioned);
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
        for (const Row row : positioned) ++starts[static_cast<std::size_t>(report.quality[row]) + 1];
        for (std::size_t q = 1; q < std::size(starts); ++q) starts[q] += starts[q - 1];
        std::vector<Row> grouped(positioned.size());
        std::size_t next[std::size(all_qualities)];
        std::copy(starts, starts + std::size(all_qualities), next);
        for (const Row row : positioned) grouped[next[static_cast<std::size_t>(report.quality[row])]++] = row;
        for (const Quality q : all_qualities) {
            const auto i = static_cast<std::size_t>(q);
            const std::span<const Row> rows(grouped.data() + starts[i], starts[i + 1] - starts[i]);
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
