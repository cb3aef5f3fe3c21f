// Reading a day of a 1 Hz multi-GNSS receiver's raw log: a u-blox ZED-F9P
// capture (29 epochs of RMC, VTG, GGA, GSA, GSV, GLL, GST, ZDA and GBS, 35
// sentences an epoch) repeated for 86,400 epochs with the times advancing
// second by second and the checksums made anew: about 3 million lines, 173 MB.
//
//   raw_log_bench                      the timing, reading the day from a temporary file
//   raw_log_bench --write-day FILE     only writes the day's file (for bench/raw_log_compare.sh)
//   RAW_LOG_DAY_FILE=FILE raw_log_bench   the timing on that file, written before
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "captures.hpp"
#include "raw_log.hpp"
#include "sentence.hpp"

namespace {

constexpr int day_epochs = 86'400;

std::string two(int value) {
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// The capture's lines grouped by epoch: a new time of day starts one.
std::vector<std::vector<std::string>> epochs_of(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> epochs;
    std::string time;
    for (const std::string& line : lines) {
        const nmea::BasicFields<32> f(nmea::before_checksum(line));
        const std::string_view type = f[0].substr(3);
        const std::string_view t = type == "GLL" ? f[5] : (type == "GSA" || type == "GSV" || type == "VTG") ? "" : f[1];
        if (epochs.empty() || (!t.empty() && t != time)) {
            if (!t.empty()) time = t;
            if (epochs.empty() || !t.empty()) epochs.emplace_back();
        }
        epochs.back().push_back(line);
    }
    return epochs;
}

// A line of the capture moved to second `second` of 2026-12-15, its checksum made anew.
std::string moved(const std::string& line, int second) {
    const nmea::BasicFields<32> f(nmea::before_checksum(line));
    const std::string type(f[0].substr(3));
    const std::string time = two(second / 3600) + two(second / 60 % 60) + two(second % 60) + ".00";
    std::string body;
    for (std::size_t i = 0; i < f.count(); ++i) {
        std::string field(f[i]);
        if (i == 1 && (type == "RMC" || type == "GGA" || type == "GST" || type == "ZDA" || type == "GBS")) field = time;
        if (i == 5 && type == "GLL") field = time;
        if (i == 9 && type == "RMC") field = "151226";
        if (type == "ZDA" && i >= 2 && i <= 4) field = i == 2 ? "15" : i == 3 ? "12" : "2026";
        if (i > 0) body += ',';
        body += field;
    }
    char sum[4];
    std::snprintf(sum, sizeof sum, "%02X", nmea::checksum_of(std::string_view(body).substr(1)));
    return body + '*' + sum + "\r\n";
}

std::string day_log() {
    const auto epochs = epochs_of(capture_lines("gpsd-ublox-zedf9p-gst-multignss.nmea"));
    std::string day;
    day.reserve(180u << 20);
    for (int second = 0; second < day_epochs; ++second) {
        for (const std::string& line : epochs[static_cast<std::size_t>(second) % epochs.size()]) {
            day += moved(line, second);
        }
    }
    return day;
}

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::filesystem::path temporary_day_file() {
    return std::filesystem::temp_directory_path() / "raw_log_bench_day.nmea";
}

const std::filesystem::path& day_file() {
    static const std::filesystem::path path = [] {
        if (const char* given = std::getenv("RAW_LOG_DAY_FILE")) return std::filesystem::path(given);
        write_file(temporary_day_file(), day_log());
        return temporary_day_file();
    }();
    return path;
}

void report(benchmark::State& state, std::uint64_t bytes, const analysis::raw::RawReadResult& last) {
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["rows"] = last.log ? static_cast<double>(last.log->table.rows) : 0.0;
    state.counters["columns"] = last.log ? static_cast<double>(last.log->table.columns.size()) : 0.0;
}

// The day's file from the disk (the page cache, after the first run).
void BM_RawLog_DayFile(benchmark::State& state) {
    const auto& path = day_file();
    analysis::raw::RawReadResult last;
    for (auto _ : state) {
        // One table at a time, as a window holds it: the peak resident memory
        // is then one reading's.
        state.PauseTiming();
        last = {};
        state.ResumeTiming();
        last = analysis::raw::read_raw_log_file(path);
        if (!last.log) state.SkipWithError("no log");
    }
    report(state, std::filesystem::file_size(path), last);
}
BENCHMARK(BM_RawLog_DayFile)->Unit(benchmark::kSecond)->Iterations(5)->UseRealTime();

// The same bytes already in memory.
void BM_RawLog_DayBytes(benchmark::State& state) {
    static const std::string bytes = day_log();
    analysis::raw::RawReadResult last;
    for (auto _ : state) {
        last = analysis::raw::read_raw_log(bytes);
        if (!last.log) state.SkipWithError("no log");
    }
    report(state, bytes.size(), last);
}
BENCHMARK(BM_RawLog_DayBytes)->Unit(benchmark::kSecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--write-day") {
        if (write_file(argv[2], day_log())) return 0;
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(temporary_day_file(), ignored);
    return 0;
}
