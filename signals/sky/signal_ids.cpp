/*
 * Turns systems and bands into display text through two independent switches; the views point at
 * string literals, so they stay valid for the whole run.
 */
#include "signal_ids.hpp"

#include <array>

namespace sky {

std::string_view system_name(System system) {
    switch (system) {
        case System::gps:
            return "GPS";
        case System::sbas:
            return "SBAS";
        case System::glonass:
            return "GLONASS";
        case System::galileo:
            return "Galileo";
        case System::beidou:
            return "BeiDou";
        case System::qzss:
            return "QZSS";
        case System::navic:
            return "NavIC";
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when a new system lacks its case.
    return "";
}

std::string_view band_name(Band band) {
    switch (band) {
        case Band::unspecified:
            return "";
        case Band::l1:
            return "L1";
        case Band::l2:
            return "L2";
        case Band::l5:
            return "L5";
        case Band::e5b:
            return "E5b";
        case Band::e5:
            return "E5";
        case Band::l6:
            return "L6";
        case Band::s:
            return "S";
    }
    // Same text as Band::unspecified, so an empty result does not tell the two apart.
    return "";
}

}  // namespace sky
