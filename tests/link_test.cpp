// The serial link driven through the main window, with a pseudo-terminal
// playing the receiver.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "captures.hpp"
#include "fake_dialogs.hpp"
#include "nmea_reader_app.hpp"
#include "virtual_port.hpp"
#include "window_driver.hpp"
#include "wine.hpp"

namespace {

// Some checks need Linux: threads and handles counted through /proc, a device
// renamed by a symlink (a re-plugged USB adapter keeping its name).
#ifdef __linux__
#define SKIP_OFF_LINUX(why)
#else
#define SKIP_OFF_LINUX(why) GTEST_SKIP() << why
#endif
constexpr const char* counts_in_proc = "counts threads and handles through Linux's /proc";
constexpr const char* renames_by_symlink = "keeps a port's name across a re-plug with a symlink";

// Reader threads still alive, by the name the link gives them (Qt starts
// helper threads of its own, which must not count).
int reader_threads() {
    int count = 0;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "serial-reader") ++count;
    }
    return count;
}

// File handles this process holds on the given device.
int handles_on(const QString& device) {
    int count = 0;
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == device) ++count;
    }
    return count;
}

// File handles this process holds on any pseudo-terminal.
int pty_handles() {
    int count = 0;
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget().startsWith("/dev/pts/")) ++count;
    }
    return count;
}

// Whether count() reaches `expected` within the deadline. A joined thread
// leaves /proc a little after QThread::wait() returns, so counts of threads
// and handles are awaited, never read once.
template <class Count>
bool settles_at(Count&& count, int expected, int ms = 5000) {
    return QTest::qWaitFor([&] { return count() == expected; }, ms);
}

// A device that does not answer, played on the reader thread: whoever
// enters waits until the test lets it go (at most 30 s, so that a failing
// test still ends). Shared with the thread, which may outlive the test's
// wait for it.
class Gate {
public:
    void hold() {
        std::unique_lock lock(mutex_);
        ++entered_;
        open_changed_.wait_for(lock, std::chrono::seconds(30), [&] { return open_; });
        ++left_;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        open_changed_.notify_all();
    }
    int entered() {
        const std::lock_guard lock(mutex_);
        return entered_;
    }
    // Someone is held at the gate now.
    bool holding() {
        const std::lock_guard lock(mutex_);
        return entered_ > left_;
    }

private:
    std::mutex mutex_;
    std::condition_variable open_changed_;
    int entered_ = 0;
    int left_ = 0;
    bool open_ = false;
};

// An opener whose device never answers the open itself.
serial::PortOpener opens_only_past(std::shared_ptr<Gate> gate) {
    return [gate](QSerialPort& port, QIODevice::OpenMode mode) {
        gate->hold();
        return port.open(mode);
    };
}

// An opener whose device opens, then never returns from the first read:
// its reader thread is held up there.
serial::PortOpener reads_only_past(std::shared_ptr<Gate> gate) {
    return [gate](QSerialPort& port, QIODevice::OpenMode mode) {
        if (!port.open(mode)) return false;
        QObject::connect(&port, &QSerialPort::readyRead, &port, [gate] { gate->hold(); });
        return true;
    };
}

const std::string some_gga = "$GNGGA,092543.00,,,,,0,00,99.99,,,,,,*7A\r\n";

struct Link : ::testing::Test {
    FakeDialogs dialogs;
    QMainWindow root;
    NMEAReaderApp app{&root, dialogs, QDir::tempPath()};
    WindowDriver driver{app};
    VirtualPort port;

    void SetUp() override { REQUIRE_RECEIVING_PORT(port); }
};

// Tests that only open the port, or fail to.
struct LinkOpening : Link {
    void SetUp() override { REQUIRE_VIRTUAL_PORT(port); }
};

TEST_F(LinkOpening, ConnectFailuresShowTheReasonAndChangeNothing) {
    const std::pair<QString, QString> cases[] = {
        {"", "115200"},
        {"/dev/no-such-receiver", "115200"},
        {port.name(), "fast"},
        {port.name(), "99999999999"},
    };
    for (const auto& [name, baud] : cases) {
        SCOPED_TRACE((name + " @ " + baud).toStdString());
        dialogs.shown.clear();
        driver.connect_to(name, baud);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, "error");
        EXPECT_EQ(dialogs.shown[0].title, "오류");
        EXPECT_TRUE(dialogs.shown[0].text.startsWith("연결 실패: ")) << dialogs.shown[0].text.toStdString();
        EXPECT_GT(dialogs.shown[0].text.size(), QString("연결 실패: ").size());  // a reason follows
        EXPECT_FALSE(driver.connected());
        EXPECT_EQ(app.btn_connect->text(), "연결");
        EXPECT_FALSE(app.btn_start->isEnabled());
    }
}

TEST_F(Link, RealCaptureReachesTheDashboard) {
    driver.connect_to(port.name());
    ASSERT_TRUE(driver.connected());
    EXPECT_EQ(app.btn_connect->text(), "연결 해제");
    EXPECT_TRUE(app.btn_start->isEnabled());
    EXPECT_FALSE(app.btn_stop->isEnabled());

    ASSERT_TRUE(port.send(read_capture("gpsd-ublox-zedf9r-rtk-float-gst.nmea")));
    // The capture's last epoch: GGA 231437.00 4503.94634N 00739.54434E quality 5
    // alt 256.4, VTG 0.062 km/h, GST sigmas 0.043 0.068 0.084.
    ASSERT_TRUE(driver.wait_for_shown("time", "08:14:37", 5000)) << driver.shown("time").toStdString();
    ASSERT_TRUE(driver.wait_for_shown("alt_err", "0.084"));
    EXPECT_EQ(driver.shown("rtk"), "RTK Float");
    EXPECT_EQ(driver.shown("lat"), "45.0657723");
    EXPECT_EQ(driver.shown("lon"), "7.6590723");
    EXPECT_EQ(driver.shown("alt"), "256.40");
    EXPECT_EQ(driver.shown("speed"), "0.062");
    EXPECT_EQ(driver.shown("horiz_err_avg"), "0.056");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Link, BlankAndBrokenLinesAsTheReceiverSendsThem) {
    driver.connect_to(port.name());
    ASSERT_TRUE(driver.connected());
    // White space only, and bytes that are all invalid UTF-8: no line at all,
    // so the dashboard is not even refreshed.
    ASSERT_TRUE(port.send("   \t\r\n\r\n\xff\xfe\r\n"));
    QTest::qWait(300);
    EXPECT_TRUE(driver.all_blank());

    // Invalid bytes inside a sentence are dropped and the rest is used.
    ASSERT_TRUE(
        port.send("$GPGGA,09\xff"
                  "0507,3730.0,S,12700.0,E,4,12,0.5,52.0,M,,M,,\r\n"));
    ASSERT_TRUE(driver.wait_for_shown("time", "18:05:07"));
    EXPECT_EQ(driver.shown("lat"), "-37.5000000");
    EXPECT_EQ(driver.shown("rtk"), "RTK Fixed");

    // A line without its line feed is used once the receiver has been silent for a second.
    ASSERT_TRUE(port.send("$GPGGA,010203,3730.0,N,12700.0,E,5,12,0.5,52.0,M,,M,,"));
    ASSERT_TRUE(driver.wait_for_shown("time", "10:02:03", 3000));
    EXPECT_EQ(driver.shown("rtk"), "RTK Float");
}

TEST_F(Link, DisconnectBlanksAndTheNextConnectionShowsTheKeptRecord) {
    driver.connect_to(port.name());
    ASSERT_TRUE(port.send("$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64\r\n"));
    ASSERT_TRUE(driver.wait_for_shown("alt", "257.40"));

    driver.press_connect();  // 연결 해제
    EXPECT_FALSE(driver.connected());
    EXPECT_EQ(app.btn_connect->text(), "연결");
    EXPECT_FALSE(app.btn_start->isEnabled());
    QTest::qWait(50);  // anything still queued from the old link must not come back
    EXPECT_TRUE(driver.all_blank());

    driver.connect_to(port.name());
    ASSERT_TRUE(driver.connected());
    ASSERT_TRUE(port.send("$GPGSV,3,1,11,04,02,085,16*6F\r\n"));  // changes nothing in the record
    ASSERT_TRUE(driver.wait_for_shown("time", "08:14:08"));
    EXPECT_EQ(driver.shown("alt"), "257.40");
    EXPECT_EQ(driver.shown("rtk"), "RTK Float");
}

TEST_F(Link, UnpluggedReceiverEndsTheReaderSilently) {
    driver.connect_to(port.name());
    ASSERT_TRUE(driver.connected());
    ASSERT_TRUE(port.send("$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64\r\n$GPG"));
    ASSERT_TRUE(driver.wait_for_shown("rtk", "RTK Float"));

    port.unplug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.ser->reader_running(); }, 3000));
    // No message; the panel stays connected until the user presses the button.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(app.btn_connect->text(), "연결 해제");
    EXPECT_TRUE(app.btn_start->isEnabled());

    driver.press_connect();
    EXPECT_FALSE(driver.connected());
    EXPECT_EQ(app.btn_connect->text(), "연결");
    EXPECT_TRUE(driver.all_blank());
}

TEST_F(Link, ConnectDisconnectCyclesWhileStreaming) {
    SKIP_OFF_LINUX(counts_in_proc);
    const std::string capture = read_capture("gpsd-ublox-zedf9r-rtk-float-gst.nmea");
    std::atomic<bool> streaming{true};
    std::thread receiver([&] {
        // Whole sentences and odd cuts, as fast as the pty takes them.
        std::size_t at = 0;
        while (streaming) {
            const std::size_t n = 1 + (at * 7) % 97;
            port.offer(std::string_view(capture).substr(at % capture.size(), n));
            at += n;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    const int handles_before = handles_on(port.name());  // the test's own side of the port
    for (int cycle = 0; cycle < 200; ++cycle) {
        driver.connect_to(port.name());
        ASSERT_TRUE(driver.connected()) << "cycle " << cycle;
        QTest::qWait(cycle % 5);  // disconnect at varying points of a line
        driver.press_connect();
        ASSERT_FALSE(driver.connected());
    }
    streaming = false;
    receiver.join();

    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(driver.all_blank());
    EXPECT_TRUE(settles_at(reader_threads, 0)) << reader_threads();                    // every reader thread has ended
    EXPECT_TRUE(settles_at([&] { return handles_on(port.name()); }, handles_before));  // and let go of the port
}

TEST_F(Link, ClosingInEveryStateEndsTheLinkCleanly) {
    SKIP_OFF_LINUX(counts_in_proc);
    const int handles_before = handles_on(port.name());  // the test's own side of the port
    const auto close_window = [&](bool answer_ok) {
        dialogs.answers = {answer_ok};
        root.show();
        return root.close();
    };

    EXPECT_TRUE(close_window(true));  // idle: no question
    EXPECT_TRUE(dialogs.of_kind("question").empty());

    driver.connect_to(port.name());
    ASSERT_TRUE(port.send("$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64\r\n"));
    ASSERT_TRUE(driver.wait_for_shown("rtk", "RTK Float"));
    EXPECT_TRUE(settles_at(reader_threads, 1));  // the counters see a live link
    EXPECT_TRUE(settles_at([&] { return handles_on(port.name()); }, handles_before + 1));
    EXPECT_TRUE(close_window(true));  // connected: closes without asking
    EXPECT_FALSE(driver.connected());
    EXPECT_TRUE(dialogs.of_kind("question").empty());

    driver.connect_to(port.name());
    driver.start_recording("1");
    EXPECT_FALSE(close_window(false));  // recording, Cancel: everything goes on
    EXPECT_TRUE(driver.connected());
    EXPECT_TRUE(driver.recording());
    EXPECT_TRUE(close_window(true));  // recording, OK: discarded and shut down
    EXPECT_FALSE(driver.connected());
    EXPECT_EQ(dialogs.of_kind("question").size(), 2u);
    EXPECT_TRUE(dialogs.of_kind("info").empty());

    EXPECT_TRUE(settles_at(reader_threads, 0)) << reader_threads();
    EXPECT_TRUE(settles_at([&] { return handles_on(port.name()); }, handles_before));
}

// A GGA whose altitude tells the rows apart.
std::string gga_at(int altitude) {
    return "$GNGGA,231408.00,4503.94632,N,00739.54368,E,4,12,0.82," + std::to_string(altitude) +
           ".0,M,47.2,M,1.0,0041\r\n";
}

// The port name a USB adapter keeps across a re-plug: a link that can be
// pointed at a new pseudo-terminal.
struct PlugName {
    QTemporaryDir dir;
    QString path = dir.filePath("ttyUSB0");
    bool point_at(const QString& device) {
        QFile::remove(path);
        return QFile::link(device, path);
    }
};

TEST_F(Link, SilenceTurnsTheValuesGreyUntilALineArrives) {
    driver.connect_to(port.name());
    ASSERT_TRUE(port.send(gga_at(250)));
    ASSERT_TRUE(driver.wait_for_shown("alt", "250.00"));
    EXPECT_FALSE(driver.values_grey());
    EXPECT_TRUE(driver.link_status().isEmpty());

    // Three seconds without a line: grey, the texts kept, and since when.
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.values_grey(); }, 6000));
    EXPECT_EQ(driver.shown("alt"), "250.00");
    EXPECT_TRUE(driver.link_status().startsWith("수신 없음 ")) << driver.link_status().toStdString();
    const int seconds = driver.link_status().mid(6).chopped(1).toInt();
    EXPECT_GE(seconds, 3);
    EXPECT_EQ(driver.link_status(), QString("수신 없음 %1초").arg(seconds));

    ASSERT_TRUE(port.send(gga_at(251)));
    ASSERT_TRUE(driver.wait_for_shown("alt", "251.00"));
    EXPECT_FALSE(driver.values_grey());
    EXPECT_TRUE(driver.link_status().isEmpty());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Link, LostLinkResumesByItselfOnTheSameName) {
    SKIP_OFF_LINUX(renames_by_symlink);
    PlugName name;
    ASSERT_TRUE(name.point_at(port.name()));
    driver.connect_to(name.path);
    ASSERT_TRUE(driver.connected());
    driver.start_recording("0");  // a row for every line
    ASSERT_TRUE(port.send(gga_at(250)));
    ASSERT_TRUE(driver.wait_for_shown("alt", "250.00"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.rows() == 1; }, 3000));

    port.unplug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.link_status() == "연결 끊김"; }, 1000));
    EXPECT_TRUE(driver.values_grey());
    EXPECT_EQ(driver.shown("alt"), "250.00");
    EXPECT_EQ(app.btn_connect->text(), "연결 해제");  // no box; the button works as ever
    EXPECT_TRUE(driver.recording());
    EXPECT_TRUE(dialogs.shown.empty());

    VirtualPort replugged;
    ASSERT_TRUE(replugged.ok());
    ASSERT_TRUE(name.point_at(replugged.name()));
    // The receiver streams whether or not anyone listens.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            replugged.offer(gga_at(260));
            return driver.shown("alt") == "260.00";
        },
        2000));
    EXPECT_FALSE(driver.values_grey());
    EXPECT_TRUE(driver.link_status().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.rows() >= 2; }, 2000));

    // "연결 해제" saves the recording first, rows before and after the gap.
    driver.press_connect();
    EXPECT_FALSE(driver.connected());
    ASSERT_EQ(dialogs.of_kind("info").size(), 1u);
    EXPECT_EQ(dialogs.shown.back().title, "저장 완료");
    EXPECT_TRUE(driver.link_status().isEmpty());
    EXPECT_FALSE(driver.values_grey());
}

TEST_F(Link, HundredUnplugsDuringARecordingLoseNoRow) {
    SKIP_OFF_LINUX(renames_by_symlink);
    app.link_check_ms = 20;  // the second between attempts, shortened for a hundred of them
    PlugName name;
    auto current = std::make_unique<VirtualPort>();
    ASSERT_TRUE(name.point_at(current->name()));
    const int handles_before = pty_handles();  // the test's own, of the fixture's port and this one
    driver.connect_to(name.path);
    ASSERT_TRUE(driver.connected());
    app.chk_vars[0]->setChecked(false);  // no Time column: rows are told apart by altitude
    driver.start_recording("0");

    constexpr int cycles = 100;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        // Offered until taken: a fresh link may open after the first offers.
        const std::size_t rows_before = driver.rows();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                current->offer(gga_at(1000 + cycle));
                return driver.rows() > rows_before;
            },
            5000))
            << "cycle " << cycle;
        current->unplug();
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver.link_status() == "연결 끊김"; }, 5000)) << "cycle " << cycle;
        current = std::make_unique<VirtualPort>();
        ASSERT_TRUE(current->ok());
        ASSERT_TRUE(name.point_at(current->name()));
    }
    const std::size_t rows = driver.rows();
    driver.stop_recording();
    ASSERT_EQ(dialogs.of_kind("info").size(), 1u);
    const QString saved = dialogs.of_kind("info")[0].text.section('\n', 1);
    QFile csv(QDir::fromNativeSeparators(saved));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << saved.toStdString();
    const QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
    csv.remove();
    ASSERT_EQ(static_cast<std::size_t>(lines.size()), rows + 1);  // every row taken, and the header
    for (int cycle = 0; cycle < cycles; ++cycle) {
        EXPECT_TRUE(lines.filter(QRegularExpression("^\\D*" + QString::number(1000 + cycle) + "\\.0+,")).size() >= 1)
            << "no row of cycle " << cycle;
    }

    driver.press_connect();
    EXPECT_FALSE(driver.connected());
    EXPECT_TRUE(settles_at(reader_threads, 0)) << reader_threads();
    EXPECT_TRUE(settles_at(pty_handles, handles_before)) << pty_handles();  // none left on any of the hundred
    EXPECT_EQ(dialogs.of_kind("error").size(), 0u);
}

// A port that never answers (a Bluetooth receiver switched off or out of
// range; under Wine, a COM port with nothing behind it) fails the connect
// within the bound with the reason, and the window stays as it was; once the
// device lets go, the port connects again.
TEST_F(LinkOpening, APortThatNeverAnswersFailsTheConnectAndTheWindowGoesOn) {
    const auto gate = std::make_shared<Gate>();
    app.port_answer_ms = 300;
    app.open_port = opens_only_past(gate);
    for (int attempt = 0; attempt < 2; ++attempt) {  // the second is answered at once
        dialogs.shown.clear();
        driver.connect_to(port.name());
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, "연결 실패: 포트가 응답하지 않습니다");
        EXPECT_FALSE(driver.connected());
        EXPECT_EQ(app.btn_connect->text(), "연결");
        EXPECT_TRUE(app.btn_connect->isEnabled());
        EXPECT_TRUE(app.btn_replay->isEnabled());
    }
    EXPECT_EQ(gate->entered(), 1) << "no second thread is sent into a port that holds the first";
    gate->release();
    app.open_port = {};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            dialogs.shown.clear();
            driver.connect_to(port.name());
            return driver.connected();
        },
        5000));
    driver.press_connect();
}

// Closing the window, or disconnecting, never waits for good on a reader
// held up in its port.
TEST_F(Link, ClosingNeverHangsOnAReaderHeldUpInItsPort) {
    const auto gate = std::make_shared<Gate>();
    app.port_answer_ms = 300;
    app.open_port = reads_only_past(gate);
    driver.connect_to(port.name());
    ASSERT_TRUE(driver.connected());
    ASSERT_TRUE(port.send(some_gga));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->entered() == 1; }, 5000));
    EXPECT_TRUE(root.close());
    EXPECT_TRUE(gate->holding()) << "closed without waiting for the port";
    EXPECT_FALSE(driver.connected());
    gate->release();
}

TEST_F(Link, HealthLineTellsWhatArrives) {
    app.link_check_ms = 100;
    driver.connect_to(port.name());
    ASSERT_TRUE(driver.connected());
    const std::string gga = "$GNGGA,231408.00,4503.94632,N,00739.54368,E,4,14,0.61,257.4,M,47.2,M,1.2,0041*6D\r\n";
    const std::string broken = "$GNGGA,231408.00,4503.94632,N,00739.54368,E,4,14,0.61,257.4,M,47.2,M,1.2,0041*00\r\n";
    const auto health = [&] { return app.lbl_health->text(); };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            port.offer(gga);
            return health().contains("GGA") && health().contains("위성 14 · HDOP 0.61 · 보정 경과 1.2 s");
        },
        5000))
        << health().toStdString();
    EXPECT_TRUE(health().contains("체크섬 오류 0")) << health().toStdString();
    ASSERT_TRUE(port.send(broken));
    ASSERT_TRUE(QTest::qWaitFor([&] { return health().contains("체크섬 오류 1"); }, 3000)) << health().toStdString();

    driver.press_connect();
    EXPECT_TRUE(health().isEmpty());
}

// Opening a link that is already open must answer, not wait for a start
// that never comes.
TEST(SerialLinkAlone, OpeningAnOpenLinkFailsWithAReason) {
    VirtualPort port;
    REQUIRE_VIRTUAL_PORT(port);
    serial::SerialLink link([](std::string_view) {});
    ASSERT_EQ(link.open(port.name(), 115200), std::nullopt);
    EXPECT_EQ(link.open(port.name(), 115200), std::optional<QString>("the link is already open"));
    EXPECT_TRUE(link.reader_running());
    link.close();
    EXPECT_FALSE(link.reader_running());
}

// A port whose open never returns is given up after the bound, with the
// reason; while its opener is still held up the port is not tried again,
// and once it lets go the thread ends by itself, closing the port it opened
// too late, and the port opens again.
TEST(SerialLinkAlone, APortThatNeverOpensIsGivenUpWithAReason) {
    VirtualPort port;
    REQUIRE_VIRTUAL_PORT(port);
    const auto gate = std::make_shared<Gate>();
    serial::SerialLink link([](std::string_view) {});
    link.answer_ms = 300;
    link.open_port = opens_only_past(gate);
    const std::optional<QString> not_answering(serial::SerialLink::not_answering_reason);
    EXPECT_EQ(link.open(port.name(), 115200), not_answering);
    EXPECT_TRUE(gate->holding());
    EXPECT_FALSE(link.reader_running());
    EXPECT_EQ(link.open(port.name(), 115200), not_answering);
    EXPECT_EQ(gate->entered(), 1);
    gate->release();
    link.open_port = {};
    EXPECT_TRUE(QTest::qWaitFor([&] { return link.open(port.name(), 115200) == std::nullopt; }, 5000));
    EXPECT_TRUE(link.reader_running());
    link.close();
#ifdef __linux__
    EXPECT_TRUE(settles_at(reader_threads, 0)) << reader_threads();
#endif
}

// A reader held up inside a read is let go of at close: close returns, and
// what that thread reads once it lets go is handed to nobody.
TEST(SerialLinkAlone, AReaderHeldUpInAReadIsLetGoOfAtClose) {
    VirtualPort port;
    REQUIRE_RECEIVING_PORT(port);
    const auto gate = std::make_shared<Gate>();
    const auto lines = std::make_shared<std::atomic<int>>(0);
    serial::SerialLink link([lines](std::string_view) { ++*lines; });
    link.answer_ms = 300;
    link.open_port = reads_only_past(gate);
    ASSERT_EQ(link.open(port.name(), 115200), std::nullopt);
    ASSERT_TRUE(port.send(some_gga));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->entered() == 1; }, 5000));
    link.close();
    EXPECT_TRUE(gate->holding()) << "closed without waiting for the port";
    EXPECT_FALSE(link.reader_running());
    gate->release();
#ifdef __linux__
    EXPECT_TRUE(settles_at(reader_threads, 0)) << reader_threads();
#else
    QTest::qWait(300);  // what must not come is given the time to
#endif
    EXPECT_EQ(lines->load(), 0);
}

// What the program writes (a caster's corrections) reaches the receiver
// unchanged, every byte value included.
TEST(SerialLinkAlone, WrittenBytesReachTheReceiverUnchanged) {
    VirtualPort port;
    REQUIRE_VIRTUAL_PORT(port);
    serial::SerialLink link([](std::string_view) {});
    ASSERT_EQ(link.open(port.name(), 115200), std::nullopt);
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i) bytes.append(static_cast<char>(i * 7));
    link.write(bytes);
    std::string received;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            received += port.take_received();
            return received.size() >= static_cast<std::size_t>(bytes.size());
        },
        5000))
        << received.size();
    EXPECT_EQ(received, bytes.toStdString());
    link.close();
}

// A device its user may only read (a port of another group, a read-only
// udev rule) is still read; what is written to it goes nowhere, and the link
// says so. Root may open any pseudo-terminal for writing, so the kernel's
// refusal is played by the opener, in front of the real fallback; as any
// other user a read-only pseudo-terminal plays it too.
TEST(SerialLinkAlone, ADeviceThatMayOnlyBeReadIsOpenedForReading) {
    const serial::PortOpener refuses_writing = [](QSerialPort& port, QIODevice::OpenMode mode) {
        return !mode.testFlag(QIODevice::WriteOnly) && port.open(mode);
    };
    const serial::PortOpener refuses_all = [](QSerialPort&, QIODevice::OpenMode) { return false; };
    struct Case {
        const char* what;
        serial::PortOpener opener;
        bool read_only_device;  // the pseudo-terminal's own permissions
        bool opens;
        bool writable;
    };
    std::vector<Case> cases = {
        {"read and write", {}, false, true, true},
        {"read only", refuses_writing, false, true, false},
        {"neither", refuses_all, false, false, false},
    };
#ifndef _WIN32
    if (::geteuid() != 0) cases.push_back({"read only by its permissions", {}, true, true, false});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualPort port;
        REQUIRE_RECEIVING_PORT(port);
#ifndef _WIN32
        if (c.read_only_device) {
            ASSERT_EQ(::chmod(port.name().toLocal8Bit().constData(), 0444), 0);
        }
#endif
        std::mutex lines_mutex;
        std::vector<std::string> lines;
        serial::SerialLink link([&](std::string_view line) {
            const std::lock_guard lock(lines_mutex);
            lines.emplace_back(line);
        });
        link.open_port = c.opener;
        const std::optional<QString> failure = link.open(port.name(), 115200);
        ASSERT_EQ(!failure, c.opens) << failure.value_or("").toStdString();
        if (!c.opens) continue;
        EXPECT_EQ(link.writable(), c.writable);

        link.write("corrections");
        ASSERT_TRUE(port.send("$GNGGA,092543.00,,,,,0,00,99.99,,,,,,*7A\r\n"));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const std::lock_guard lock(lines_mutex);
                return lines.size() == 1;
            },
            5000));
        std::string received;
        if (c.writable) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    received += port.take_received();
                    return received.size() >= std::string_view("corrections").size();
                },
                5000));
        } else {
            QTest::qWait(300);  // what must not come is given the time to
            received = port.take_received();
        }
        EXPECT_EQ(received, c.writable ? "corrections" : "");
        link.close();
    }
}

// A receiver that takes corrections more slowly than they come (a slow
// baud rate, a busy receiver) gets whole writes or none: the oldest that
// wait are sent, the newest dropped and counted, never a write cut short.
TEST(SerialLinkAlone, WritesTheReceiverCannotTakeAreDroppedWholeAndCounted) {
    if (under_wine()) GTEST_SKIP() << "the port broker takes whatever is written into its own large socket buffers";
    VirtualPort port;
    REQUIRE_VIRTUAL_PORT(port);
    serial::SerialLink link([](std::string_view) {});
    ASSERT_EQ(link.open(port.name(), 115200), std::nullopt);
    // Nobody reads the receiver's side: the kernel's buffer fills, then the link's.
    constexpr int writes = 100;
    constexpr int write_bytes = 4096;
    for (int i = 0; i < writes; ++i) link.write(QByteArray(write_bytes, static_cast<char>(i)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.bytes_dropped() > 0; }, 5000));
    // Now the receiver catches up with what was kept.
    std::string received;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            received += port.take_received();
            return received.size() + link.bytes_dropped() == std::size_t{writes} * write_bytes;
        },
        10000))
        << received.size() << " received, " << link.bytes_dropped() << " dropped";
    ASSERT_EQ(received.size() % write_bytes, 0u);
    int last = -1;
    for (std::size_t at = 0; at < received.size(); at += write_bytes) {
        const std::string_view one(received.data() + at, write_bytes);
        const int which = static_cast<unsigned char>(one.front());
        EXPECT_EQ(one.find_first_not_of(one.front()), std::string_view::npos) << "write " << which << " is whole";
        EXPECT_GT(which, last) << "in order";
        last = which;
    }
    EXPECT_EQ(static_cast<unsigned char>(received.front()), 0) << "the first write is never dropped";
    EXPECT_GE(link.bytes_dropped(), std::uint64_t{write_bytes});
    link.close();
}

}  // namespace
