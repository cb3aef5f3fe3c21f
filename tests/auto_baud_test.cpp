// "자동" in the baud box, through the main window: a receiver behind a
// pseudo-terminal that is heard only at its own rate. A pseudo-terminal
// times no bit, but it keeps the speed the program sets on it; the receiver
// reads that speed and sends its sentences only while it matches, and what
// a UART at another rate would make of them (noise) otherwise.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_dialogs.hpp"
#include "nmea_reader_app.hpp"
#include "virtual_port.hpp"
#include "window_driver.hpp"

namespace {

// A u-blox F9's epoch: GGA (RTK Float, 257.4 m), RMC and GST.
const std::string epoch =
    "$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64\r\n"
    "$GNRMC,231408.00,A,4503.94632,N,00739.54368,E,0.028,,030322,,,R,V*08\r\n"
    "$GNGST,231408.00,10,0.043,0.068,0.84,0.043,0.068,0.084*5A\r\n";

class RateBoundReceiver {
public:
    enum class Says { nmea, noise, nothing };

    RateBoundReceiver(VirtualPort& port, long rate, Says says)
        : port_(port), rate_(rate), says_(says), thread_([this] { run(); }) {}
    ~RateBoundReceiver() {
        running_ = false;
        thread_.join();
    }

    // The speeds the port was seen at since the last call, one per look.
    std::vector<long> take_speeds_seen() {
        const std::lock_guard lock(mutex_);
        return std::exchange(speeds_seen_, {});
    }

private:
    // Ten epochs a second.
    void run() {
        unsigned seed = 1;
        while (running_) {
            const std::optional<long> speed = port_.line_speed();
            {
                const std::lock_guard lock(mutex_);
                speeds_seen_.push_back(speed.value_or(0));
            }
            if (says_ == Says::nmea && speed == rate_) {
                port_.offer(epoch);
            } else if (says_ != Says::nothing) {
                std::string noise(epoch.size() / 4, '\0');
                for (char& c : noise) {
                    seed = seed * 1103515245u + 12345u;
                    c = static_cast<char>(0x80 | ((seed >> 16) & 0x7f));
                }
                port_.offer(noise);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    VirtualPort& port_;
    const long rate_;
    const Says says_;
    std::atomic<bool> running_{true};
    std::mutex mutex_;
    std::vector<long> speeds_seen_;
    std::thread thread_;
};

struct AutoBaud : ::testing::Test {
    FakeDialogs dialogs;
    QMainWindow root;
    NMEAReaderApp app{&root, dialogs, QDir::tempPath()};
    WindowDriver driver{app};
    VirtualPort port;

    void SetUp() override {
        REQUIRE_RECEIVING_PORT(port);
        if (const std::string why = VirtualPort::speed_skip_reason(); !why.empty()) GTEST_SKIP() << why;
        // As a port nobody has set up may be: at a rate the search never tries.
        ASSERT_TRUE(port.set_line_speed(300));
    }
};

// A generous deadline: the search takes a few seconds on any machine.
constexpr int search_deadline_ms = 20000;

TEST_F(AutoBaud, FindsTheReceiversRateShowsItAndFillsTheDashboard) {
    for (const long rate : {38400L, 19200L}) {  // third, and last, in the order tried
        SCOPED_TRACE(rate);
        RateBoundReceiver receiver(port, rate, RateBoundReceiver::Says::nmea);
        ASSERT_TRUE(driver.connect_to(port.name(), "자동"));
        EXPECT_EQ(driver.link_status(), "자동: 속도 찾는 중");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return driver.link_status() == QString("자동: %1").arg(rate); }, search_deadline_ms))
            << driver.link_status().toStdString();
        EXPECT_EQ(port.line_speed(), rate);  // and stays there
        ASSERT_TRUE(driver.wait_for_shown("alt", "257.40"));
        EXPECT_EQ(driver.shown("rtk"), "RTK Float");
        EXPECT_EQ(driver.shown("alt_err"), "0.084");
        EXPECT_FALSE(driver.values_grey());
        EXPECT_EQ(app.baud_combo->currentText(), "자동");  // the choice stays for the next connect
        EXPECT_TRUE(dialogs.shown.empty());
        driver.press_connect();
        ASSERT_FALSE(driver.connected());
        EXPECT_TRUE(driver.link_status().isEmpty());
        ASSERT_TRUE(port.set_line_speed(300));
    }
}

TEST_F(AutoBaud, GivesUpAfterOnePassWithTheReason) {
    struct Case {
        RateBoundReceiver::Says says;
        const char* reason;
    };
    const Case cases[] = {
        {RateBoundReceiver::Says::nothing, "연결 실패: 자동 속도: 수신기에서 아무 데이터도 오지 않았습니다"},
        // A receiver at a rate not in the list: noise at every rate tried.
        {RateBoundReceiver::Says::noise,
         "연결 실패: 자동 속도: 어느 속도에서도 체크섬이 맞는 NMEA 문장을 읽지 못했습니다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        dialogs.shown.clear();
        RateBoundReceiver receiver(port, 1200, c.says);
        ASSERT_TRUE(driver.connect_to(port.name(), "자동"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.shown.empty(); }, search_deadline_ms));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, "error");
        EXPECT_EQ(dialogs.shown[0].title, "오류");
        EXPECT_TRUE(dialogs.shown[0].text.startsWith(QString::fromUtf8(c.reason)))
            << dialogs.shown[0].text.toStdString();
        // Every rate was tried, and named.
        EXPECT_TRUE(dialogs.shown[0].text.endsWith(
            "(115200, 9600, 38400, 57600, 230400, 460800, 921600, 4800, 19200 bps 시도)"))
            << dialogs.shown[0].text.toStdString();
        const std::vector<long> looks = receiver.take_speeds_seen();
        const std::set<long> seen(looks.begin(), looks.end());
        for (const long rate : {115200L, 9600L, 38400L, 57600L, 230400L, 460800L, 921600L, 4800L, 19200L}) {
            EXPECT_TRUE(seen.count(rate)) << rate << " never set";
        }
        // Disconnected as after any failed connect.
        EXPECT_FALSE(driver.connected());
        EXPECT_EQ(app.btn_connect->text(), "연결");
        EXPECT_FALSE(app.btn_start->isEnabled());
        EXPECT_TRUE(driver.all_blank());
        EXPECT_TRUE(driver.link_status().isEmpty());
    }
}

TEST_F(AutoBaud, DisconnectingWhileSearchingStopsTheSearchQuietly) {
    RateBoundReceiver receiver(port, 1200, RateBoundReceiver::Says::noise);
    ASSERT_TRUE(driver.connect_to(port.name(), "자동"));
    // Well into the search: past the first two rates.
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.line_speed() == 38400; }, search_deadline_ms));
    driver.press_connect();
    EXPECT_FALSE(driver.connected());
    EXPECT_TRUE(driver.link_status().isEmpty());
    // Longer than any rate is listened at: the port is not set again, and
    // no failure is told for a search the user ended.
    const std::optional<long> left_at = port.line_speed();
    QTest::qWait(2 * baud::Timing{}.linger_ms);
    EXPECT_EQ(port.line_speed(), left_at);
    EXPECT_TRUE(dialogs.shown.empty());
}

// A typed rate, or one of the two fixed ones, opens at that rate and no
// other, with nothing said about it.
TEST_F(AutoBaud, TypedAndFixedRatesOpenAtThatRateOnly) {
    for (const long rate : {4800L, 9600L, 115200L}) {
        SCOPED_TRACE(rate);
        RateBoundReceiver receiver(port, rate, RateBoundReceiver::Says::nmea);
        ASSERT_TRUE(driver.connect_to(port.name(), QString::number(rate)));
        // Speeds read before the port was opened may still come in with the
        // first one read at the rate; from then on, only what the port is at.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<long> looks = receiver.take_speeds_seen();
                return std::find(looks.begin(), looks.end(), rate) != looks.end();
            },
            5000));
        ASSERT_TRUE(driver.wait_for_shown("alt", "257.40", 5000));
        std::vector<long> looks;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<long> more = receiver.take_speeds_seen();
                looks.insert(looks.end(), more.begin(), more.end());
                return looks.size() >= 5;
            },
            5000));
        EXPECT_EQ(std::set<long>(looks.begin(), looks.end()), std::set<long>{rate});
        EXPECT_TRUE(driver.link_status().isEmpty());
        driver.press_connect();
        ASSERT_FALSE(driver.connected());
        ASSERT_TRUE(port.set_line_speed(300));
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
