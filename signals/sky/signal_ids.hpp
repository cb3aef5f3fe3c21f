#pragma once
// The satellite systems, the carriers their signals are on, and the NMEA
// 4.10+ signal IDs that name those signals, per system. Plain C++.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sky {

enum class System : std::uint8_t { gps, sbas, glonass, galileo, beidou, qzss, navic };
inline constexpr std::size_t system_count = 7;
std::string_view system_name(System system);  // "GPS", "SBAS", "GLONASS", ...

// The carrier a signal is on, grouped as a user compares receivers: an L1-only
// receiver shows l1 alone, a dual-band RTK receiver l1 with l2 or l5.
enum class Band : std::uint8_t {
    unspecified,  // no signal ID (before NMEA 4.10): the receiver's default, L1 for nearly all
    l1,           // GPS L1, GLONASS G1, Galileo E1, BeiDou B1, QZSS L1, NavIC L1
    l2,           // GPS L2, GLONASS G2, QZSS L2C
    l5,           // GPS L5, Galileo E5a, BeiDou B2a, QZSS L5, NavIC L5
    e5b,          // Galileo E5b, BeiDou B2I/B2Q/B2b (1207 MHz)
    e5,           // Galileo E5 AltBOC, BeiDou B2a+b: the wide E5/B2 signal
    l6,           // Galileo E6, BeiDou B3, QZSS L6
    s,            // NavIC S band
};
std::string_view band_name(Band band);  // "L1", "L2", ..., "" for unspecified

// NMEA 0183 4.11 signal IDs (the GSV's last field, hex digit), per system:
//   GPS      1 L1 C/A, 2 L1 P(Y), 3 L1 M, 4 L2 P(Y), 5 L2C-M, 6 L2C-L, 7 L5-I, 8 L5-Q
//   GLONASS  1 G1 C/A, 2 G1 P, 3 G2 C/A, 4 G2 P
//   Galileo  1 E5a, 2 E5b, 3 E5 AltBOC, 4 E6-A, 5 E6-BC, 6 L1-A, 7 L1-BC (E1)
//   BeiDou   1 B1I, 2 B1Q, 3 B1C, 4 B1A, 5 B2a, 6 B2b, 7 B2a+b, 8 B3I, 9 B3Q, A B3A,
//            B B2I, C B2Q
//   QZSS     1 L1 C/A, 2 L1C(D), 3 L1C(P), 4 LIS, 5 L2C-M, 6 L2C-L, 7 L5-I, 8 L5-Q,
//            9 L6D, A L6E
//   NavIC    1 L5 SPS, 2 S SPS, 3 L5 RS, 4 S RS, 5 L1 SPS
// SBAS satellites come under GPS's talker and take GPS's table (u-blox sends
// 1 for their L1). Sources: the table of NMEA 4.11 signal IDs as u-blox's F9
// interface descriptions give it (with NMEA 4.10's GPS 1/6/5, Galileo 7/2/1,
// BeiDou 1/B, GLONASS 1/3), gpsd's driver_nmea0183.c, which maps the same IDs
// to u-blox's signal numbers, and public NMEA libraries' signal enums. The
// captures agree: u-blox ZED-F9P sends GPS 1 and 6, GLONASS 1 and 3,
// Galileo 7 and 2; Unicore UM621 GPS 1 and 8, Galileo 7 and 1.
namespace detail {
struct SignalEntry {
    std::string_view name;
    Band band;
};
inline constexpr std::array<SignalEntry, 9> gps_signals{{{"", Band::unspecified},
                                                         {"L1 C/A", Band::l1},
                                                         {"L1 P(Y)", Band::l1},
                                                         {"L1 M", Band::l1},
                                                         {"L2 P(Y)", Band::l2},
                                                         {"L2C-M", Band::l2},
                                                         {"L2C-L", Band::l2},
                                                         {"L5-I", Band::l5},
                                                         {"L5-Q", Band::l5}}};
inline constexpr std::array<SignalEntry, 5> glonass_signals{
    {{"", Band::unspecified}, {"G1 C/A", Band::l1}, {"G1 P", Band::l1}, {"G2 C/A", Band::l2}, {"G2 P", Band::l2}}};
inline constexpr std::array<SignalEntry, 8> galileo_signals{{{"", Band::unspecified},
                                                             {"E5a", Band::l5},
                                                             {"E5b", Band::e5b},
                                                             {"E5 AltBOC", Band::e5},
                                                             {"E6-A", Band::l6},
                                                             {"E6-BC", Band::l6},
                                                             {"E1-A", Band::l1},
                                                             {"E1-BC", Band::l1}}};
inline constexpr std::array<SignalEntry, 13> beidou_signals{{{"", Band::unspecified},
                                                             {"B1I", Band::l1},
                                                             {"B1Q", Band::l1},
                                                             {"B1C", Band::l1},
                                                             {"B1A", Band::l1},
                                                             {"B2a", Band::l5},
                                                             {"B2b", Band::e5b},
                                                             {"B2a+b", Band::e5},
                                                             {"B3I", Band::l6},
                                                             {"B3Q", Band::l6},
                                                             {"B3A", Band::l6},
                                                             {"B2I", Band::e5b},
                                                             {"B2Q", Band::e5b}}};
inline constexpr std::array<SignalEntry, 11> qzss_signals{{{"", Band::unspecified},
                                                           {"L1 C/A", Band::l1},
                                                           {"L1C(D)", Band::l1},
                                                           {"L1C(P)", Band::l1},
                                                           {"LIS", Band::l1},
                                                           {"L2C-M", Band::l2},
                                                           {"L2C-L", Band::l2},
                                                           {"L5-I", Band::l5},
                                                           {"L5-Q", Band::l5},
                                                           {"L6D", Band::l6},
                                                           {"L6E", Band::l6}}};
inline constexpr std::array<SignalEntry, 6> navic_signals{{{"", Band::unspecified},
                                                           {"L5 SPS", Band::l5},
                                                           {"S SPS", Band::s},
                                                           {"L5 RS", Band::l5},
                                                           {"S RS", Band::s},
                                                           {"L1 SPS", Band::l1}}};

constexpr SignalEntry signal_entry(System system, std::uint8_t id) {
    const auto at = [id](const auto& table) {
        return id < table.size() ? table[id] : SignalEntry{"", Band::unspecified};
    };
    switch (system) {
        case System::gps:
        case System::sbas:
            return at(gps_signals);
        case System::glonass:
            return at(glonass_signals);
        case System::galileo:
            return at(galileo_signals);
        case System::beidou:
            return at(beidou_signals);
        case System::qzss:
            return at(qzss_signals);
        case System::navic:
            return at(navic_signals);
    }
    return {"", Band::unspecified};
}
}  // namespace detail

// The NMEA 4.11 signal ID (1-15, 0 for none) of a system as its band and as
// the signal's own name ("L2C-M", "E5a", "B1I"); a signal ID the table does
// not know reads as Band::unspecified and "". Inline: the sky view asks at
// every signal of every GSV set.
inline Band band_of(System system, std::uint8_t signal_id) {
    return detail::signal_entry(system, signal_id).band;
}

inline std::string_view signal_name(System system, std::uint8_t signal_id) {
    return detail::signal_entry(system, signal_id).name;
}

}  // namespace sky
