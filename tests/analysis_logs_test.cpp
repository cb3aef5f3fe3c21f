// The analysis window with more than the recorder's CSV: a reading that shows
// its progress and can be cancelled, a second log compared with the first,
// and the exports.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <GeographicLib/Geodesic.hpp>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "analysis_fixture.hpp"
#include "analysis_window.hpp"
#include "compare_view.hpp"
#include "csv_table.hpp"
#include "fake_dialogs.hpp"
#include "file_load.hpp"
#include "precision_view.hpp"

namespace {

using analysis::AnalysisWindow;
using analysis::FileLoad;

// A recorder's log of a receiver standing still, a row a second, its
// positions moved `east` metres east (on the ellipsoid, as GeographicLib
// solves it) and its clock `shift` seconds on.
std::string still_log(int rows, double east = 0, int shift = 0) {
    std::string csv = "\xEF\xBB\xBFTime,Altitude,Latitude,Longitude,Speed,Lat_Error,Lon_Error,Alt_Error,RTK_Status\r\n";
    for (int i = 0; i < rows; ++i) {
        double lat = 37.5 + 1e-7 * (i % 3), lon = 127.0 + 1e-7 * ((i * 7) % 5);
        if (east != 0) GeographicLib::Geodesic::WGS84().Direct(lat, lon, 90.0, east, lat, lon);
        const int second = i + shift;
        char line[200];
        std::snprintf(line, sizeof line, "2026-12-15 13:%02d:%02d,%.3f,%.10f,%.10f,0.0,0.01,0.012,0.02,4\r\n",
                      5 + second / 60, second % 60, 52.0 + 0.001 * (i % 4), lat, lon);
        csv += line;
    }
    return csv;
}

struct AnalysisLogsTest : AnalysisFixture {
    // "비교할 파일 추가" with `path` chosen, waited for.
    static bool add_compare(AnalysisWindow& window, FakeDialogs& dialogs, const QString& path) {
        dialogs.files.push_back(path);
        const std::size_t before = window.logs().size();
        const QString before_name = before > 1 ? window.logs()[1].name : QString();
        window.btn_add_compare->click();
        return QTest::qWaitFor(
            [&] { return window.logs().size() == 2 && (before < 2 || window.logs()[1].name != before_name); }, 60000);
    }
};

// A reading slow enough to be seen: the box comes after half a second with
// how far the reading has come, and "취소" stops it; no window, no error.
TEST_F(AnalysisLogsTest, ASlowReadingShowsItsProgressAndCancelStopsIt) {
    std::atomic<bool> stopped = false;
    const FileLoad::Reader slow = [&](const std::filesystem::path&, const analysis::Progress& progress) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!progress(40, 100)) {
                stopped = true;
                return analysis::LogFileResult{.cancelled = true};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return analysis::LogFileResult{};
    };
    FileLoad load(main_window.get(), dir.filePath("big.csv"), nullptr, slow);
    bool done = false;
    QObject::connect(&load, &FileLoad::done, [&] { done = true; });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return load.progress_box() != nullptr && load.progress_box()->isVisible(); }, 10000));
    QProgressDialog* box = load.progress_box();
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->labelText(), "big.csv");
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->value() == 400; }, 10000));  // 40 % of 1000 steps
    EXPECT_FALSE(done);
    const auto buttons = box->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "취소");
    buttons[0]->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(load.result().cancelled);
    EXPECT_FALSE(load.result().log);
    EXPECT_TRUE(load.failure().isEmpty());
    EXPECT_EQ(load.progress_box(), nullptr);
}

// Cancelled at once, even where the reading had already ended: no window.
TEST_F(AnalysisLogsTest, CancelledReadingOpensNoWindowAndNoBox) {
    dialogs.files.push_back(write("log.csv", still_log(20)));
    auto opened = std::make_shared<std::pair<bool, AnalysisWindow*>>(false, nullptr);
    FileLoad* load =
        analysis::open_analysis_window(main_window.get(), dialogs, dir.path(), [opened](AnalysisWindow* w) {
            *opened = {true, w};
        });
    ASSERT_NE(load, nullptr);
    load->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened->first; }, 10000));
    EXPECT_EQ(opened->second, nullptr);
    EXPECT_TRUE(dialogs.of_kind("error").empty());
    EXPECT_TRUE(main_window->findChildren<AnalysisWindow*>().isEmpty());
}

// Two recordings of one place, the second 0.25 m east of the first and
// starting 10 s later: the window draws both, reports both side by side and
// finds the offset at the 50 shared seconds to the centimetre. Either log
// can be taken away again.
TEST_F(AnalysisLogsTest, TwoLogsComparedFindTheirOffsetAndEitherCanBeRemoved) {
    AnalysisWindow* window = open(write("base.csv", still_log(60)));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->btn_add_compare->text(), "비교할 파일 추가");
    EXPECT_FALSE(window->btn_remove_second->isVisibleTo(window));
    EXPECT_FALSE(window->btn_save_csv->isVisibleTo(window));  // a CSV is saved as it is
    EXPECT_EQ(window->tabs->count(), 2);

    ASSERT_TRUE(add_compare(*window, dialogs, write("rover.csv", still_log(60, 0.25, 10))));
    EXPECT_EQ(dialogs.of_kind("file").back().title, analysis::log_file_filters);
    EXPECT_TRUE(dialogs.of_kind("error").empty());
    EXPECT_TRUE(window->btn_remove_first->isVisibleTo(window));
    EXPECT_TRUE(window->btn_remove_second->isVisibleTo(window));
    EXPECT_TRUE(window->files_label->text().contains("base.csv"));
    EXPECT_TRUE(window->files_label->text().contains("rover.csv"));

    // The chart: both series on the same axes, named in the legend.
    ASSERT_NE(window->chart(), nullptr);
    ASSERT_EQ(window->chart()->plottableCount(), 2);
    EXPECT_EQ(window->chart()->plottable(0)->name(), "base.csv");
    EXPECT_EQ(window->chart()->plottable(1)->name(), "rover.csv");
    EXPECT_TRUE(window->chart()->legend->visible());

    // The reports: side by side under their names, each line beside its
    // like; copied as one text of two columns.
    window->tabs->setCurrentWidget(window->precision_view);
    ASSERT_TRUE(window->precision_view->second_report_box->isVisibleTo(window));
    const QStringList left = window->precision_view->report_box->toPlainText().split('\n');
    const QStringList right = window->precision_view->second_report_box->toPlainText().split('\n');
    ASSERT_EQ(left.size(), right.size());
    EXPECT_EQ(left[0], "base.csv");
    EXPECT_EQ(right[0], "rover.csv");
    for (const QString& line : {QString("[RTK Fixed]"), QString("기준점: 평균 위치"), QString("    표준편차")}) {
        const auto at = [&](const QStringList& lines) {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines[i].startsWith(line)) return i;
            }
            return qsizetype{-1};
        };
        EXPECT_GT(at(left), 0) << line.toStdString();
        EXPECT_EQ(at(left), at(right)) << line.toStdString();
    }
    window->precision_view->btn_copy->click();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith("base.csv")) << copied.toStdString();
    EXPECT_TRUE(copied.section('\n', 0, 0).endsWith("rover.csv")) << copied.toStdString();

    // Where they share epochs: 0.25 m east, nothing north or up.
    ASSERT_EQ(window->tabs->count(), 3);
    EXPECT_EQ(window->tabs->tabText(2), "두 파일 차이");
    window->tabs->setCurrentWidget(window->compare_view);
    const QString summary = window->compare_view->summary_box->toPlainText();
    EXPECT_TRUE(summary.contains("같은 시각의 위치 50개")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("평균 차이  동 0.250 m  북 0.000 m  수평 0.250 m")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("수직 차이  평균 0.000 m")) << summary.toStdString();
    EXPECT_EQ(window->compare_view->chart->plottableCount(), 2);

    // Taken away: the second, then (with it back) the first.
    window->btn_remove_second->click();
    EXPECT_EQ(window->logs().size(), 1u);
    EXPECT_EQ(window->tabs->count(), 2);
    EXPECT_EQ(window->chart()->plottableCount(), 1);
    ASSERT_TRUE(add_compare(*window, dialogs, dir.filePath("rover.csv")));
    window->btn_remove_first->click();
    ASSERT_EQ(window->logs().size(), 1u);
    EXPECT_EQ(window->logs()[0].name, "rover.csv");
    EXPECT_EQ(window->windowTitle(), "데이터 분석: rover.csv");
    EXPECT_EQ(window->x_combo->currentText(), "Time");
    EXPECT_EQ(window->y_combo->currentText(), "Altitude");
    EXPECT_EQ(window->chart()->plottableCount(), 1);
}

// A compared log that cannot be read is said so and changes nothing.
TEST_F(AnalysisLogsTest, AnUnreadableCompareFileIsAnErrorAndTheWindowStays) {
    AnalysisWindow* window = open(write("base.csv", still_log(10)));
    ASSERT_NE(window, nullptr);
    dialogs.files.push_back(dir.filePath("missing.csv"));
    window->btn_add_compare->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.of_kind("error").empty(); }, 10000));
    EXPECT_TRUE(dialogs.of_kind("error")[0].text.startsWith("파일 읽기 오류: 열 수 없습니다"));
    EXPECT_EQ(window->logs().size(), 1u);
}

// GPX and KML of the first log, offered beside it under a name no file has.
TEST_F(AnalysisLogsTest, TrackSavesAsGpxAndKmlUnderAFreeName) {
    AnalysisWindow* window = open(write("track.csv", still_log(12)));
    ASSERT_NE(window, nullptr);
    write("track.gpx", "taken");
    const QString gpx = dir.filePath("out.gpx"), kml = dir.filePath("out.kml");
    dialogs.files = {gpx, kml};
    window->btn_save_gpx->click();
    window->btn_save_kml->click();
    const auto asked = dialogs.of_kind("save file");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, dir.filePath("track_2.gpx"));
    EXPECT_EQ(asked[0].title, "GPX Files (*.gpx)");
    EXPECT_EQ(asked[1].text, dir.filePath("track.kml"));
    QFile gpx_file(gpx), kml_file(kml);
    ASSERT_TRUE(gpx_file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(kml_file.open(QIODevice::ReadOnly));
    const QByteArray gpx_text = gpx_file.readAll(), kml_text = kml_file.readAll();
    EXPECT_EQ(gpx_text.count("<trkpt "), 12);
    EXPECT_TRUE(gpx_text.contains("http://www.topografix.com/GPX/1/1"));
    EXPECT_EQ(kml_text.count("<Placemark"), 13);  // the points and the track
    EXPECT_TRUE(dialogs.of_kind("error").empty());

    // A folder that cannot be written is said so.
    dialogs.files = {dir.filePath("no such folder/out.gpx")};
    window->btn_save_gpx->click();
    ASSERT_EQ(dialogs.of_kind("error").size(), 1u);
    EXPECT_TRUE(dialogs.of_kind("error")[0].text.startsWith("저장 실패: "));
}

QString capture(const char* name) {
    return QString(NMEA_TEST_DATA_DIR) + "/" + name;
}

// A receiver's raw log, UBX frames mixed in, opened as any log is: a row per
// epoch charted at once, the precision report with the mean C/N0 where the
// log has one, what was odd in it under the report, and its table saved as
// the recorder's CSV that this window reads back the same.
TEST_F(AnalysisLogsTest, ARawLogOpensChartedWithItsReportAndProblems) {
    AnalysisWindow* window = open(capture("bosch-ublox-rtk-fixed-2hz-binary-mixed.nmea"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(dialogs.of_kind("error").empty());
    EXPECT_EQ(window->windowTitle(), "데이터 분석: bosch-ublox-rtk-fixed-2hz-binary-mixed.nmea");
    ASSERT_TRUE(window->logs()[0].raw);
    EXPECT_EQ(window->logs()[0].table->rows, 120u);  // epochs counted by hand: 120 GGA times
    EXPECT_EQ(window->x_combo->currentText(), "Time");
    EXPECT_EQ(window->y_combo->currentText(), "Altitude");
    EXPECT_GE(window->x_combo->findText("Time_s"), 0);
    EXPECT_GE(window->x_combo->findText("Station"), 0);
    ASSERT_NE(window->chart(), nullptr);
    EXPECT_EQ(window->points_drawn(), 120u);

    window->tabs->setCurrentWidget(window->precision_view);
    const QString report = window->precision_view->report_box->toPlainText();
    EXPECT_TRUE(report.contains("[RTK Fixed]")) << report.toStdString();
    EXPECT_TRUE(window->precision_view->log_note->isVisibleTo(window));
    EXPECT_EQ(window->precision_view->log_note->text(), "로그 문제: 이진 데이터 183곳 건너뜀");

    ASSERT_TRUE(window->btn_save_csv->isVisibleTo(window));
    const QString saved = dir.filePath("decoded.csv");
    dialogs.files = {saved};
    window->btn_save_csv->click();
    // Beside the log: on Windows with the drive the folder is on.
    EXPECT_EQ(dialogs.of_kind("save file").back().text,
              QFileInfo(capture("bosch-ublox-rtk-fixed-2hz-binary-mixed.csv")).absoluteFilePath());
    const analysis::ReadResult back = analysis::read_csv_file(saved.toStdString());
    ASSERT_TRUE(back.table);
    EXPECT_EQ(back.table->names(), window->logs()[0].table->names());
    EXPECT_EQ(back.table->rows, 120u);
}

// What the bytes hold decides, not the name: a raw log called .csv is read
// as NMEA, a CSV called .nmea as a CSV; with a dual-band capture the report
// gives the mean C/N0 of the satellites used.
TEST_F(AnalysisLogsTest, TheContentDecidesHowAFileIsRead) {
    QFile source(capture("gpsd-ublox-zedf9p-gst-multignss.nmea"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    AnalysisWindow* raw = open(write("named.csv", source.readAll().toStdString()));
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(raw->logs()[0].raw);
    EXPECT_GE(raw->x_combo->findText("CN0_Used"), 0);
    raw->tabs->setCurrentWidget(raw->precision_view);
    EXPECT_TRUE(raw->precision_view->report_box->toPlainText().contains("평균 C/N0(사용 위성): "));

    AnalysisWindow* csv = open(write("named.nmea", still_log(5)));
    ASSERT_NE(csv, nullptr);
    EXPECT_FALSE(csv->logs()[0].raw);
    EXPECT_EQ(csv->logs()[0].table->rows, 5u);
    EXPECT_TRUE(dialogs.of_kind("error").empty());
}

// NMEA sentences without a single time: the usual error box, with the reason.
TEST_F(AnalysisLogsTest, ARawLogWithoutAnEpochIsAReadError) {
    EXPECT_EQ(open(write("notime.nmea",
                         "$GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99*30\r\n"
                         "$GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99*30\r\n")),
              nullptr);
    ASSERT_EQ(dialogs.of_kind("error").size(), 1u);
    EXPECT_EQ(dialogs.of_kind("error")[0].text, "파일 읽기 오류: NMEA 로그에 시각이 있는 문장이 하나도 없습니다");
}

}  // namespace
