#include "timing.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "chart_data.hpp"
#include "log_format.hpp"

namespace precision {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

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

// The median of the steps that move the clock, as the middle one of them all
// in order. A recorder's clock moves by a few distinct steps, which are
// counted; when there are many, all steps are kept and the middle one found.
class StepMedian {
public:
    void add(double step) {
        ++count_;
        if (!all_.empty()) {
            all_.push_back(step);
            return;
        }
        if (last_ < distinct_.size() && distinct_[last_].first == step) {
            ++distinct_[last_].second;
            return;
        }
        for (last_ = 0; last_ < distinct_.size(); ++last_) {
            if (distinct_[last_].first == step) {
                ++distinct_[last_].second;
                return;
            }
        }
        if (distinct_.size() < 64) {
            distinct_.emplace_back(step, 1);
            return;
        }
        for (const auto& [value, times] : distinct_) all_.insert(all_.end(), times, value);
        all_.push_back(step);
        distinct_.clear();
    }

    // 0 without steps.
    double median() {
        if (count_ == 0) return 0.0;
        const std::size_t middle = count_ / 2;
        if (!all_.empty()) {
            std::nth_element(all_.begin(), all_.begin() + static_cast<std::ptrdiff_t>(middle), all_.end());
            return all_[middle];
        }
        std::sort(distinct_.begin(), distinct_.end());
        std::size_t before = 0;
        for (const auto& [value, times] : distinct_) {
            before += times;
            if (middle < before) return value;
        }
        return distinct_.back().first;  // not reached: the counts add up to count_
    }

private:
    std::vector<std::pair<double, std::size_t>> distinct_;  // each step and how often, while few
    std::size_t last_ = 0;                                  // where the last step was found
    std::vector<double> all_;                               // every step, once they are many
    std::size_t count_ = 0;
};

}  // namespace

std::optional<std::vector<double>> clock_times(const analysis::Table& table, std::vector<Lack>& lacks) {
    const auto index = table.find(log_format::name_of(log_format::Column::time));
    if (!index) {
        lacks.push_back(Lack::clock);
        return std::nullopt;
    }
    const auto& column = table.columns[*index];
    std::vector<double> times;
    if (column.kind == analysis::ColumnKind::clock) {
        // Read as instants already: every row has its reading.
        times.reserve(table.rows);
        for (std::size_t row = 0; row < table.rows; ++row) times.push_back(column.clocks.seconds(row));
        if (!times.empty()) return times;
        lacks.push_back(Lack::clock_unreadable);
        return std::nullopt;
    }
    times.assign(table.rows, nan);
    analysis::ClockReader read;
    for (std::size_t row = 0; row < table.rows && column.kind == analysis::ColumnKind::text; ++row) {
        if (column.texts[row].empty()) continue;
        const auto t = read(column.texts[row]);
        if (!t) break;
        times[row] = *t;
    }
    if (column.kind != analysis::ColumnKind::text ||
        std::none_of(times.begin(), times.end(), [](double t) { return std::isfinite(t); })) {
        lacks.push_back(Lack::clock_unreadable);
        return std::nullopt;
    }
    return times;
}

Timing timing_of(const std::vector<double>& times, const std::vector<Quality>& quality, bool has_quality) {
    Timing timing;
    // Rows taken at every line share a second: the step of the clock is the
    // median of the steps that move it.
    StepMedian moving;
    std::size_t first = times.size(), last = 0;
    for_each_clock_step(times, [&](std::size_t row, std::size_t next) {
        first = std::min(first, row);
        last = row;
        if (next < times.size() && times[next] > times[row]) moving.add(times[next] - times[row]);
    });
    timing.duration_s = times[last] - times[first];
    timing.median_step_s = moving.median();
    const double gap = 2 * timing.median_step_s;

    // Each row holds its quality until the next row; across a gap, and after
    // the last row, only for one step, as nobody knows what came between. The
    // time missing in a gap is its step less that one step: rows a second
    // apart with ten minutes between two of them show a step of 10 min 01 s.
    double weights[std::size(all_qualities)] = {};
    double total = 0.0;
    for_each_clock_step(times, [&](std::size_t row, std::size_t next) {
        const double step = next < times.size() ? times[next] - times[row] : timing.median_step_s;
        const bool is_gap = gap > 0 && step > gap;
        if (is_gap) {
            ++timing.gaps;
            timing.longest_gap_s = std::max(timing.longest_gap_s, step - timing.median_step_s);
            timing.gap_after.push_back(row);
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

}  // namespace precision
