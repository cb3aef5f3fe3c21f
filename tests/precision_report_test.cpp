// The precision report's text, as the "정밀도 분석" tab shows and copies it.
#include "precision_report.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two reports side by side: blocks of one heading paired, one only one
// report has beside nothing, and the right column where a fixed-width font
// puts it with Hangul two columns wide.
TEST(SideBySide, PairsBlocksByHeadingAndAlignsWideCharacters) {
    const std::string left = "기준점: a\n\n[전체] 1\n  x\n\n[RTK Fixed] 2\n";
    const std::string right = "기준점: b\n\n[전체] 3\n\n[DGPS] 4\n  y\n";
    const std::string pad(16, ' ');  // the widest left line, "[RTK Fixed] 2", and three
    EXPECT_EQ(analysis::side_by_side(left, right, "왼쪽", "오른쪽"),
              "왼쪽" + std::string(12, ' ') + "오른쪽\n" +                            //
                  "====" + std::string(12, ' ') + "======\n" +                        //
                  "\n" +                                                              //
                  "기준점: a" + std::string(7, ' ') + "기준점: b\n" + "\n" +          //
                  "[전체] 1" + std::string(8, ' ') + "[전체] 3\n" + "  x\n" + "\n" +  //
                  "[RTK Fixed] 2\n" + "\n" +                                          //
                  pad + "[DGPS] 4\n" + pad + "  y\n");
}

}  // namespace
