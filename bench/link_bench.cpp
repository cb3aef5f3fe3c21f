// End-to-end figures of the live view, offscreen, with a pseudo-terminal as
// the receiver:
//   - latency from a sentence's last byte written to the dashboard label
//     showing it (median and 99th percentile over 1,000 lines);
//   - CPU used by the whole process while connected to an idle port, and
//     while receiving 20 lines per second.
// Usage: link_bench [idle seconds = 30]
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fake_dialogs.hpp"
#include "nmea_reader_app.hpp"
#include "pty.hpp"
#include "window_driver.hpp"

namespace {

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string gga(int i) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "$GNGGA,%02d%02d%02d.00,4503.94632,N,00739.54368,E,4,12,0.82,%d.25,M,47.2,M,0.0,0041*00\r\n",
                  (i / 3600) % 24, (i / 60) % 60, i % 60, 100 + i);
    return line;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int idle_s = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    Pty pty;
    if (!open_raw_pty(pty, false)) return 1;
    const int master = pty.master;

    FakeDialogs dialogs;
    dialogs.strict = false;
    QMainWindow root;
    NMEAReaderApp app(&root, dialogs);
    WindowDriver driver(app);
    if (!driver.connect_to(QString::fromStdString(pty.name))) return 1;
    QLabel* altitude = app.dash_labels.at("alt");

    // Latency: one line at a time, each with a new altitude.
    std::vector<double> latencies_ms;
    for (int i = 0; i < 1000; ++i) {
        const std::string line = gga(i);
        const QString expected = QString("%1.25").arg(100 + i);
        QElapsedTimer timer;
        timer.start();
        if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
        while (altitude->text() != expected) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (timer.elapsed() > 2000) return 1;
        }
        latencies_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(latencies_ms.begin(), latencies_ms.end());
    std::printf("latency over 1000 lines: median %.3f ms, p99 %.3f ms, max %.3f ms\n", latencies_ms[500],
                latencies_ms[990], latencies_ms.back());

    // Idle link: nothing arrives.
    double cpu_before = cpu_seconds();
    QTest::qWait(idle_s * 1000);
    std::printf("idle link for %d s: %.3f%% of one core\n", idle_s, (cpu_seconds() - cpu_before) / idle_s * 100.0);

    // 20 lines per second.
    cpu_before = cpu_seconds();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < idle_s * 20; ++i) {
        const std::string line = gga(2000 + i);
        if (write(master, line.data(), line.size()) < 0) return 1;
        QTest::qWait(std::max<qint64>(0, (i + 1) * 50 - clock.elapsed()));
    }
    std::printf("20 lines/s for %d s: %.3f%% of one core\n", idle_s, (cpu_seconds() - cpu_before) / idle_s * 100.0);

    app.disconnect_serial();
    close(pty.master);
    close(pty.slave);
    return 0;
}
