#pragma once
// The precision report in the user's words: what the plain `precision`
// library computes, as the text the "정밀도 분석" tab shows and copies.

#include <string>

#include "precision.hpp"

namespace analysis {

// Fixed-point text as the report writes its figures: locale-free, "-" for
// what is not a number, no sign on a zero ("-0.000" is 0.000 here).
std::string fixed(double value, int decimals);

// "RTK Fixed", "RTK Float", "DGPS", "GPS", "기타", "측위 없음".
const char* quality_name(precision::Quality quality);

// Metres to the millimetre, shares in per cent with what they are shares of,
// "-" for a figure the log cannot give. Each figure line says the point it is
// measured from: the group's own mean (precision) or the reference (accuracy).
std::string report_text(const precision::Report& report);

// Two reports made to line up, each headed by its log's name: the blocks of
// one heading ("[전체]", "[RTK Fixed]"...) start on the same line in both, a
// block only one has faces empty lines in the other.
struct AlignedReports {
    std::string left, right;
};
AlignedReports align_reports(const std::string& left, const std::string& right, const std::string& left_name,
                             const std::string& right_name);

// The same in one text of two columns, for the clipboard: widths count a
// Hangul or other wide character as two columns, as text editors' fixed-width
// fonts draw it.
std::string side_by_side(const std::string& left, const std::string& right, const std::string& left_name,
                         const std::string& right_name);

}  // namespace analysis
