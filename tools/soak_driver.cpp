// soak_driver: runs the real application object offscreen against a serial
// port for a long time, as a user who records everything and reconnects
// every so often: connect, start recording at interval 0, wait, press
// "연결 해제" (which saves), delete the saved file, repeat.
//
// Usage: soak_driver PORT SECONDS RECONNECT_SECONDS SAVE_DIR [--no-record]
// Prints one line per cycle: rows saved and the file's size. With
// --no-record it only watches (for floods of junk).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QTest>
#include <cstdio>

#include "fake_dialogs.hpp"
#include "nmea_reader_app.hpp"
#include "window_driver.hpp"

int main(int argc, char* argv[]) {
    const bool record = !(argc == 6 && QString(argv[5]) == "--no-record");
    if (argc != 5 && record) {
        std::fprintf(stderr, "usage: soak_driver PORT SECONDS RECONNECT_SECONDS SAVE_DIR [--no-record]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString port = QString::fromLocal8Bit(argv[1]);
    const qint64 total_ms = QString(argv[2]).toLongLong() * 1000;
    const int cycle_ms = QString(argv[3]).toInt() * 1000;

    // Nothing is asked while all goes well; should a save fail, its question
    // is answered Cancel and the error is printed below.
    FakeDialogs dialogs;
    dialogs.strict = false;
    QMainWindow root;
    NMEAReaderApp app(&root, dialogs, QString::fromLocal8Bit(argv[4]));
    WindowDriver driver(app);

    QElapsedTimer clock;
    clock.start();
    for (int cycle = 1; clock.elapsed() + cycle_ms <= total_ms; ++cycle) {  // whole cycles only
        if (!driver.connect_to(port)) return 1;
        if (record) driver.start_recording("0");
        QTest::qWait(cycle_ms);
        const std::size_t rows = driver.rows();
        dialogs.shown.clear();
        driver.press_connect();  // saves, then disconnects
        for (const auto& error : dialogs.of_kind("error")) std::fprintf(stderr, "%s\n", qPrintable(error.text));
        const auto saved = dialogs.of_kind("info");
        // "파일이 저장되었습니다:\n" and the path
        const QString path = saved.empty() ? QString() : saved.back().text.section('\n', 1);
        std::printf("cycle %d: %zu rows, %lld bytes\n", cycle, rows, static_cast<long long>(QFileInfo(path).size()));
        std::fflush(stdout);
        if (!path.isEmpty()) QFile::remove(path);
    }
    return 0;
}
