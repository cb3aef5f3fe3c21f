#pragma once
// A serial port as the system describes it (Windows' device manager, udev on
// Linux), and the text the port list shows for it: the device name first, as
// it is opened, then what else is known, so that a user with three adapters
// plugged in can tell the receiver from the rest. Plain C++.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ports {

// All but the name may be empty or absent: a pseudo-terminal, a legacy
// 16550 UART or a driver that reports nothing.
struct PortFacts {
    std::string name;  // opened as it is: "COM7", "/dev/ttyACM0"
    std::string description;
    std::string manufacturer;
    std::string serial_number;
    std::optional<std::uint16_t> vendor_id;  // USB vendor ID
    std::optional<std::uint16_t> product_id;
};

// The maker of a USB device known to be a GNSS receiver, by its vendor and
// product IDs; nothing for any other device (a USB-serial bridge that a
// receiver may sit behind is not one: it carries anything).
std::optional<std::string_view> gnss_maker(std::uint16_t vendor_id, std::uint16_t product_id);
std::optional<std::string_view> gnss_maker(const PortFacts& port);

// The words that follow a known receiver's entry.
inline constexpr std::string_view gnss_mark = "GNSS 수신기";

// "COM7 — u-blox GNSS receiver (1546:01a9) · GNSS 수신기: u-blox": the name,
// then the description, the manufacturer (unless the description already
// names it), "S/N …" and the USB IDs as lower-case hex; a known receiver gets
// a leading "★ " and the maker at the end. A port with no facts reads as its
// bare name.
std::string port_label(const PortFacts& port);

}  // namespace ports
