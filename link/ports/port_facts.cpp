#include "port_facts.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace ports {
namespace {

struct KnownReceiver {
    std::uint16_t vendor_id;
    std::uint16_t product_id;
    std::string_view maker;
};

// USB IDs of GNSS receivers, from the public USB ID list (usb.ids, version
// 2025.07.26, as Debian's usb.ids package ships it), where the names read:
//   1546  U-Blox AG
//         01a4  Antaris 4
//         01a5  [u-blox 5]   01a6  [u-blox 6]   01a7  [u-blox 7]   01a8  [u-blox 8]
//   091e  Garmin International
//         0003  GPS (various models)
//   09d7  Hexagon NovAtel Inc.
//         0100  GPS/GNSS/SPAN sensor
//   1163  DeLorme Publishing, Inc.
//         0100  Earthmate GPS (orig)   0200  Earthmate GPS (LT-20, LT-40)   2020  Earthmate GPS (PN-40)
//   1d50  OpenMoko, Inc.
//         60c7  Zubax GNSS positioning module for light UAV systems
// and 1546:01a9, which the list does not have yet: the ID u-blox's receivers
// of generations 9 and 10 (ZED-F9P, ZED-F9R, NEO-M9N) enumerate with, whose
// own USB product string is "u-blox GNSS receiver". u-blox's cellular modems
// share its vendor ID (1546:1102 LISA-U2), so u-blox is matched by product.
constexpr std::array<KnownReceiver, 12> known_receivers{{
    {0x1546, 0x01a4, "u-blox"},
    {0x1546, 0x01a5, "u-blox"},
    {0x1546, 0x01a6, "u-blox"},
    {0x1546, 0x01a7, "u-blox"},
    {0x1546, 0x01a8, "u-blox"},
    {0x1546, 0x01a9, "u-blox"},
    {0x091e, 0x0003, "Garmin"},
    {0x09d7, 0x0100, "NovAtel"},
    {0x1163, 0x0100, "DeLorme"},
    {0x1163, 0x0200, "DeLorme"},
    {0x1163, 0x2020, "DeLorme"},
    {0x1d50, 0x60c7, "Zubax"},
}};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string hex4(std::uint16_t id) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(id));
    return text;
}

}  // namespace

std::optional<std::string_view> gnss_maker(std::uint16_t vendor_id, std::uint16_t product_id) {
    for (const KnownReceiver& known : known_receivers) {
        if (known.vendor_id == vendor_id && known.product_id == product_id) return known.maker;
    }
    return std::nullopt;
}

std::optional<std::string_view> gnss_maker(const PortFacts& port) {
    if (!port.vendor_id || !port.product_id) return std::nullopt;
    return gnss_maker(*port.vendor_id, *port.product_id);
}

std::string port_label(const PortFacts& port) {
    std::vector<std::string> facts;
    if (!port.description.empty()) facts.push_back(port.description);
    // A description that names its maker already ("Prolific USB-to-Serial
    // Comm Port" by "Prolific") does not get it twice.
    if (!port.manufacturer.empty() && lower(port.description).find(lower(port.manufacturer)) == std::string::npos) {
        facts.push_back(port.manufacturer);
    }
    if (!port.serial_number.empty()) facts.push_back("S/N " + port.serial_number);

    const std::optional<std::string_view> maker = gnss_maker(port);
    std::string label = maker ? "★ " + port.name : port.name;
    for (std::size_t i = 0; i < facts.size(); ++i) label += (i == 0 ? " — " : " · ") + facts[i];
    if (port.vendor_id && port.product_id) {
        label += (facts.empty() ? " — (" : " (") + hex4(*port.vendor_id) + ":" + hex4(*port.product_id) + ")";
    }
    if (maker) label += " · " + std::string(gnss_mark) + ": " + std::string(*maker);
    return label;
}

}  // namespace ports
