// The whole tool as a user drives it: a receiver on a pseudo-terminal plays
// real RTK captures (RTK fixed with RMC, then RTK float with VTG and GST);
// the user connects, records at interval 0, stops, and charts the saved file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "analysis_window.hpp"
#include "captures.hpp"
#include "csv_writer.hpp"
#include "decoder.hpp"
#include "fake_dialogs.hpp"
#include "nmea_reader_app.hpp"
#include "virtual_port.hpp"
#include "window_driver.hpp"

namespace {

TEST(Acceptance, WatchRecordAndChartARealRtkLog) {
    QTemporaryDir save_dir;
    FakeDialogs dialogs;
    QMainWindow root;
    NMEAReaderApp app(&root, dialogs, save_dir.path());
    WindowDriver driver(app);
    VirtualPort receiver;
    REQUIRE_RECEIVING_PORT(receiver);

    // Connect at 115200, record every line.
    ASSERT_TRUE(driver.connect_to(receiver.name(), "115200"));
    driver.start_recording("0");
    ASSERT_TRUE(driver.recording());

    std::vector<std::string> lines = capture_lines("rosnmea-ublox-rtk-fixed-2hz.nmea");
    const auto rtk_float = capture_lines("gpsd-ublox-zedf9r-rtk-float-gst.nmea");
    lines.insert(lines.end(), rtk_float.begin(), rtk_float.end());
    for (const auto& line : lines) ASSERT_TRUE(receiver.send(line + "\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.rows() == lines.size(); }, 15000))
        << driver.rows() << " rows of " << lines.size();

    // The dashboard shows the last epoch:
    // $GNVTG,,T,,M,0.033,N,0.062,K,D*3C
    // $GNGGA,231437.00,4503.94634,N,00739.54434,E,5,12,0.87,256.4,M,47.2,M,0.0,0041*64
    // $GNGST,231437.00,37,0.17,0.10,87,0.043,0.068,0.084*40
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.shown("alt_err") == "0.084"; }, 3000));
    const std::pair<const char*, const char*> shown[] = {
        {"time", "08:14:37"}, {"rtk", "RTK Float"}, {"lat", "45.0657723"},      {"lon", "7.6590723"},
        {"alt", "256.40"},    {"speed", "0.062"},   {"horiz_err_avg", "0.056"}, {"alt_err", "0.084"},
    };
    for (const auto& [key, text] : shown) EXPECT_EQ(driver.shown(key), text) << key;

    driver.stop_recording();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "저장 완료");
    const QString path = dialogs.shown[0].text.section('\n', 1);
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    // The file, row by row, against the decoder run over the same lines.
    const analysis::ReadResult read = analysis::read_csv_file(path.toStdString());
    ASSERT_TRUE(read.table);
    const analysis::Table& table = *read.table;
    ASSERT_EQ(table.rows, lines.size());
    ASSERT_EQ(table.names(), (std::vector<std::string>{"Time", "Altitude", "Latitude", "Longitude", "Speed",
                                                       "Lat_Error", "Lon_Error", "Alt_Error", "RTK_Status"}));
    const auto& time = table.columns[0];
    ASSERT_EQ(time.kind, analysis::ColumnKind::text);
    const auto& rtk = table.columns[8];
    ASSERT_EQ(rtk.kind, analysis::ColumnKind::text);  // "-" before the first GGA
    const QRegularExpression clock("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$");
    nmea::FixRecord fix;
    std::optional<nmea::PrevPos> prev;
    for (std::size_t row = 0; row < lines.size(); ++row) {
        nmea::parse_nmea(lines[row], fix, prev);
        SCOPED_TRACE("row " + std::to_string(row + 1) + ": " + lines[row]);
        const double expected[] = {fix.alt, fix.lat, fix.lon, fix.speed, fix.lat_err, fix.lon_err, fix.alt_err};
        for (std::size_t c = 0; c < 7; ++c) {
            ASSERT_EQ(table.columns[c + 1].kind, analysis::ColumnKind::number);
            ASSERT_EQ(table.columns[c + 1].numbers[row], expected[c])
                << table.columns[c + 1].name;  // exact: shortest round-trip text
        }
        ASSERT_EQ(rtk.texts[row], fix.rtk);
        ASSERT_TRUE(clock.match(QString::fromStdString(std::string(time.texts[row]))).hasMatch());
    }
    EXPECT_EQ(rtk.texts[lines.size() - 1], "5");
    EXPECT_EQ(rtk.texts[239], "4");  // the last row of the RTK-fixed capture

    // Charted through the main window's analysis button: Altitude over Time at once.
    dialogs.files = {path};
    app.btn_analysis->click();
    // The file is read on a thread of its own; the window opens when it has been.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root.findChildren<analysis::AnalysisWindow*>().empty(); }, 30000));
    const auto windows = root.findChildren<analysis::AnalysisWindow*>();
    ASSERT_EQ(windows.size(), 1);
    const analysis::AnalysisWindow* window = windows[0];
    EXPECT_EQ(window->windowTitle(), "데이터 분석: " + QFileInfo(path).fileName());
    EXPECT_EQ(window->x_combo->currentText(), "Time");
    EXPECT_EQ(window->y_combo->currentText(), "Altitude");
    ASSERT_NE(window->chart(), nullptr);
    EXPECT_EQ(window->points_drawn(), lines.size());
    EXPECT_EQ(dialogs.of_kind("error").size(), 0u);
}

}  // namespace
