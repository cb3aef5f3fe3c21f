#include "precision.hpp"

#include <GeographicLib/LocalCartesian.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <limits>
#include <span>
#include <thread>

#include "chart_data.hpp"
#include "number.hpp"

namespace precision {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Every quality, best first; the enumerators count from 0 in this order.
constexpr Quality all_qualities[] = {Quality::rtk_fixed, Quality::rtk_float, Quality::dgps,
                                     Quality::gps,       Quality::other,     Quality::none};

// An "RTK_Status" cell the CSV reader typed as a number (a column of plain
// codes): the code as the receiver sent it, then read as the decoder reads it.
Quality quality_of(double code) {
    if (std::isnan(code)) return nmea::fix_quality("");
    if (code != std::floor(code) || std::abs(code) >= 1e9) return Quality::other;
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<long long>(code)).ptr;
    return nmea::fix_quality(std::string_view(text, static_cast<std::size_t>(end - text)));
}

// The value of a number column at a row; NaN when the column is absent or text.
class Numbers {
public:
    Numbers(const analysis::Table& table, std::string_view name) {
        if (const auto index = table.find(name); index && table.columns[*index].kind == analysis::ColumnKind::number) {
            values_ = &table.columns[*index].numbers;
        }
    }
    bool present() const { return values_ != nullptr; }
    double operator[](std::size_t row) const { return values_ != nullptr ? (*values_)[row] : nan; }

private:
    const std::vector<double>* values_ = nullptr;
};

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

double mean_of(const Numbers& column, std::span<const std::size_t> rows) {
    double sum = 0.0;
    std::size_t n = 0;
    for (const std::size_t row : rows) {
        if (std::isfinite(column[row])) {
            sum += column[row];
            ++n;
        }
    }
    return n == 0 ? nan : sum / static_cast<double>(n);
}

struct Columns {
    Numbers lat_err, lon_err, alt_err;
};

Spread spread_of(const Report& report, const Columns& columns, std::span<const std::size_t> rows,
                 std::size_t positioned) {
    Spread s;
    s.rows = rows.size();
    s.share = positioned == 0 ? 0.0 : static_cast<double>(rows.size()) / static_cast<double>(positioned);
    std::vector<double> horizontal, vertical;
    horizontal.reserve(rows.size());
    vertical.reserve(rows.size());
    for (const std::size_t row : rows) {
        const double e = report.east[row], n = report.north[row];
        horizontal.push_back(std::sqrt(e * e + n * n));
        if (std::isfinite(report.up[row])) vertical.push_back(std::abs(report.up[row]));
    }
    s.east = axis_spread(report.east, rows);
    s.north = axis_spread(report.north, rows);
    s.up = axis_spread(report.up, rows);
    s.max_horizontal = horizontal.empty() ? nan : *std::max_element(horizontal.begin(), horizontal.end());
    NearestRank horizontal_rank(horizontal);
    s.cep50 = horizontal_rank(0.50);
    s.cep95 = horizontal_rank(0.95);
    s.vertical95 = NearestRank(vertical)(0.95);
    s.drms2 = 2.0 * std::hypot(s.east.rms, s.north.rms);
    s.reported_lat = mean_of(columns.lat_err, rows);
    s.reported_lon = mean_of(columns.lon_err, rows);
    s.reported_alt = mean_of(columns.alt_err, rows);
    return s;
}

// The recorder's clock at every row, or nothing (with the reason in notes).
std::optional<std::vector<double>> clock_times(const analysis::Table& table, std::vector<std::string>& notes) {
    const auto index = table.find("Time");
    if (!index) {
        notes.push_back("no Time column: no duration, time to RTK Fixed or gaps");
        return std::nullopt;
    }
    const auto& column = table.columns[*index];
    std::vector<double> times(table.rows, nan);
    for (std::size_t row = 0; row < table.rows && column.kind == analysis::ColumnKind::text; ++row) {
        if (column.texts[row].empty()) continue;
        const auto t = analysis::parse_date_time(column.texts[row]);
        if (!t) break;
        times[row] = *t;
    }
    if (column.kind != analysis::ColumnKind::text ||
        std::none_of(times.begin(), times.end(), [](double t) { return std::isfinite(t); })) {
        notes.push_back("the Time column does not hold the recorder's clock: no duration, time to RTK Fixed or gaps");
        return std::nullopt;
    }
    return times;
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

// Calls step(row, next) for each row with a clock reading and the next such
// row (times.size() after the last).
template <class Step>
void for_each_clock_step(const std::vector<double>& times, Step step) {
    std::size_t row = 0;
    while (row < times.size() && !std::isfinite(times[row])) ++row;
    while (row < times.size()) {
        std::size_t next = row + 1;
        while (next < times.size() && !std::isfinite(times[next])) ++next;
        step(row, next);
        row = next;
    }
}

Timing timing_of(const std::vector<double>& times, const std::vector<Quality>& quality, bool has_quality) {
    Timing timing;
    // Rows taken at every line share a second: the step of the clock is the
    // median of the steps that move it.
    std::vector<double> moving;
    std::size_t first = times.size(), last = 0;
    for_each_clock_step(times, [&](std::size_t row, std::size_t next) {
        first = std::min(first, row);
        last = row;
        if (next < times.size() && times[next] > times[row]) moving.push_back(times[next] - times[row]);
    });
    timing.duration_s = times[last] - times[first];
    const auto middle = moving.begin() + static_cast<std::ptrdiff_t>(moving.size() / 2);
    if (!moving.empty()) std::nth_element(moving.begin(), middle, moving.end());
    timing.median_step_s = moving.empty() ? 0.0 : *middle;
    const double gap = 2 * timing.median_step_s;

    // Each row holds its quality until the next row; across a gap, and after
    // the last row, only for one step, as nobody knows what came between.
    double weights[std::size(all_qualities)] = {};
    double total = 0.0;
    for_each_clock_step(times, [&](std::size_t row, std::size_t next) {
        const double step = next < times.size() ? times[next] - times[row] : timing.median_step_s;
        const bool is_gap = gap > 0 && step > gap;
        if (is_gap) {
            ++timing.gaps;
            timing.longest_gap_s = std::max(timing.longest_gap_s, step);
        }
        const double held = is_gap ? timing.median_step_s : std::max(step, 0.0);
        weights[static_cast<std::size_t>(quality[row])] += held;
        total += held;
    });
    if (has_quality) {
        for (const Quality q : all_qualities) {
            const double w = weights[static_cast<std::size_t>(q)];
            if (w > 0) timing.time_share.emplace_back(q, w / total);
        }
        for (std::size_t row = first; row < times.size(); ++row) {
            if (std::isfinite(times[row]) && quality[row] == Quality::rtk_fixed) {
                timing.to_first_fixed_s = times[row] - times[first];
                break;
            }
        }
    }
    return timing;
}

// Fixed-point text, locale-free; "-" for what is not a number.
std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) return "-";
    std::string out = nmea::fixed(value, decimals);
    // A mean a hair below zero reads "-0.000": it is zero at this precision.
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

std::string metres(double value) {
    return fixed(value, 3);
}

std::string percent(double fraction) {
    return fixed(fraction * 100, 1) + " %";
}

// "1 h 02 min 05 s", "3 min 20 s", "12 s".
std::string duration(double seconds) {
    const auto s = static_cast<long long>(std::llround(seconds));
    char text[64];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s", s / 3600, s / 60 % 60, s % 60);
    } else if (s >= 60) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld s", s);
    }
    return text;
}

void append_spread(std::string& out, const std::string& title, const Spread& s) {
    out += "[" + title + "] " + std::to_string(s.rows) + "행 (" + percent(s.share) + ")\n";
    const auto axis = [&](const char* name, const AxisSpread& a) {
        out += std::string("  ") + name + "  평균 " + metres(a.mean) + "  표준편차 " + metres(a.std_dev) + "  RMS " +
               metres(a.rms) + " m\n";
    };
    axis("동(E)", s.east);
    axis("북(N)", s.north);
    axis("상(U)", s.up);
    out += "  CEP50 " + metres(s.cep50) + "  CEP95 " + metres(s.cep95) + "  2DRMS " + metres(s.drms2) + " m\n";
    out += "  수직95 " + metres(s.vertical95) + "  최대 수평 " + metres(s.max_horizontal) + " m\n";
    // The receiver's own sigmas beside the spread measured: an optimistic
    // receiver reports less than it shows.
    out += "  수신기 추정  위도 " + metres(s.reported_lat) + "  경도 " + metres(s.reported_lon) + "  고도 " +
           metres(s.reported_alt) + " m\n";
    out += "  실측 표준편차  북 " + metres(s.north.std_dev) + "  동 " + metres(s.east.std_dev) + "  상 " +
           metres(s.up.std_dev) + " m\n";
}

}  // namespace

std::string report_text(const Report& report) {
    std::string out = "기준점: " + std::string(report.reference_is_mean ? "평균 위치" : "입력한 기준점") + "  " +
                      fixed(report.reference.lat, 9) + ", " + fixed(report.reference.lon, 9) + ", " +
                      fixed(report.reference.alt, 3) + " m\n";
    if (report.timing) {
        const Timing& t = *report.timing;
        out += "기간: " + duration(t.duration_s) +
               "  /  첫 RTK Fixed까지: " + (t.to_first_fixed_s ? duration(*t.to_first_fixed_s) : std::string("없음")) +
               "  /  공백(" + duration(2 * t.median_step_s) + " 초과): " + std::to_string(t.gaps) + "회" +
               (t.gaps > 0 ? ", 최장 " + duration(t.longest_gap_s) : std::string()) + "\n";
        if (!t.time_share.empty()) {
            out += "시간 비율:";
            for (const auto& [quality, share] : t.time_share)
                out += std::string("  ") + quality_name(quality) + " " + percent(share);
            out += "\n";
        }
    }
    out += "\n";
    append_spread(out, "전체", report.all);
    for (const auto& [quality, spread] : report.by_quality) {
        out += "\n";
        append_spread(out, quality_name(quality), spread);
    }
    if (!report.notes.empty()) {
        out += "\n";
        for (const std::string& note : report.notes) out += "참고: " + note + "\n";
    }
    return out;
}

const char* quality_name(Quality quality) {
    switch (quality) {
        case Quality::rtk_fixed:
            return "RTK Fixed";
        case Quality::rtk_float:
            return "RTK Float";
        case Quality::dgps:
            return "DGPS";
        case Quality::gps:
            return "GPS";
        case Quality::other:
            return "others";
        case Quality::none:
            break;
    }
    return "no fix";
}

Result compute(const analysis::Table& table, const std::optional<Reference>& typed) {
    for (const char* name : {"Latitude", "Longitude"}) {
        const auto index = table.find(name);
        if (!index) return {std::nullopt, std::string("the file has no ") + name + " column"};
        if (table.columns[*index].kind != analysis::ColumnKind::number) {
            return {std::nullopt, std::string("the ") + name + " column holds text, not coordinates"};
        }
    }
    const Numbers lat(table, "Latitude"), lon(table, "Longitude"), alt(table, "Altitude");
    Report report;
    if (!alt.present()) report.notes.push_back("no Altitude column: no vertical figures");

    // Fix quality per row, read as the decoder reads it. A row the receiver
    // marked as no fix ("0"), or taken before its first GGA ("-"), holds no
    // position to judge (the recorder writes 0, 0 or the last one there): it
    // is left out. Without the column every row counts, as "others".
    report.quality.assign(table.rows, Quality::other);
    const auto status = table.find("RTK_Status");
    if (!status) {
        report.notes.push_back("no RTK_Status column: no figures by fix quality and no time to RTK Fixed");
    } else {
        const auto& column = table.columns[*status];
        for (std::size_t row = 0; row < table.rows; ++row) {
            report.quality[row] = column.kind == analysis::ColumnKind::number ? quality_of(column.numbers[row])
                                                                              : nmea::fix_quality(column.texts[row]);
        }
    }

    std::vector<std::size_t> positioned;
    positioned.reserve(table.rows);
    std::size_t left_out = 0;
    for (std::size_t row = 0; row < table.rows; ++row) {
        if (report.quality[row] == Quality::none) {
            ++left_out;
        } else if (std::isfinite(lat[row]) && std::isfinite(lon[row]) && std::abs(lat[row]) <= 90) {
            positioned.push_back(row);
        }
    }
    if (left_out > 0) {
        report.notes.push_back(std::to_string(left_out) + " rows without a fix (RTK_Status 0 or -) left out");
    }
    if (positioned.size() < 2) {
        return {std::nullopt, "fewer than two rows hold a position: a spread needs at least two"};
    }
    // The clock needs only its column and the qualities: it is read beside the rest.
    std::vector<std::string> clock_notes;
    std::optional<std::vector<double>> times;
    std::optional<Timing> timing;
    Beside clock([&] {
        times = clock_times(table, clock_notes);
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

    const Columns errors{Numbers(table, "Lat_Error"), Numbers(table, "Lon_Error"), Numbers(table, "Alt_Error")};
    if (!errors.lat_err.present() || !errors.lon_err.present() || !errors.alt_err.present()) {
        report.notes.push_back("no Lat_Error, Lon_Error or Alt_Error column: the receiver's own estimates are missing");
    }
    // The spread of all rows is worked out beside those of each quality.
    Beside spread_of_all([&] { report.all = spread_of(report, errors, positioned, positioned.size()); });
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
            if (!rows.empty()) report.by_quality.push_back({q, spread_of(report, errors, rows, positioned.size())});
        }
    }
    spread_of_all.wait();

    clock.wait();
    report.notes.insert(report.notes.end(), clock_notes.begin(), clock_notes.end());
    if (times) {
        report.timing = timing;
        report.time = std::move(*times);
    }
    return {std::move(report), {}};
}

}  // namespace precision
