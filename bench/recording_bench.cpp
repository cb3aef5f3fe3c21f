// Memory per recorded row, the reader thread's time to take a row (with and
// without the journal) and the time to save a million rows.
// Usage: recording_bench [rows = 1000000]
#include <malloc.h>
#include <time.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "csv_writer.hpp"
#include "journal.hpp"
#include "recorder.hpp"

int main(int argc, char* argv[]) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1'000'000;

    // Rows as a recording at interval 0 with every choice ticked takes them,
    // on the reader thread's side of the recorder: first in memory only, then
    // also handed to a journal (whose writer thread does the disk work).
    double now = 1765800307.0;
    recording::Recorder recorder([&] { return now; });
    nmea::FixRecord fix;
    fix.rtk = "4";
    fix.time = "12:05:07";
    // The taking thread's own CPU time: what the reader thread would spend,
    // however busy the machine (or the journal's writer) is beside it.
    const auto thread_ms = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    const auto take_rows = [&] {
        const double start_ms = thread_ms();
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
        return thread_ms() - start_ms;
    };

    const std::size_t heap_before = mallinfo2().uordblks;
    recorder.start(0);
    const double take_ms = take_rows();
    const std::size_t heap_after = mallinfo2().uordblks;
    std::printf("rows: %ld, sizeof(Row) %zu bytes, heap %.1f bytes per row, taking all rows %.1f ms (%.0f ns/row)\n",
                rows, sizeof(recording::Row), static_cast<double>(heap_after - heap_before) / static_cast<double>(rows),
                take_ms, take_ms * 1e6 / static_cast<double>(rows));

    QTemporaryDir journal_dir;
    QString error;
    auto journal = recording::Journal::create(journal_dir.path(), journal_dir.path(), now, {}, &error);
    if (!journal) {
        std::fprintf(stderr, "no journal: %s\n", qPrintable(error));
        return 1;
    }
    recorder.start(0, [&](const recording::Row& row) { journal->append(row); });
    const double journal_take_ms = take_rows();
    QElapsedTimer drain;
    drain.start();
    journal->close();
    std::printf(
        "with the journal: taking all rows %.1f ms (%.0f ns/row); the writer finished %.0f ms later; "
        "journal %.1f MB (%.1f bytes per row)\n",
        journal_take_ms, journal_take_ms * 1e6 / static_cast<double>(rows),
        static_cast<double>(drain.nsecsElapsed()) / 1e6, static_cast<double>(QFileInfo(journal->path()).size()) / 1e6,
        static_cast<double>(QFileInfo(journal->path()).size()) / static_cast<double>(rows));
    journal->remove();

    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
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
