// Memory per recorded row and the time to save a million rows.
// Usage: recording_bench [rows = 1000000]
#include <malloc.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "csv_writer.hpp"
#include "recorder.hpp"

int main(int argc, char* argv[]) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1'000'000;

    // Rows as a recording at interval 0 with every choice ticked takes them.
    double now = 1765800307.0;
    recording::Recorder recorder([&] { return now; });
    nmea::FixRecord fix;
    fix.rtk = "4";
    fix.time = "12:05:07";
    const std::size_t heap_before = mallinfo2().uordblks;
    QElapsedTimer timer;
    timer.start();
    recorder.start(0);
    for (long i = 0; i < rows; ++i) {
        fix.alt = 52.0 + static_cast<double>(i % 1000) * 0.001;
        fix.lat = 37.5 + static_cast<double>(i) * 1e-9;
        fix.lon = 127.0 - static_cast<double>(i) * 1e-9;
        fix.speed = static_cast<double>(i % 37) * 0.11;
        fix.lat_err = 0.012;
        fix.lon_err = 0.015;
        fix.alt_err = 0.031;
        now += 1.0;
        recorder.check_recording(fix);
    }
    recorder.stop();
    const double take_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const std::size_t heap_after = mallinfo2().uordblks;
    std::printf("rows: %ld, sizeof(Row) %zu bytes, heap %.1f bytes per row, taking all rows %.1f ms (%.0f ns/row)\n",
                rows, sizeof(recording::Row), static_cast<double>(heap_after - heap_before) / static_cast<double>(rows),
                take_ms, take_ms * 1e6 / static_cast<double>(rows));

    QTemporaryDir dir;
    timer.restart();
    const auto saved = recorder.with_rows(
        [&](const recording::RecordList& list) { return recording::write_csv(list, dir.path(), 0.0); });
    const double save_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (saved.failure) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(*saved.failure));
        return 1;
    }
    const auto size = QFileInfo(saved.path).size();
    std::printf("save: %.1f ms, file %.1f MB (%.1f bytes per row)\n", save_ms, static_cast<double>(size) / 1e6,
                static_cast<double>(size) / static_cast<double>(rows));
    return 0;
}
