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
#include "parts.hpp"
#include "timing.hpp"
#include "unfilled.hpp"

namespace precision {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using analysis::Numbers;

// A row's index, in 32 bits: half the memory to walk of a list of ten
// million rows. A table of 2^32 rows would take more than 64 GB.
using Row = std::uint32_t;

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
    void add(const Sums& other) {
        sum += other.sum;
        squares += other.squares;
        n += other.n;
    }
    double mean() const { return n == 0 ? nan : sum / static_cast<double>(n); }
    double rms() const { return n == 0 ? nan : std::sqrt(squares / static_cast<double>(n)); }
};

// The sums of a group of rows: east, north and up, and the receiver's
// sigmas of latitude, longitude and altitude.
struct GroupSums {
    Sums axis[3], error[3];

    void add(const GroupSums& other) {
        for (int i = 0; i < 3; ++i) {
            axis[i].add(other.axis[i]);
            error[i].add(other.error[i]);
        }
    }
};

// A point in metres east, north and up from the reference.
struct Point {
    double east = 0.0, north = 0.0, up = 0.0;
};

// The spread of east, north and up at the given rows (their finite values)
// from their sums (`sums`, taken as the rows were converted): the means, the
// RMS about zero, and the receiver's sigmas of the group pooled as their root
// mean square, not their mean: a mean of a GPS row's 1.1 m and a Fixed row's
// 0.009 m says nothing of either, while the mean of the variances is the
// expected squared error of a row of the group, as the measured standard
// deviation is of the group. Within one quality, where the sigmas are alike,
// it differs little from their mean. Then two walks over the rows:
//  1. the deviations about the means, and the distances from the mean and
//     from the reference counted for their ranks;
//  2. the distances in the buckets of the ranks asked, kept.
// The radii are ranked by their squares: a square root keeps the order, so
// the rank's radius is the root of the rank's square.
Spread spread_of(const Report& report, const GroupSums& sums, std::span<const Row> rows, std::size_t positioned) {
    Spread s;
    s.rows = rows.size();
    s.share = positioned == 0 ? 0.0 : static_cast<double>(rows.size()) / static_cast<double>(positioned);

    const Sums(&axis)[3] = sums.axis;
    const double means[3] = {axis[0].mean(), axis[1].mean(), axis[2].mean()};
    // Without altitudes the vertical figures stay NaN whatever the point.
    const Point points[2] = {{means[0], means[1], std::isfinite(means[2]) ? means[2] : 0.0}, {0.0, 0.0, 0.0}};

    NearestRanks horizontal[2], vertical[2];
    double largest[2] = {nan, nan}, deviations[3] = {};
    for (const std::size_t row : rows) {
        const double position[3] = {report.east[row], report.north[row], report.up[row]};
        for (int i = 0; i < 3; ++i) {
            if (std::isfinite(position[i])) deviations[i] += (position[i] - means[i]) * (position[i] - means[i]);
        }
        for (int k = 0; k < 2; ++k) {
            const double de = position[0] - points[k].east, dn = position[1] - points[k].north;
            const double square = de * de + dn * dn;
            horizontal[k].count(square);
            if (!(square <= largest[k])) largest[k] = square;  // NaN at first
            if (std::isfinite(position[2])) vertical[k].count(std::abs(position[2] - points[k].up));
        }
    }
    constexpr double cep_fractions[] = {0.50, 0.95}, vertical_fraction[] = {0.95};
    for (int k = 0; k < 2; ++k) {
        horizontal[k].ask(cep_fractions);
        vertical[k].ask(vertical_fraction);
    }
    for (const std::size_t row : rows) {
        const double e = report.east[row], n = report.north[row], u = report.up[row];
        for (int k = 0; k < 2; ++k) {
            const double de = e - points[k].east, dn = n - points[k].north;
            horizontal[k].keep(de * de + dn * dn);
            if (std::isfinite(u)) vertical[k].keep(std::abs(u - points[k].up));
        }
    }

    AxisSpread* out[] = {&s.east, &s.north, &s.up};
    for (int i = 0; i < 3; ++i) {
        const auto n = static_cast<double>(axis[i].n);
        *out[i] = axis[i].n == 0 ? AxisSpread{nan, nan, nan}
                                 : AxisSpread{means[i], std::sqrt(deviations[i] / n), axis[i].rms()};
    }
    s.reported_lat = sums.error[0].rms();
    s.reported_lon = sums.error[1].rms();
    s.reported_alt = sums.error[2].rms();
    s.drms2 = 2.0 * std::hypot(s.east.std_dev, s.north.std_dev);
    FromPoint* from[2] = {&s.about_mean, &s.about_reference};
    for (int k = 0; k < 2; ++k) {
        const std::vector<double> ceps = horizontal[k].answers();
        from[k]->cep50 = std::sqrt(ceps[0]);
        from[k]->cep95 = std::sqrt(ceps[1]);
        from[k]->largest = std::sqrt(largest[k]);
        from[k]->vertical95 = vertical[k].answers()[0];
    }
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

// work(first, end, half) over [0, count): in two halves at once, from a
// hundred thousand rows on (a thread's start is then a small part of the
// work), otherwise as one half.
template <class Work>
void in_halves(std::size_t count, Work work) {
    analysis::in_parts(count, count > 100000 ? 2 : 1, [&](std::size_t first, std::size_t end, std::size_t half) {
        work(first, end, static_cast<int>(half));
    });
}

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

    // The rows with a position to judge, and the sums for their mean, found
    // in two halves of the table at once. Each half lists its rows from its
    // own first row on; the second's are then moved down after the first's.
    struct Found {
        std::size_t first = 0, rows = 0, without_fix = 0, with_alt = 0;
        double lat = 0, lon = 0, alt = 0;
    };
    analysis::UnfilledVector<Row> positioned;
    positioned.resize(table.rows);
    Found halves[2];
    in_halves(table.rows, [&](std::size_t first, std::size_t end, int half) {
        Found& found = halves[half];
        found.first = first;
        Row* listed = positioned.data() + first;
        for (std::size_t row = first; row < end; ++row) {
            if (report.quality[row] == Quality::none) {
                ++found.without_fix;
            } else if (std::isfinite(lat[row]) && std::isfinite(lon[row]) && std::abs(lat[row]) <= 90) {
                *listed++ = static_cast<Row>(row);
                found.lat += lat[row];
                found.lon += lon[row];
                if (std::isfinite(alt[row])) {
                    found.alt += alt[row];
                    ++found.with_alt;
                }
            }
        }
        found.rows = static_cast<std::size_t>(listed - (positioned.data() + first));
    });
    // Where every row of the first half is positioned, the second's are in place already.
    if (halves[0].rows < halves[1].first) {
        const auto second_listed = positioned.begin() + static_cast<std::ptrdiff_t>(halves[1].first);
        std::copy(second_listed, second_listed + static_cast<std::ptrdiff_t>(halves[1].rows),
                  positioned.begin() + static_cast<std::ptrdiff_t>(halves[0].rows));
    }
    positioned.resize(halves[0].rows + halves[1].rows);
    report.rows_without_fix = halves[0].without_fix + halves[1].without_fix;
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
        const auto n = static_cast<double>(positioned.size());
        const std::size_t with_alt = halves[0].with_alt + halves[1].with_alt;
        report.reference = {(halves[0].lat + halves[1].lat) / n, (halves[0].lon + halves[1].lon) / n,
                            with_alt == 0 ? 0.0 : (halves[0].alt + halves[1].alt) / static_cast<double>(with_alt)};
    }

    // East, north and up on the WGS84 ellipsoid, about the reference.
    const GeographicLib::LocalCartesian local(report.reference.lat, report.reference.lon, report.reference.alt);
    const Numbers errors[] = {Numbers(table, name_of(Column::lat_error)), Numbers(table, name_of(Column::lon_error)),
                              Numbers(table, name_of(Column::alt_error))};
    if (!errors[0].present() || !errors[1].present() || !errors[2].present()) {
        report.lacks.push_back(Lack::error_estimates);
    }
    // Each row converted, and summed with the rows of its quality. About
    // 150 ns a row: a million rows take half the time on two threads. Each
    // half writes every table row from the one after the positioned row
    // before its first to the last it converts (to the end, for the last
    // half), NaN where a row has no position: the 240 MB of a day's columns
    // are written once, on both threads.
    report.east.resize(table.rows);
    report.north.resize(table.rows);
    report.up.resize(table.rows);
    GroupSums sums_of_half[2][std::size(all_qualities)];
    in_halves(positioned.size(), [&](std::size_t first, std::size_t end, int half) {
        std::size_t unwritten = first == 0 ? 0 : positioned[first - 1] + std::size_t{1};
        const auto no_position_until = [&](std::size_t row) {
            for (; unwritten < row; ++unwritten) {
                report.east[unwritten] = report.north[unwritten] = report.up[unwritten] = nan;
            }
        };
        for (const std::size_t row : std::span<const Row>(positioned).subspan(first, end - first)) {
            no_position_until(row);
            unwritten = row + 1;
            const bool has_alt = std::isfinite(alt[row]);
            double e = 0, n = 0, u = 0;
            local.Forward(lat[row], lon[row], has_alt ? alt[row] : report.reference.alt, e, n, u);
            if (!has_alt) u = nan;
            report.east[row] = e;
            report.north[row] = n;
            report.up[row] = u;
            GroupSums& sums = sums_of_half[half][static_cast<std::size_t>(report.quality[row])];
            sums.axis[0].add(e);
            sums.axis[1].add(n);
            sums.axis[2].add(u);
            for (int i = 0; i < 3; ++i) sums.error[i].add(errors[i][row]);
        }
        if (end == positioned.size()) no_position_until(table.rows);
    });
    GroupSums sums_of_all, sums_of[std::size(all_qualities)];
    for (std::size_t q = 0; q < std::size(all_qualities); ++q) {
        sums_of[q].add(sums_of_half[0][q]);
        sums_of[q].add(sums_of_half[1][q]);
        sums_of_all.add(sums_of[q]);
    }

    // The spread of all rows is worked out beside those of each quality.
    Beside spread_of_all([&] {
        report.all = spread_of(report, sums_of_all, positioned, positioned.size());
        report.all.reference_is_own_mean = report.reference_is_mean;
    });
    if (status) {
        // The positioned rows grouped by quality, in row order within each.
        std::size_t starts[std::size(all_qualities) + 1] = {};
        for (const Row row : positioned) ++starts[static_cast<std::size_t>(report.quality[row]) + 1];
        for (std::size_t q = 1; q < std::size(starts); ++q) starts[q] += starts[q - 1];
        std::vector<Row> grouped;
        grouped.assign(positioned.size(), Row{});
        std::size_t next[std::size(all_qualities)];
        std::copy(starts, starts + std::size(all_qualities), next);
        for (const Row row : positioned) grouped[next[static_cast<std::size_t>(report.quality[row])]++] = row;
        for (const Quality q : all_qualities) {
            const auto i = static_cast<std::size_t>(q);
            const std::span<const Row> rows(grouped.data() + starts[i], starts[i + 1] - starts[i]);
            if (rows.empty()) continue;
            report.by_quality.push_back({q, spread_of(report, sums_of[i], rows, positioned.size())});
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
