#pragma once
// The precision report in the user's words: what the plain `precision`
// library computes, as the text the "정밀도 분석" tab shows and copies.

#include <string>

#include "precision.hpp"

namespace analysis {

// "RTK Fixed", "RTK Float", "DGPS", "GPS", "기타", "측위 없음".
const char* quality_name(precision::Quality quality);

// Metres to the millimetre, shares in per cent with what they are shares of,
// "-" for a figure the log cannot give. Each figure line says the point it is
// measured from: the group's own mean (precision) or the reference (accuracy).
std::string report_text(const precision::Report& report);

}  // namespace analysis
