// soak_driver: runs the real application object offscreen against a serial
// port for a long time, as a user who records everything and reconnects
// every so often: connect, start recording at interval 0, wait, press
// "연결 해제" (which saves), delete the saved file, repeat.
//
// Usage: soak_driver PORT SECONDS RECONNECT_SECONDS SAVE_DIR [--no-record]
// Prints one line per cycle: rows saved and the file's size. With
// --no-record it only watches (for floods of junk).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>

#include "app/nmea_reader_app.hpp"

namespace {

// Answers every box with OK and remembers the last saved file's path.
struct AutoDialogs final : Dialogs {
    QString last_saved;
    void show_error(QWidget*, const QString& title, const QString& text) override {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(title), qPrintable(text));
    }
    void show_info(QWidget*, const QString&, const QString& text) override {
        const auto match = QRegularExpression("\n(.+)$").match(text);
        if (match.hasMatch()) last_saved = match.captured(1);
    }
    bool ask_ok_cancel(QWidget*, const QString&, const QString&) override { return false; }
    QString choose_directory(QWidget*, const QString&) override { return {}; }
    QString choose_open_file(QWidget*, const QString&, const QString&) override { return {}; }
};

}  // namespace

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

    AutoDialogs dialogs;
    QMainWindow root;
    NMEAReaderApp app(&root, dialogs, QString::fromLocal8Bit(argv[4]));
    app.interval_var->setText("0");
    app.port_combo->setEditText(port);

    QElapsedTimer clock;
    clock.start();
    for (int cycle = 1; clock.elapsed() + cycle_ms <= total_ms; ++cycle) {  // whole cycles only
        app.btn_connect->click();
        if (!app.ser) return 1;
        if (record) app.btn_start->click();
        QTest::qWait(cycle_ms);
        const std::size_t rows = app.recorder.row_count();
        app.btn_connect->click();  // saves, then disconnects
        const QFileInfo saved(dialogs.last_saved);
        std::printf("cycle %d: %zu rows, %lld bytes\n", cycle, rows, static_cast<long long>(saved.size()));
        std::fflush(stdout);
        if (!dialogs.last_saved.isEmpty()) QFile::remove(dialogs.last_saved);
    }
    return 0;
}
