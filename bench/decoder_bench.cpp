// parse_nmea and the sky view's throughput on real receiver output, and proof that decoding a
// line does not touch the heap: every global allocation is counted and the
// count per line is reported next to the timing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "captures.hpp"
#include "decoder.hpp"
#include "shared_sky.hpp"
#include "sky.hpp"

// The replacement pair below is malloc/free on both sides; GCC cannot see
// that across the sized delete and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<std::size_t> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

std::vector<std::string> read_lines(const char* name, const char* only_kind = nullptr) {
    std::vector<std::string> lines = capture_lines(name);
    if (only_kind)
        std::erase_if(lines, [&](const std::string& line) { return line.find(only_kind) == std::string::npos; });
    return lines;
}

// Lines a second and heap allocations a line, from the allocation count
// taken before the timed loop.
void report_per_line(benchmark::State& state, std::size_t allocations_before) {
    state.SetItemsProcessed(state.iterations());
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocs/line"] =
        static_cast<double>(allocations.load() - allocations_before) / static_cast<double>(state.iterations());
}

void run(benchmark::State& state, const std::vector<std::string>& lines) {
    if (lines.empty()) {
        state.SkipWithError("capture not found");
        return;
    }
    nmea::FixRecord fix;
    std::optional<nmea::PrevPos> prev;
    for (const auto& line : lines) nmea::parse_nmea(line, fix, prev);  // record exists, texts sized

    std::size_t i = 0;
    const std::size_t before = allocations.load();
    for (auto _ : state) {
        nmea::parse_nmea(lines[i], fix, prev);
        benchmark::DoNotOptimize(fix);
        if (++i == lines.size()) i = 0;
    }
    report_per_line(state, before);
}

// Every sentence of a u-blox ZED-F9R RTK-float capture (GSV and GSA included).
void BM_ParseNmea_RealLog(benchmark::State& state) {
    static const auto lines = read_lines("gpsd-ublox-zedf9r-rtk-float-gst.nmea");
    run(state, lines);
}
BENCHMARK(BM_ParseNmea_RealLog);

// GGA alone from a 2 Hz RTK-fixed capture: the full path with the computed speed.
void BM_ParseNmea_GgaOnly(benchmark::State& state) {
    static const auto lines = read_lines("rosnmea-ublox-rtk-fixed-2hz.nmea", "GGA");
    run(state, lines);
}
BENCHMARK(BM_ParseNmea_GgaOnly);

// GSV alone, through the sky view: every talker and signal of a u-blox
// ZED-F9P in NMEA 4.10 (the parts of each sequence in their order), the clock
// a tenth of a second a line so that nothing expires.
void BM_SkyView_GsvOnly(benchmark::State& state) {
    static const auto lines = read_lines("gpsd-ublox-zedf9p-gst-multignss.nmea", "GSV");
    if (lines.empty()) {
        state.SkipWithError("capture not found");
        return;
    }
    static sky::SkyView view;  // large for a stack: the fixed tables of its parts
    double now = 0.0;
    for (const auto& line : lines) view.observe(line, now += 0.1);

    std::size_t i = 0;
    const std::size_t before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.observe(lines[i], now += 0.1));
        if (++i == lines.size()) i = 0;
    }
    report_per_line(state, before);
}
BENCHMARK(BM_SkyView_GsvOnly);

// What the reader thread adds for the 위성 window: every sentence of the
// ZED-F9R capture through the shared view, lock included.
void BM_SharedSky_RealLog(benchmark::State& state) {
    static const auto lines = read_lines("gpsd-ublox-zedf9r-rtk-float-gst.nmea");
    if (lines.empty()) {
        state.SkipWithError("capture not found");
        return;
    }
    static sky::SharedSky shared;
    double now = 0.0;
    for (const auto& line : lines) shared.observe(line, now += 0.01);

    std::size_t i = 0;
    const std::size_t before = allocations.load();
    for (auto _ : state) {
        shared.observe(lines[i], now += 0.01);
        if (++i == lines.size()) i = 0;
    }
    report_per_line(state, before);
}
BENCHMARK(BM_SharedSky_RealLog);

}  // namespace

BENCHMARK_MAIN();
