// The "위성" window through the main window: a receiver on a pseudo-terminal
// plays a real capture, "위성" opens the window beside the main one, and what
// it shows is what the sky view decodes from the same lines; it greys and
// says why when the receiver falls silent or its cable is pulled.
#include "sky_window.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "captures.hpp"
#include "cn0_bars.hpp"
#include "fake_dialogs.hpp"
#include "nmea_reader_app.hpp"
#include "signal_table.hpp"
#include "sky_colours.hpp"
#include "sky_plot.hpp"
#include "virtual_port.hpp"
#include "window_driver.hpp"

namespace {

QString from(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The first four epochs of a u-blox ZED-F9P in NMEA 4.10: GPS, GLONASS,
// Galileo and BeiDou on two bands each, with signal IDs.
std::vector<std::string> four_epochs() {
    auto lines = capture_lines("gpsd-ublox-zedf9p-gst-multignss.nmea");
    int ggas = 0;
    const auto fifth = std::find_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.rfind("$GNGGA", 0) == 0 && ++ggas == 5; });
    lines.erase(fifth, lines.end());
    return lines;
}

// The table's rows as the decoder sees the same lines, in the table's order.
std::vector<std::vector<QString>> expected_rows(const sky::SkyView& view) {
    std::vector<sky::Signal> signal_list(view.signal_list().begin(), view.signal_list().end());
    std::sort(signal_list.begin(), signal_list.end(), [](const sky::Signal& a, const sky::Signal& b) {
        return std::tuple(a.system, a.number, a.signal_id) < std::tuple(b.system, b.number, b.signal_id);
    });
    const auto number = [](const auto& v) { return v ? QString::number(int(*v)) : QString("-"); };
    std::vector<std::vector<QString>> rows;
    for (const sky::Signal& s : signal_list) {
        // The signal by its name; by its band where the name is not known; "-" without either.
        QString signal = from(sky::signal_name(s.system, s.signal_id));
        if (signal.isEmpty()) signal = from(sky::band_name(s.band));
        if (signal.isEmpty()) signal = "-";
        rows.push_back({from(sky::system_name(s.system)), QString::number(s.number), signal, number(s.elevation),
                        number(s.azimuth), number(s.cn0), s.used ? "예" : "-"});
    }
    return rows;
}

std::vector<std::vector<QString>> shown_rows(const QTableView& table) {
    const QAbstractItemModel& m = *table.model();
    std::vector<std::vector<QString>> rows;
    for (int r = 0; r < m.rowCount(); ++r) {
        std::vector<QString> row;
        for (int c = 0; c < m.columnCount(); ++c) row.push_back(m.index(r, c).data().toString());
        rows.push_back(row);
    }
    return rows;
}

std::string first_difference(const std::vector<std::vector<QString>>& shown,
                             const std::vector<std::vector<QString>>& expected) {
    if (shown.size() != expected.size())
        return std::to_string(shown.size()) + " rows shown, " + std::to_string(expected.size()) + " decoded";
    for (std::size_t r = 0; r < shown.size(); ++r) {
        if (shown[r] != expected[r])
            return "row " + std::to_string(r) + ": shown " +
                   QStringList(shown[r].begin(), shown[r].end()).join('|').toStdString() + ", decoded " +
                   QStringList(expected[r].begin(), expected[r].end()).join('|').toStdString();
    }
    return "none";
}

struct SkyWindowApp : ::testing::Test {
    FakeDialogs dialogs;
    QTemporaryDir save_dir;
    QMainWindow root;
    NMEAReaderApp app{&root, dialogs, save_dir.path()};
    WindowDriver driver{app};
    VirtualPort port;

    void SetUp() override {
        REQUIRE_RECEIVING_PORT(port);
        app.link_check_ms = 100;
        app.sky_monitor->refresh_ms = 50;
        root.show();
        ASSERT_TRUE(driver.connect_to(port.name()));
    }
    sky_window::SkyWindow* window() const { return app.sky_monitor->window(); }
};

TEST_F(SkyWindowApp, ShowsWhatTheDecoderSeesInTheSameLinesWithoutBlockingTheMainWindow) {
    app.btn_sky->click();
    ASSERT_NE(window(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    EXPECT_FALSE(window()->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(app.btn_connect->isEnabled());

    const auto lines = four_epochs();
    sky::SkyView decoder;
    std::string bytes;
    for (const auto& line : lines) {
        decoder.observe(line, 0.0);
        bytes += line + "\r\n";
    }
    const auto expected = expected_rows(decoder);
    ASSERT_GT(expected.size(), 60u);  // four systems, two bands each
    ASSERT_TRUE(port.send(bytes));

    // Live, and nothing said on top, as the rows arrive: read at that moment,
    // since the receiver falls silent once the capture has been sent.
    bool live_then = false, state_hidden_then = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (shown_rows(*window()->table) != expected) return false;
            live_then = window()->live();
            state_hidden_then = window()->lbl_state->isHidden();
            return true;
        },
        10000))
        << first_difference(shown_rows(*window()->table), expected);
    EXPECT_TRUE(live_then);
    EXPECT_TRUE(state_hidden_then);

    // The summary and the bars say the same.
    const sky::Summary summary = sky::summarize(decoder);
    ASSERT_TRUE(summary.mean_cn0_used);
    ASSERT_TRUE(summary.dops.hdop);
    const auto& total = window()->summary_rows.back();
    EXPECT_EQ(total.name->text(), "합계");
    EXPECT_EQ(total.in_view->text(), QString::number(summary.total_in_view()));
    EXPECT_EQ(total.used->text(), QString::number(summary.total_used()));
    const auto& galileo = window()->summary_rows[std::size_t(sky::System::galileo)];
    EXPECT_EQ(galileo.name->text(), "Galileo");
    EXPECT_EQ(galileo.in_view->text(), QString::number(decoder.in_view(sky::System::galileo)));
    EXPECT_EQ(galileo.used->text(), QString::number(decoder.used(sky::System::galileo)));
    EXPECT_FALSE(window()->summary_rows[std::size_t(sky::System::navic)].name->isVisibleTo(window()));
    EXPECT_TRUE(window()->lbl_dops->text().contains(QString("HDOP %1").arg(*summary.dops.hdop, 0, 'f', 2)))
        << window()->lbl_dops->text().toStdString();
    EXPECT_TRUE(window()->lbl_cn0->text().contains(
        QString("사용 위성 평균 C/N0 %1 dB-Hz").arg(*summary.mean_cn0_used, 0, 'f', 1)))
        << window()->lbl_cn0->text().toStdString();
    const std::size_t tracked = std::count_if(decoder.signal_list().begin(), decoder.signal_list().end(),
                                              [](const sky::Signal& s) { return s.cn0.has_value(); });
    EXPECT_EQ(window()->bars->bars().size(), tracked);

    // The health line under the dashboard: the used satellites' mean C/N0.
    const QString cn0 = QString("사용 위성 C/N0 %1 dB-Hz").arg(*summary.mean_cn0_used, 0, 'f', 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.lbl_health->text().contains(cn0); }, 5000))
        << app.lbl_health->text().toStdString() << " lacks " << cn0.toStdString();
}

TEST_F(SkyWindowApp, GreysAndSaysWhyWhenTheReceiverFallsSilentOrIsUnplugged) {
    app.btn_sky->click();
    std::string bytes;
    for (const auto& line : four_epochs()) bytes += line + "\r\n";
    ASSERT_TRUE(port.send(bytes));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window()->table->model()->rowCount() > 60; }, 10000));
    const int rows = window()->table->model()->rowCount();

    // Silent: the last sky stays, in grey, and the window says since when.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window()->lbl_state->text().startsWith("수신 없음"); }, 10000))
        << window()->lbl_state->text().toStdString();
    EXPECT_FALSE(window()->live());
    EXPECT_TRUE(window()->lbl_state->isVisibleTo(window()));
    EXPECT_EQ(window()->table->model()->rowCount(), rows);
    EXPECT_EQ(window()->table->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), sky_window::stale_grey);
    EXPECT_EQ(window()->lbl_dops->palette().color(QPalette::WindowText), sky_window::stale_grey);

    // Lines again: live.
    ASSERT_TRUE(port.send(bytes));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window()->live(); }, 10000));
    EXPECT_FALSE(window()->table->model()->index(0, 0).data(Qt::ForegroundRole).isValid());

    port.unplug();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window()->lbl_state->text() == "연결 끊김"; }, 10000))
        << window()->lbl_state->text().toStdString();
    EXPECT_FALSE(window()->live());

    driver.press_connect();  // 연결 해제
    ASSERT_FALSE(driver.connected());
    EXPECT_EQ(window()->lbl_state->text(), "연결 안 됨");
    EXPECT_EQ(window()->table->model()->rowCount(), 0);
}

// ---------------------------------------------------------------- drawing

TEST(SkyPlot, NorthUpEastRightZenithInTheMiddle) {
    const QRectF horizon(0, 0, 200, 200);
    const auto near = [](QPointF a, QPointF b) { return QLineF(a, b).length() < 1e-9; };
    EXPECT_TRUE(near(sky_window::SkyPlot::point_of(90, 123, horizon), {100, 100}));
    EXPECT_TRUE(near(sky_window::SkyPlot::point_of(0, 0, horizon), {100, 0}));     // north: top
    EXPECT_TRUE(near(sky_window::SkyPlot::point_of(0, 90, horizon), {200, 100}));  // east: right
    EXPECT_TRUE(near(sky_window::SkyPlot::point_of(0, 180, horizon), {100, 200}));
    EXPECT_TRUE(near(sky_window::SkyPlot::point_of(0, 270, horizon), {0, 100}));
    EXPECT_TRUE(near(sky_window::SkyPlot::point_of(60, 90, horizon), {100 + 100.0 / 3, 100}));
}

// A used satellite is a dot filled with its system's colour where it is;
// an unused one is hollow; grey when the link is not live.
TEST(SkyPlot, DrawsEachSatelliteWhereItIsInItsSystemsColour) {
    sky::Signal gps;
    gps.system = sky::System::gps;
    gps.number = 5;
    gps.elevation = 30;
    gps.azimuth = 90;
    gps.used = true;
    sky::Signal galileo = gps;
    galileo.system = sky::System::galileo;
    galileo.number = 11;
    galileo.azimuth = 270;
    galileo.used = false;

    sky::Signal unplaced = gps;  // tracked, but the receiver does not know where: 0° and 0°
    unplaced.number = 7;
    unplaced.elevation = 0;
    unplaced.azimuth = 0;

    sky_window::SkyPlot plot;
    plot.resize(300, 300);
    for (const bool live : {true, false}) {
        plot.set_sky({gps, galileo, unplaced}, sky::Trails{}, live);
        ASSERT_EQ(plot.dots().size(), 2u);
        QImage image(plot.size(), QImage::Format_RGB32);
        plot.render(&image);
        const QPoint at_gps = sky_window::SkyPlot::point_of(30, 90, plot.horizon()).toPoint();
        const QPoint at_galileo = sky_window::SkyPlot::point_of(30, 270, plot.horizon()).toPoint();
        EXPECT_EQ(image.pixelColor(at_gps),
                  live ? sky_window::system_colour(sky::System::gps) : sky_window::stale_grey);
        EXPECT_EQ(image.pixelColor(at_galileo), QColor(Qt::white)) << "an unused satellite is hollow";
    }
}

TEST(Cn0Bars, ColouredBelow30From30To40AndAbove40) {
    using sky_window::strength_colour;
    EXPECT_EQ(strength_colour(0), strength_colour(29));
    EXPECT_NE(strength_colour(29), strength_colour(30));
    EXPECT_EQ(strength_colour(30), strength_colour(40));
    EXPECT_NE(strength_colour(40), strength_colour(41));
    EXPECT_EQ(strength_colour(41), strength_colour(99));
    EXPECT_NE(strength_colour(29), strength_colour(41));
}

}  // namespace
