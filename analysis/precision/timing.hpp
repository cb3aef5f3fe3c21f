#pragma once
// The timing of a recorded log: the clock of every row, and from it the
// duration, the steps and gaps and each fix quality's share of the time.
// Part of the precision report.

#include <optional>
#include <vector>

#include "csv_table.hpp"
#include "precision.hpp"

namespace precision {

// Every quality, best first; the enumerators count from 0 in this order.
inline constexpr Quality all_qualities[] = {Quality::rtk_fixed, Quality::rtk_float, Quality::dgps,
                                            Quality::gps,       Quality::other,     Quality::none};

// The recorder's clock at every row, or nothing (with the reason in lacks).
std::optional<std::vector<double>> clock_times(const analysis::Table& table, std::vector<Lack>& lacks);

// The timing of rows with these clock readings (NaN where a row has none)
// and qualities; has_quality: the log has an RTK_Status column.
Timing timing_of(const std::vector<double>& times, const std::vector<Quality>& quality, bool has_quality);

}  // namespace precision
