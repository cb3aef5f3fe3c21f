#pragma once
// Which satellite a GSV or GSA names: the talker of a sentence, and a
// satellite's number read in its own system's numbering, whichever numbering
// the receiver uses. Inline: the sky view asks at every satellite block.
// Plain C++.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "signal_ids.hpp"

namespace sky::numbering {

// Talkers of the sentences read here, in the order of SkyView's streams. BD
// (BeiDou before NMEA 4.10) and QZ (QZSS on some receivers) read as GB and GQ.
enum Talker : std::size_t { gp, gl, ga, gb, gq, gi, gn };

inline std::optional<std::size_t> talker_of(std::string_view address) {
    if (address.size() != 6 || address[0] != '$') return std::nullopt;
    const std::string_view t = address.substr(1, 2);
    if (t == "GP") return gp;
    if (t == "GL") return gl;
    if (t == "GA") return ga;
    if (t == "GB" || t == "BD") return gb;
    if (t == "GQ" || t == "QZ") return gq;
    if (t == "GI") return gi;
    if (t == "GN") return gn;
    return std::nullopt;
}

// A satellite's system and its number in that system, from the number a
// sentence gives and what the talker (or a GSA's system ID) says of the
// system. Receivers number the same satellite differently:
//
//   number    system   whose numbering
//   1-32      GPS      NMEA 0183 (all versions)
//   33-64     SBAS     NMEA 0183 2.x-4.0 and u-blox: PRN 120-151 as 33-64 (PRN - 87)
//   65-96     GLONASS  NMEA 0183: slot + 64
//   120-158   SBAS     the PRN itself (u-blox extended: 152-158)
//   159-163   BeiDou   u-blox NMEA 4.0 extended mode: PRN 1-5 (+158; under a BeiDou talker)
//   193-200   QZSS     u-blox extended and SkyTraq: PRN 193-202 as is (QZSS 1-10 = 193-202)
//   201-263   BeiDou   SkyTraq, Quectel and Unicore: PRN + 200
//   101-136   Galileo  Quectel: PRN + 100 (under a Galileo talker only)
//   301-336   Galileo  u-blox extended: PRN + 300
//   401-437   BeiDou   u-blox extended: PRN + 400
//
// Under a talker of one system (GL, GA, GB/BD, GQ, GI) or with a GSA's NMEA
// 4.11 system ID, small numbers are the system's own PRN or slot (NMEA 4.11
// numbers each system from 1); GPS's talker and ID also carry SBAS (33-64)
// and, on SkyTraq and Unicore, QZSS (193-202). With GN and no system ID the
// ranges alone decide; 201 and 202 then read as BeiDou, since the receivers
// that number QZSS up to 202 (u-blox) send NMEA 4.10's system ID with it.
// Sources: gpsd's drivers/driver_nmea0183.c (nmeaid_to_prn, the ranges above
// and the Quectel and BeiDou quirks), the satstat project's wiki page
// "NMEA-IDs", the u-blox F9 and M8 interface descriptions' "Satellite
// numbering" appendix, and SkyTraq's BeiDou sentences (BDGSV/BDGSA 201-237).
struct Satellite {
    System system;
    std::uint16_t number;
};

// The satellite a number names, into `out`; false when none. (Results go
// out by reference here: an optional<Satellite> returned was put together on
// the stack byte by byte and read back whole, a stall on every satellite.)
inline bool by_range(std::int64_t n, Satellite& out) {
    const auto in = [&](std::int64_t first, std::int64_t last, System system, std::int64_t offset) {
        if (n < first || n > last) return false;
        out = Satellite{system, static_cast<std::uint16_t>(n - offset)};
        return true;
    };
    return in(1, 32, System::gps, 0) || in(33, 64, System::sbas, -87) || in(65, 96, System::glonass, 64) ||
           in(120, 158, System::sbas, 0) || in(193, 200, System::qzss, 192) || in(201, 263, System::beidou, 200) ||
           in(301, 336, System::galileo, 300) || in(401, 463, System::beidou, 400);
}

// hint: the talker's or system ID's system, none for GN without an ID.
inline bool number_in_system(std::optional<System> hint, std::int64_t n, Satellite& out) {
    if (!hint) return by_range(n, out);
    System system = *hint;
    std::int64_t offset = -1;  // none found yet
    const auto own = [&](std::int64_t first, std::int64_t last, std::int64_t from) {
        if (offset < 0 && n >= first && n <= last) offset = from;
    };
    switch (*hint) {
        case System::gps:
        case System::sbas:
            // GPS's talker and ID carry SBAS and (SkyTraq, Unicore) QZSS as well.
            if (n >= 1 && n <= 32) {
                system = System::gps;
                offset = 0;
            } else if (n >= 193 && n <= 202) {
                system = System::qzss;
                offset = 192;
            } else if ((n >= 33 && n <= 64) || (n >= 120 && n <= 158)) {
                return by_range(n, out);
            }
            break;
        case System::glonass:
            own(1, 32, 0);
            own(65, 96, 64);
            break;
        case System::galileo:
            own(1, 36, 0);
            own(101, 136, 100);
            own(301, 336, 300);
            break;
        case System::beidou:
            own(1, 63, 0);
            own(159, 163, 158);
            own(201, 263, 200);
            own(401, 463, 400);
            break;
        case System::qzss:
            own(1, 10, 0);
            own(193, 202, 192);
            break;
        case System::navic:
            own(1, 14, 0);
            break;
    }
    if (offset < 0) return false;
    out = Satellite{system, static_cast<std::uint16_t>(n - offset)};
    return true;
}

inline std::optional<System> talker_system(std::size_t talker) {
    switch (talker) {
        case gp:
            return System::gps;
        case gl:
            return System::glonass;
        case ga:
            return System::galileo;
        case gb:
            return System::beidou;
        case gq:
            return System::qzss;
        case gi:
            return System::navic;
        default:
            return std::nullopt;
    }
}

// NMEA 4.11 system ID (GSA field 18, GSV signal tables): 1 GPS, 2 GLONASS,
// 3 Galileo, 4 BeiDou, 5 QZSS, 6 NavIC.
inline std::optional<System> system_of_id(std::int64_t id) {
    switch (id) {
        case 1:
            return System::gps;
        case 2:
            return System::glonass;
        case 3:
            return System::galileo;
        case 4:
            return System::beidou;
        case 5:
            return System::qzss;
        case 6:
            return System::navic;
        default:
            return std::nullopt;
    }
}

}  // namespace sky::numbering
