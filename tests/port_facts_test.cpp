// The port list's words for each port, from what the system knows of it.
#include "port_facts.hpp"

#include <gtest/gtest.h>

namespace {

using ports::PortFacts;

TEST(PortLabel, TellsWhatTheSystemKnowsBesideTheName) {
    struct Case {
        PortFacts port;
        const char* label;
    };
    const Case cases[] = {
        // Nothing known: the bare name, not a character more.
        {{"COM3", "", "", "", {}, {}}, "COM3"},
        {{"/dev/ttyS0", "", "", "", {}, {}}, "/dev/ttyS0"},
        // Windows' words for a u-blox F9 on USB.
        {{"COM7", "u-blox GNSS receiver", "", "", 0x1546, 0x01a9},
         "★ COM7 — u-blox GNSS receiver (1546:01a9) · GNSS 수신기: u-blox"},
        // udev's, with a maker the description does not name and a serial number.
        {{"/dev/ttyACM0", "u-blox GNSS receiver", "u-blox AG - www.u-blox.com", "", 0x1546, 0x01a8},
         "★ /dev/ttyACM0 — u-blox GNSS receiver · u-blox AG - www.u-blox.com (1546:01a8) · GNSS 수신기: u-blox"},
        // A USB-serial bridge: anything may be behind it, so no mark.
        {{"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A50285BI", 0x0403, 0x6001},
         "/dev/ttyUSB0 — FT232R USB UART · FTDI · S/N A50285BI (0403:6001)"},
        // The maker named in the description already is not repeated, in any case.
        {{"COM4", "Prolific USB-to-Serial Comm Port", "prolific", "", 0x067b, 0x2303},
         "COM4 — Prolific USB-to-Serial Comm Port (067b:2303)"},
        // Only the IDs.
        {{"COM9", "", "", "", 0x09d7, 0x0100}, "★ COM9 — (09d7:0100) · GNSS 수신기: NovAtel"},
        // A vendor without a product says too little to print.
        {{"COM5", "", "", "", 0x1546, {}}, "COM5"},
        // Only a manufacturer, only a serial number.
        {{"COM6", "", "Silicon Labs", "", {}, {}}, "COM6 — Silicon Labs"},
        {{"COM8", "", "", "0001", {}, {}}, "COM8 — S/N 0001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ports::port_label(c.port), c.label) << c.port.name;
    }
}

TEST(GnssMaker, KnowsTheReceiversOfTheUsbIdListAndNothingElse) {
    struct Case {
        std::uint16_t vendor, product;
        const char* maker;  // nullptr: not a known receiver
    };
    const Case cases[] = {
        {0x1546, 0x01a4, "u-blox"}, {0x1546, 0x01a6, "u-blox"},  {0x1546, 0x01a9, "u-blox"},
        {0x091e, 0x0003, "Garmin"}, {0x09d7, 0x0100, "NovAtel"}, {0x1163, 0x0200, "DeLorme"},
        {0x1d50, 0x60c7, "Zubax"},  {0x1546, 0x1102, nullptr},  // u-blox's LISA-U2 cellular modem
        {0x091e, 0x2459, nullptr},                              // a Garmin handheld in its mass-storage mode
        {0x0403, 0x6001, nullptr},                              // FTDI bridge
        {0x067b, 0x2303, nullptr},                              // Prolific bridge
        {0x1a86, 0x7523, nullptr},                              // WCH CH340 bridge
        {0x0000, 0x0000, nullptr},
    };
    for (const Case& c : cases) {
        const auto maker = ports::gnss_maker(c.vendor, c.product);
        if (c.maker) {
            ASSERT_TRUE(maker.has_value()) << std::hex << c.vendor << ":" << c.product;
            EXPECT_EQ(*maker, c.maker);
        } else {
            EXPECT_FALSE(maker.has_value()) << std::hex << c.vendor << ":" << c.product;
        }
    }
    // Facts without both IDs are never a known receiver.
    EXPECT_FALSE(ports::gnss_maker(PortFacts{"COM1", "u-blox GNSS receiver", "u-blox", "", 0x1546, {}}).has_value());
    EXPECT_EQ(ports::gnss_maker(PortFacts{"COM1", "", "", "", 0x1546, 0x01a9}), "u-blox");
}

}  // namespace
