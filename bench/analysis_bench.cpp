// Figures of the analysis window on recorder logs of 1,000,000 and 100,000
// rows (all nine columns, one row a second), offscreen:
//   - reading and typing the file, as the window reads it;
//   - open + first draw: file chooser answered, table read, window built, the
//     default chart (Altitude over Time) built and replotted at 900x700, and
//     the window painted;
//   - a redraw with the button (chart build + first replot);
//   - replots after wheel-sized zooms and pans;
//   - the same for an X that does not ascend (Latitude over Longitude);
//   - peak resident memory (VmHWM) while opening.
// Targets for 1,000,000 rows: open + first draw under 1.0 s, peak under 250 MB,
// replot after a zoom under 50 ms.
// `analysis_bench FILE.csv` measures that file; `analysis_bench --write DIR`
// keeps the generated logs in DIR, to time other tools on the same files.
// Usage: analysis_bench [rows of the large log = 1000000]
#include <qcustomplot.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "analysis_window.hpp"
#include "csv_table.hpp"
#include "fake_dialogs.hpp"
#include "large_blocks.hpp"
#include "log_format.hpp"
#include "precision.hpp"
#include "precision_view.hpp"
#include "wording.hpp"

namespace {

// A memory figure of /proc/self/status in MB: "VmRSS:" resident now,
// "VmHWM:" the peak since the last reset_peak().
double status_mb(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key)) return std::strtod(line.c_str() + key.size(), nullptr) / 1024.0;
    }
    return -1;
}

// Linux resets VmHWM to the current resident size on "5" to clear_refs.
bool reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

// A real the way the log writer writes it: shortest round trip, ".0" kept.
void put_real(std::string& out, double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    const std::string_view digits(text, static_cast<std::size_t>(written.ptr - text));
    out += digits;
    if (digits.find_first_of(".en") == std::string_view::npos) out += ".0";
}

// Digits as a receiver sends them, `decimals` after the point.
double sent(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// An RTK receiver standing on a roof, values as the decoder makes them: the
// altitude (about 50 m, centimetre noise and a slow multipath wave) and the
// GST errors (about a centimetre) as sent, in millimetres; latitude and
// longitude from ddmm.mmmmmmm divided by 60, and the speed from knots times
// 1.852, at full double precision. Fix quality 4, with the odd float (5).
// With `cloud`, a receiver that stands still and only scatters: each epoch an
// independent position about one point (centimetres), the hard case for a
// chart drawn in row order.
void write_log(const QString& path, int rows, bool cloud = false) {
    std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (file == nullptr) {
        std::perror("cannot write the log");
        std::exit(1);
    }
    std::mt19937_64 random(20261215);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::string out = "\xEF\xBB\xBFTime,Altitude,Latitude,Longitude,Speed,Lat_Error,Lon_Error,Alt_Error,RTK_Status\r\n";
    const std::time_t start = 1797292800;  // 2026-12-15 00:00:00 as a clock reading
    double lat = 37.5, lon = 127.0;
    for (int i = 0; i < rows; ++i) {
        const std::time_t t = start + i;
        std::tm clock{};
        gmtime_r(&t, &clock);
        char time_text[24];
        std::strftime(time_text, sizeof time_text, log_format::clock_pattern, &clock);
        out += time_text;
        if (cloud) {
            lat = 37.5 + 1e-7 * noise(random);
            lon = 127.0 + 1e-7 * noise(random);
        } else {
            lat += 1e-8 * noise(random);
            lon += 1e-8 * noise(random);
        }
        const double minutes_lat = sent((lat - 37) * 60, 7), minutes_lon = sent((lon - 127) * 60, 7);
        const double knots = sent(std::abs(0.01 * noise(random)), 3);
        for (const double value :
             {sent(50.0 + 0.05 * std::sin(i / 900.0) + 0.01 * noise(random), 3), 37 + minutes_lat / 60,
              127 + minutes_lon / 60, knots * 1.852, sent(0.010 + 0.001 * std::abs(noise(random)), 3),
              sent(0.012 + 0.001 * std::abs(noise(random)), 3), sent(0.018 + 0.002 * std::abs(noise(random)), 3)}) {
            out += ',';
            put_real(out, value);
        }
        out += i % 977 == 0 ? ",5\r\n" : ",4\r\n";
        if (out.size() > (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), file);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
}

double ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Replots after the zooms and pans a user makes with the wheel and the mouse.
void measure_replots(QCustomPlot& chart, const char* what) {
    std::vector<double> times;
    const auto replot = [&] {
        QElapsedTimer timer;
        timer.start();
        chart.replot(QCustomPlot::rpImmediateRefresh);
        times.push_back(ms(timer));
    };
    for (int i = 0; i < 4; ++i) {  // wheel in, one notch (0.85) at a time, on both axes
        chart.xAxis->scaleRange(0.85);
        chart.yAxis->scaleRange(0.85);
        replot();
    }
    for (int i = 0; i < 4; ++i) {  // drag
        chart.xAxis->moveRange(chart.xAxis->range().size() * 0.1);
        replot();
    }
    chart.xAxis->scaleRange(1 / 0.85);  // wheel out
    chart.yAxis->scaleRange(1 / 0.85);
    replot();
    std::printf("  %-44s median %6.1f ms, slowest %6.1f ms\n", what, median(times),
                *std::max_element(times.begin(), times.end()));
}

void measure(const QString& path) {
    FakeDialogs dialogs;
    dialogs.strict = false;
    dialogs.files = {path};
    QWidget main_window;
    const double before_mb = status_mb("VmRSS:");
    const bool peak_reset = reset_peak();

    QElapsedTimer timer;
    timer.start();
    analysis::AnalysisWindow* window = nullptr;
    bool opened = false;
    analysis::open_analysis_window(&main_window, dialogs, QString(), [&](analysis::AnalysisWindow* w) {
        window = w;
        opened = true;
    });
    while (!opened) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);  // read on its own thread
    QCoreApplication::processEvents();                                               // the window's first paint
    const double open_ms = ms(timer);
    const double open_peak = status_mb("VmHWM:");
    if (window == nullptr || window->chart() == nullptr) {
        std::printf("  the window did not open with a chart\n");
        for (const auto& error : dialogs.of_kind("error")) std::printf("  %s\n", qPrintable(error.text));
        return;
    }
    const std::size_t rows = window->points_drawn();
    std::printf("\n%zu rows, %.1f MB file\n", rows, static_cast<double>(QFile(path).size()) / 1e6);
    std::printf("  %-44s %6.0f ms (%zu points)\n", "open + first draw (Altitude over Time)", open_ms,
                window->points_drawn());
    if (peak_reset) {
        std::printf("  %-44s %6.0f MB (%.0f MB before opening)\n", "peak resident memory while opening", open_peak,
                    before_mb);
    } else {
        std::printf("  %-44s %6.0f MB (whole run; clear_refs not writable)\n", "peak resident memory", open_peak);
    }
    std::printf("  %-44s %6.0f MB\n", "resident with the window open", status_mb("VmRSS:"));

    timer.start();
    window->btn_draw->click();
    std::printf("  %-44s %6.0f ms\n", "redraw (chart build + first replot)", ms(timer));
    measure_replots(*window->chart(), "replot after zoom / pan");

    window->x_combo->setCurrentIndex(window->x_combo->findText("Longitude"));
    window->y_combo->setCurrentIndex(window->y_combo->findText("Latitude"));
    timer.start();
    window->btn_draw->click();
    std::printf("  %-44s %6.0f ms\n", "draw Latitude over Longitude (row order)", ms(timer));
    measure_replots(*window->chart(), "its replot after zoom / pan");

    timer.start();
    window->tabs->setCurrentWidget(window->precision_view);
    std::printf("  %-44s %6.0f ms\n", "precision tab (report + scatter + over time)", ms(timer));
    measure_replots(*window->precision_view->scatter, "scatter replot after zoom / pan");
    delete window;

    std::vector<double> reads;
    for (int i = 0; i < 3; ++i) {
        timer.start();
        const auto read = analysis::read_csv_file(path.toStdString());
        reads.push_back(ms(timer));
        if (!read.table || read.table->rows != rows) {
            std::printf("  read failed: %s\n",
                        read.error ? analysis::read_error_text(*read.error).toStdString().c_str() : "");
            return;
        }
    }
    std::printf("  %-44s %6.0f ms (median of 3)\n", "read + type the file alone (in pieces)", median(reads));

    const auto read = analysis::read_csv_file(path.toStdString());
    std::vector<double> reports;
    for (int i = 0; i < 3; ++i) {
        timer.start();
        const auto result = precision::compute(*read.table);
        reports.push_back(ms(timer));
        if (!result.report) {
            std::printf("  no precision report: %s\n", analysis::no_report_text(*result.missing).toStdString().c_str());
        }
    }
    std::printf("  %-44s %6.0f ms (median of 3)\n", "precision statistics alone", median(reports));
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    memory::give_large_blocks_back();  // as the program does
    QApplication application(argc, argv);
    // A file given: that file alone. Otherwise generated logs of the given
    // number of rows (a million by default): a roof receiver, a static cloud,
    // and a tenth of the first. With --write DIR first, the logs are written
    // there and kept, for other tools to be timed on the same files.
    QStringList args = application.arguments().mid(1);
    QString keep_in;
    if (args.size() >= 2 && args[0] == "--write") {
        keep_in = args[1];
        args = args.mid(2);
    }
    const QString given = args.isEmpty() ? QString() : args[0];
    if (!given.isEmpty() && QFileInfo(given).isFile()) {
        measure(given);
        return 0;
    }
    const int large = given.isEmpty() ? 1'000'000 : std::max(1, given.toInt());
    QTemporaryDir temporary;
    const QDir dir(keep_in.isEmpty() ? temporary.path() : keep_in);
    const QString large_log = dir.filePath("large.csv");
    const QString cloud_log = dir.filePath("cloud.csv");
    const QString small_log = dir.filePath("small.csv");
    write_log(large_log, large);
    write_log(cloud_log, large, true);
    write_log(small_log, large / 10);
    if (!keep_in.isEmpty()) {
        std::printf("wrote %s, %s and %s\n", qPrintable(large_log), qPrintable(cloud_log), qPrintable(small_log));
        return 0;
    }

    std::printf("A roof receiver (a slow random walk)");
    measure(large_log);
    std::printf("\nA static cloud (each epoch anywhere in a few centimetres)");
    measure(cloud_log);
    std::printf("\nA tenth of the roof log");
    measure(small_log);
    return 0;
}
