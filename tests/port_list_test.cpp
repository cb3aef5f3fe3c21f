// The port box through the main window: the ports listed with what the
// system knows of each, while connecting still opens the bare name. The
// system's list cannot be set up in a test; the window takes its ports from
// a lister the test gives it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <vector>

#include "fake_dialogs.hpp"
#include "nmea_reader_app.hpp"
#include "virtual_port.hpp"
#include "window_driver.hpp"

namespace {

using ports::PortFacts;

struct PortList : ::testing::Test {
    FakeDialogs dialogs;
    QMainWindow root;
    // What the system says, changed by a test between presses of "R".
    std::vector<PortFacts> system_ports;
    std::unique_ptr<NMEAReaderApp> app;
    std::unique_ptr<WindowDriver> driver;

    void open() {
        app = std::make_unique<NMEAReaderApp>(&root, dialogs, QDir::tempPath(), QString(),
                                              [this] { return system_ports; });
        driver = std::make_unique<WindowDriver>(*app);
    }
    void TearDown() override {
        driver.reset();
        app.reset();
    }
};

// Three ports as Linux lists them: a bare UART, a bridge, a u-blox F9.
std::vector<PortFacts> three_ports() {
    return {
        {"/dev/ttyS0", "", "", "", {}, {}},
        {"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A50285BI", 0x0403, 0x6001},
        {"/dev/ttyACM0", "u-blox GNSS receiver", "u-blox AG", "", 0x1546, 0x01a9},
    };
}

TEST_F(PortList, ListsThePortsInTheSystemsOrderWithTheirFactsAndChoosesTheFirst) {
    system_ports = three_ports();
    open();  // the window lists the ports once as it is built
    const auto listed = driver->listed_ports();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].name, "/dev/ttyS0");
    EXPECT_EQ(listed[0].shown, "/dev/ttyS0");  // nothing known, nothing added
    EXPECT_FALSE(listed[0].bold);
    EXPECT_EQ(listed[1].name, "/dev/ttyUSB0");
    EXPECT_EQ(listed[1].shown, "/dev/ttyUSB0 — FT232R USB UART · FTDI · S/N A50285BI (0403:6001)");
    EXPECT_FALSE(listed[1].bold);
    EXPECT_EQ(listed[2].name, "/dev/ttyACM0");
    EXPECT_EQ(listed[2].shown, "★ /dev/ttyACM0 — u-blox GNSS receiver · u-blox AG (1546:01a9) · GNSS 수신기: u-blox");
    EXPECT_TRUE(listed[2].bold);  // the receiver stands out
    EXPECT_EQ(driver->port_text(), "/dev/ttyS0");

    // Chosen from the drop-down: the box holds the bare name, and tells the
    // rest when hovered.
    ASSERT_TRUE(driver->choose_port("/dev/ttyACM0"));
    EXPECT_EQ(driver->port_text(), "/dev/ttyACM0");
    EXPECT_EQ(app->port_combo->toolTip(), listed[2].shown);
    ASSERT_TRUE(driver->choose_port("/dev/ttyS0"));
    EXPECT_EQ(driver->port_text(), "/dev/ttyS0");
    EXPECT_TRUE(app->port_combo->toolTip().isEmpty());
}

TEST_F(PortList, RListsAgainAndAnEmptyListKeepsTheTypedName) {
    open();
    EXPECT_EQ(app->port_combo->count(), 0);
    driver->type_port("COM12");

    system_ports = {{"COM7", "u-blox GNSS receiver", "", "", 0x1546, 0x01a9}, {"COM3", "", "", "", {}, {}}};
    driver->press_refresh();
    const auto listed = driver->listed_ports();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].shown, "★ COM7 — u-blox GNSS receiver (1546:01a9) · GNSS 수신기: u-blox");
    EXPECT_EQ(listed[1].shown, "COM3");
    EXPECT_EQ(driver->port_text(), "COM7");  // the first, as a name

    system_ports.clear();
    driver->type_port("COM12");
    driver->press_refresh();
    EXPECT_EQ(app->port_combo->count(), 0);
    EXPECT_EQ(driver->port_text(), "COM12");
}

struct PortListConnecting : PortList {
    VirtualPort port;
    void SetUp() override { REQUIRE_VIRTUAL_PORT(port); }
};

TEST_F(PortListConnecting, AChosenEntryOpensItsBareName) {
    system_ports = three_ports();
    system_ports.insert(system_ports.begin() + 1, PortFacts{port.name().toStdString(), "u-blox GNSS receiver",
                                                            "u-blox AG", "0042", 0x1546, 0x01a9});
    open();
    ASSERT_TRUE(driver->choose_port(port.name()));
    EXPECT_EQ(driver->port_text(), port.name());
    driver->press_connect();
    EXPECT_TRUE(driver->connected());
    EXPECT_TRUE(dialogs.shown.empty());
    driver->press_connect();
    EXPECT_FALSE(driver->connected());
}

TEST_F(PortListConnecting, ATypedNameIsOpenedAsTyped) {
    system_ports = three_ports();
    open();
    driver->type_port(port.name());
    EXPECT_EQ(driver->port_text(), port.name());
    driver->press_connect();
    EXPECT_TRUE(driver->connected());
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
