// "파일 재생" as its user drives it: a real capture played through the live
// view gives the recording a port gives; the pace follows the receiver's
// times; pause, the position slider and the end; a port and a file never at
// once, and no NTRIP while a file plays (nor the other way round).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "captures.hpp"
#include "epoch_reader.hpp"
#include "fake_dialogs.hpp"
#include "line_assembler.hpp"
#include "nmea_reader_app.hpp"
#include "ntrip_dialog.hpp"
#include "replay_controls.hpp"
#include "virtual_port.hpp"
#include "window_driver.hpp"

namespace {

const QString binary_capture = "bosch-ublox-rtk-fixed-2hz-binary-mixed.nmea";
const QString clean_capture = "rosnmea-ublox-rtk-fixed-2hz.nmea";

QString capture_path(const QString& name) {
    return QString(NMEA_TEST_DATA_DIR) + "/" + name;
}

// The lines the link makes of a capture's bytes (the last one, without a
// line feed, once the port falls silent).
std::size_t framed_line_count(const std::string& bytes) {
    serial::LineAssembler assembler;
    std::size_t count = 0;
    const auto counted = [&](std::string_view) { ++count; };
    assembler.feed(bytes, counted);
    assembler.flush(counted);
    return count;
}

// A saved CSV's rows without their first column (the PC's clock), header included.
std::vector<QString> rows_without_time(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    std::vector<QString> rows;
    for (const QString& line : QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts)) {
        rows.push_back(line.section(',', 1));
    }
    return rows;
}

// The path a "저장 완료" box names.
QString saved_path(const FakeDialogs& dialogs) {
    const auto saved = dialogs.of_kind("info");
    if (saved.empty() || saved.back().title != "저장 완료") return {};
    return saved.back().text.section('\n', 1);
}

class ReplayApp : public ::testing::Test {
protected:
    QTemporaryDir save_dir;
    FakeDialogs dialogs;
    QMainWindow root;
    NMEAReaderApp app{&root, dialogs, save_dir.path(), save_dir.path()};
    WindowDriver driver{app};

    QString status() const { return driver.link_status(); }
    bool wait_for_end(int ms) {
        return QTest::qWaitFor([&] { return !driver.replaying(); }, ms);
    }
};

TEST_F(ReplayApp, AtFullSpeedRecordsWhatAPortGivesOfTheSameCapture) {
    const std::string bytes = read_capture(binary_capture.toStdString());
    ASSERT_FALSE(bytes.empty());
    const std::size_t lines = framed_line_count(bytes);
    ASSERT_GT(lines, 200u);

    // The capture played by a file: started paused at its first line, the
    // recording started, then as fast as possible.
    dialogs.files = {capture_path(binary_capture)};
    ASSERT_TRUE(driver.start_replay("1×", true));
    EXPECT_EQ(status(), "재생 일시 정지");
    ASSERT_TRUE(driver.start_recording("0"));
    ASSERT_TRUE(driver.choose_speed("최대"));
    driver.set_paused(false);
    ASSERT_TRUE(wait_for_end(30000));
    EXPECT_EQ(status(), "재생 끝");
    const QString replayed = saved_path(dialogs);  // the recording is saved as at a disconnect
    ASSERT_FALSE(replayed.isEmpty());
    EXPECT_FALSE(driver.recording());
    EXPECT_TRUE(driver.values_grey());
    EXPECT_EQ(driver.shown("rtk"), "RTK Fixed");
    EXPECT_EQ(driver.replay_position(), "15:12:10 UTC · " + binary_capture);

    // The same bytes through a pseudo-terminal, recorded at interval 0.
    FakeDialogs port_dialogs;
    QMainWindow port_root;
    NMEAReaderApp port_app(&port_root, port_dialogs, save_dir.path(), save_dir.path());
    WindowDriver port_driver(port_app);
    VirtualPort receiver;
    REQUIRE_RECEIVING_PORT(receiver);
    ASSERT_TRUE(port_driver.connect_to(receiver.name()));
    EXPECT_FALSE(port_driver.can_replay());
    ASSERT_TRUE(port_driver.start_recording("0"));
    for (std::size_t at = 0; at < bytes.size(); at += 4096) ASSERT_TRUE(receiver.send(bytes.substr(at, 4096)));
    ASSERT_TRUE(port_driver.wait_for_rows(lines, 15000)) << port_driver.rows() << " rows of " << lines;
    port_driver.stop_recording();
    const QString through_port = saved_path(port_dialogs);
    ASSERT_FALSE(through_port.isEmpty());

    const std::vector<QString> expected = rows_without_time(through_port);
    const std::vector<QString> got = rows_without_time(replayed);
    ASSERT_EQ(expected.size(), lines + 1);  // and the header
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t row = 0; row < expected.size(); ++row) {
        ASSERT_EQ(got[row].toStdString(), expected[row].toStdString()) << "row " << row;
    }
}

TEST_F(ReplayApp, At10xTakesATenthOfTheLogsTime) {
    // The first 30 s of a 2 Hz capture.
    const std::vector<std::string> all = capture_lines(clean_capture.toStdString());
    ASSERT_GE(all.size(), 120u);
    const QString path = QDir(save_dir.path()).filePath("first-30s.nmea");
    {
        std::ofstream out(std::filesystem::path(path.toStdU16String()), std::ios::binary);
        for (std::size_t i = 0; i < 120; ++i) out << all[i] << "\r\n";
    }
    const auto first = replay::receiver_time(all.front());
    const auto last = replay::receiver_time(all[119]);
    ASSERT_TRUE(first && last);
    const double log_s = *last - *first;
    ASSERT_NEAR(log_s, 29.5, 0.01);

    dialogs.files = {path};
    QElapsedTimer wall;
    wall.start();
    ASSERT_TRUE(driver.start_replay("10×"));
    EXPECT_EQ(status(), "파일 재생 중 (10×)");
    EXPECT_FALSE(driver.can_connect());
    ASSERT_TRUE(wait_for_end(60000));
    const double took_s = static_cast<double>(wall.elapsed()) / 1000;
    EXPECT_GE(took_s, 0.8 * log_s / 10);     // paced: no faster than the log allows
    EXPECT_LE(took_s, 3 * log_s / 10 + 10);  // and not stuck
    EXPECT_EQ(status(), "재생 끝");
    EXPECT_TRUE(driver.can_connect());
    EXPECT_EQ(app.btn_replay->text(), "파일 재생");
    EXPECT_EQ(driver.shown("time"), "18:26:11");  // the last epoch, 09:26:11.5 UTC, at KST
}

TEST_F(ReplayApp, PauseHoldsTheSliderJumpsAndTheEndIsSaid) {
    dialogs.files = {capture_path(clean_capture)};
    ASSERT_TRUE(driver.start_replay("1×"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.replay_position().contains("09:25:"); }, 5000))
        << driver.replay_position().toStdString();

    driver.set_paused(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "재생 일시 정지"; }, 3000));
    EXPECT_TRUE(driver.values_grey());
    QTest::qWait(300);  // the last progress shown
    const QString held = driver.replay_position();
    const QString held_time = driver.shown("time");
    QTest::qWait(1500);  // three epochs of the log at 1x
    EXPECT_EQ(driver.replay_position(), held);
    EXPECT_EQ(driver.shown("time"), held_time);

    // To nine tenths of the file: the log's last seconds (it spans 09:25:42 to 09:26:42).
    driver.seek_to(0.9);
    driver.set_paused(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.replay_position().contains("09:26:3"); }, 5000))
        << driver.replay_position().toStdString();
    EXPECT_GE(app.replay_controls->slider_position->value(), 900);
    EXPECT_FALSE(driver.values_grey());

    ASSERT_TRUE(driver.choose_speed("최대"));
    ASSERT_TRUE(wait_for_end(10000));
    EXPECT_EQ(status(), "재생 끝");
    EXPECT_TRUE(driver.replay_position().startsWith("09:26:41.5 UTC · ")) << driver.replay_position().toStdString();
    EXPECT_TRUE(dialogs.of_kind("error").empty());
}

// Each file played is another receiver: nothing of the one before (its GST
// errors, its position) reaches the next one's dashboard or recording. At
// the end the status and the time under the slider are final before the
// save's box comes; the health line greys with the values, and the slider
// stays at the end.
TEST_F(ReplayApp, EachReplayStartsCleanAndEndsBeforeItsBox) {
    // Turin, RTK float, with GST.
    dialogs.files = {capture_path("gpsd-ublox-zedf9r-rtk-float-gst.nmea")};
    ASSERT_TRUE(driver.start_replay("최대"));
    ASSERT_TRUE(wait_for_end(30000));
    ASSERT_NE(driver.shown("horiz_err_avg"), "0.000");
    ASSERT_TRUE(driver.shown("lat").startsWith("45.")) << driver.shown("lat").toStdString();

    // Near Stuttgart, RTK fixed, no GST; recorded from its first line.
    struct AtTheBox {
        QString status, position;
        bool health_grey = false;
    };
    std::vector<AtTheBox> at_box;
    dialogs.on_shown = [&](const FakeDialogs::Shown& shown) {
        if (shown.title == "저장 완료") at_box.push_back({status(), driver.replay_position(), driver.health_grey()});
    };
    dialogs.files = {capture_path(clean_capture)};
    ASSERT_TRUE(driver.start_replay("최대", true));
    EXPECT_EQ(driver.shown("horiz_err_avg"), "-");
    EXPECT_FALSE(driver.health_grey());
    ASSERT_TRUE(driver.start_recording("0"));
    driver.set_paused(false);
    ASSERT_TRUE(wait_for_end(30000));
    ASSERT_EQ(at_box.size(), 1u);
    EXPECT_EQ(at_box[0].status, "재생 끝");
    EXPECT_TRUE(at_box[0].position.startsWith("09:26:41.5 UTC · ")) << at_box[0].position.toStdString();
    EXPECT_TRUE(at_box[0].health_grey);
    EXPECT_EQ(app.replay_controls->slider_position->value(), replay::ReplayControls::slider_steps);
    EXPECT_EQ(driver.shown("horiz_err_avg"), "0.000");

    QFile csv(saved_path(dialogs));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 100);
    ASSERT_TRUE(lines[0].endsWith("Time,Altitude,Latitude,Longitude,Speed,Lat_Error,Lon_Error,Alt_Error,RTK_Status"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(',');
        ASSERT_EQ(cells.size(), 9) << lines[i].toStdString();
        EXPECT_FALSE(cells[2].startsWith("45.")) << "Turin's position in row " << i;
        EXPECT_TRUE(cells[5] == "0.0" && cells[6] == "0.0" && cells[7] == "0.0") << "Turin's errors in row " << i;
    }
}

TEST_F(ReplayApp, StoppedByItsUserAndNoCorrectionsWhilePlaying) {
    // A capture with GSV and GSA: the 위성 window and the health line are fed too.
    dialogs.files = {capture_path("gpsd-ublox-zedf9r-rtk-float-gst.nmea")};
    ASSERT_TRUE(driver.start_replay("1×"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.sky_monitor->latest().signal_list.empty(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.lbl_health->text().startsWith("위성 12 · HDOP"); }, 5000))
        << app.lbl_health->text().toStdString();

    // The NTRIP client is refused while a file plays.
    app.btn_ntrip->click();
    NtripDialog* dialog = app.ntrip_dialog;
    ASSERT_NE(dialog, nullptr);
    dialog->host->setText("127.0.0.1");
    dialog->port->setValue(1);
    dialog->mountpoint->setText("MOUNT1");
    dialog->btn_connect->click();
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "파일 재생 중에는 NTRIP을 시작할 수 없습니다. 재생을 먼저 멈추십시오.");
    EXPECT_EQ(app.ntrip_client->state(), ntrip::Client::State::idle);

    // "재생 중지": the values go, the port may be opened again.
    ASSERT_TRUE(driver.wait_for_shown("rtk", "RTK Float"));
    driver.press_replay();
    EXPECT_FALSE(driver.replaying());
    EXPECT_TRUE(driver.all_blank());
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(driver.can_connect());

    // Nor is a file played while the NTRIP client runs (here redialling a
    // port where no caster listens).
    app.btn_ntrip->click();
    dialog->btn_connect->click();
    ASSERT_NE(app.ntrip_client->state(), ntrip::Client::State::idle);
    driver.press_replay();  // no file is asked for
    EXPECT_FALSE(driver.replaying());
    ASSERT_EQ(dialogs.of_kind("error").size(), 2u);
    EXPECT_EQ(dialogs.of_kind("error")[1].text,
              "NTRIP 연결 중에는 파일을 재생할 수 없습니다. NTRIP 연결을 먼저 해제하십시오.");
    app.ntrip_client->stop();

    // A file that cannot be read says so.
    dialogs.files = {QDir(save_dir.path()).filePath("no-such.nmea")};
    driver.press_replay();
    EXPECT_FALSE(driver.replaying());
    ASSERT_EQ(dialogs.of_kind("error").size(), 3u);
    EXPECT_TRUE(dialogs.of_kind("error")[2].text.startsWith("재생 실패: "))
        << dialogs.of_kind("error")[2].text.toStdString();
}

}  // namespace
