// Writing a large log's table as GPX, KML and CSV: a day at 10 Hz is
// 864,000 rows, so the figures are for 1,000,000 rows of all nine recorder
// columns (a static receiver's scatter around Seoul, RTK Fixed and Float),
// written to a stream that only counts the bytes. Rows per second and bytes
// per second are reported; the time per iteration is the time for the table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>

#include "csv_table.hpp"
#include "log_format.hpp"
#include "track_export.hpp"

namespace {

constexpr std::size_t rows = 1'000'000;

analysis::Table make_table() {
    using log_format::Column;
    analysis::Table table;
    table.rows = rows;
    for (const auto name : log_format::column_names) table.columns.emplace_back().name = name;
    auto& time = table.columns[static_cast<std::size_t>(Column::time)];
    auto& status = table.columns[static_cast<std::size_t>(Column::rtk_status)];
    time.kind = status.kind = analysis::ColumnKind::text;
    std::mt19937 random(7);
    std::normal_distribution<double> centimetres(0.0, 0.01);
    char clock[32];
    for (std::size_t row = 0; row < rows; ++row) {
        // Ten rows a second, from 2026-12-15 00:00:00 local time.
        const auto second = static_cast<int>(row / 10);
        std::snprintf(clock, sizeof clock, "2026-12-15 %02d:%02d:%02d", second / 3600 % 24, second / 60 % 60,
                      second % 60);
        time.texts.push_back(clock);
        status.texts.push_back(row % 7 == 0 ? "5" : "4");
        const double values[] = {52.0 + centimetres(random),
                                 37.5665 + centimetres(random) * 9e-6,
                                 126.978 + centimetres(random) * 1.1e-5,
                                 0.01,
                                 0.011,
                                 0.012,
                                 0.02};
        for (std::size_t c = 0; c < 7; ++c) table.columns[c + 1].numbers.push_back(values[c]);
    }
    return table;
}

const analysis::Table& table() {
    static const analysis::Table made = make_table();
    return made;
}

// A stream that counts what it is given and keeps none of it.
class Counter : public std::streambuf {
public:
    std::uint64_t bytes = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize count) override {
        bytes += static_cast<std::uint64_t>(count);
        return count;
    }
    int_type overflow(int_type c) override {
        ++bytes;
        return c;
    }
};

template <class Write>
void run(benchmark::State& state, Write write) {
    const auto& t = table();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        Counter counter;
        std::ostream out(&counter);
        write(t, out);
        bytes = counter.bytes;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_WriteGpx(benchmark::State& state) {
    run(state, [](const analysis::Table& t, std::ostream& out) { track_export::write_gpx(t, out); });
}
void BM_WriteKml(benchmark::State& state) {
    run(state, [](const analysis::Table& t, std::ostream& out) { track_export::write_kml(t, out); });
}
void BM_WriteCsv(benchmark::State& state) {
    run(state, [](const analysis::Table& t, std::ostream& out) { track_export::write_csv(t, out); });
}

}  // namespace

BENCHMARK(BM_WriteGpx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteKml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
