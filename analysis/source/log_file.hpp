#pragma once
// A log file of any kind the analysis opens, read as a table: what its first
// bytes hold decides how, not its name. NMEA sentences are a receiver's raw
// log (one row per epoch); anything else is a CSV, read exactly as ever.
// Plain C++.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "csv_table.hpp"
#include "raw_log.hpp"

namespace analysis {

struct LogFile {
    Table table{};
    bool raw = false;                      // read from NMEA sentences
    std::vector<raw::Problem> problems{};  // a raw log's, counted as it was read
    bool dated = true;                     // false for a raw log with no date anywhere
    std::size_t lines = 0;                 // a raw log's lines
};

struct LogFileResult {
    std::optional<LogFile> log{};
    std::variant<std::monostate, ReadError, raw::RawReadError> error{};  // why there is no log
    bool cancelled = false;
};

LogFileResult read_log_file(const std::filesystem::path& path, const Progress& progress = {});

}  // namespace analysis
