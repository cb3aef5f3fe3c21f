/*
 * Checks the text side of the dashboard: how a fix record becomes eight strings, and how such a
 * set of strings gets from whoever posts it to the window. The tests go from the parts to the
 * whole, first single numbers and quality codes, then a full record. The last one drives the
 * mailbox, where post() tells the caller whether the window needs waking and take() hands over the
 * newest texts of one link.
 */
#include "dashboard.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "dashboard_mailbox.hpp"

namespace {

TEST(Dashboard, FixedPointTexts) {
    // Zero keeps its sign but NaN loses it, and 1e20 must come out as plain digits, 24 characters
    // long, not with an exponent.
    const std::tuple<double, int, const char*> cases[] = {
        {-37.5, 7, "-37.5000000"},
        {45.3, 2, "45.30"},
        {0.0, 3, "0.000"},
        {-0.0, 3, "-0.000"},
        {2.675, 2, "2.67"},  // the double nearest 2.675 is below it
        {0.0005, 3, "0.001"},
        {1e20, 2, "100000000000000000000.00"},
        {std::numeric_limits<double>::infinity(), 3, "inf"},
        {std::numeric_limits<double>::quiet_NaN(), 3, "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), 3, "nan"},
    };
    for (const auto& [value, decimals, expected] : cases) {
        EXPECT_EQ(dashboard::fixed(value, decimals), expected) << value;
    }
}

TEST(Dashboard, FixQualityWordingMatchesTextExactly) {
    // Codes are compared as text, not as numbers: "4" is RTK Fixed, but "04" and " 4" are not.
    const std::pair<const char*, const char*> cases[] = {
        {"1", "GPS Fix"}, {"2", "DGPS"},   {"4", "RTK Fixed"}, {"5", "RTK Float"}, {"0", "No Fix"},  {"3", "No Fix"},
        {"6", "No Fix"},  {"-", "No Fix"}, {"", "No Fix"},     {"04", "No Fix"},   {" 4", "No Fix"},
    };
    for (const auto& [rtk, shown] : cases) EXPECT_EQ(dashboard::rtk_wording(rtk), shown) << rtk;
}

TEST(Dashboard, FormatsTheWholeRecordInGridOrder) {
    EXPECT_EQ(dashboard::format(nmea::FixRecord{}),
              (dashboard::Texts{"-", "No Fix", "0.0000000", "0.0000000", "0.00", "0.000", "0.000", "0.000"}));

    // Nine fields give eight texts: lat_err and lon_err end up together in one, 0.500, while
    // alt_err keeps its own.
    const nmea::FixRecord fix{.time = "08:14:37",
                              .lat = -37.5,
                              .lon = 127.0000001,
                              .alt = 45.3,
                              .speed = 12.3456,
                              .rtk = "4",
                              .lat_err = 0.25,
                              .lon_err = 0.75,
                              .alt_err = 0.084};
    EXPECT_EQ(dashboard::format(fix), (dashboard::Texts{"08:14:37", "RTK Fixed", "-37.5000000", "127.0000001", "45.30",
                                                        "12.346", "0.500", "0.084"}));
}

TEST(DashboardMailbox, ABurstCostsOneUpdateAndAnOldLinkIsDropped) {
    dashboard::Mailbox mailbox;
    const auto texts_of = [](const char* time) {
        dashboard::Texts texts;
        texts[0] = time;
        return texts;
    };
    // A burst of lines before the window gets to them: one wake-up, the newest texts.
    EXPECT_TRUE(mailbox.post(texts_of("08:14:37"), 1));
    EXPECT_FALSE(mailbox.post(texts_of("08:14:38"), 1));
    EXPECT_FALSE(mailbox.post(texts_of("08:14:39"), 1));
    const auto taken = mailbox.take(1);
    ASSERT_TRUE(taken);
    EXPECT_EQ((*taken)[0], "08:14:39");
    // Taken: the next line wakes the window again.
    EXPECT_TRUE(mailbox.post(texts_of("08:14:40"), 1));

    // The user reconnected (link 2) before the window took link 1's texts.
    EXPECT_EQ(mailbox.take(2), std::nullopt);
    // True here shows that the take(2) above, though it returned nothing, ended the pending
    // wake-up; otherwise nobody would fetch the new link's texts.
    EXPECT_TRUE(mailbox.post(texts_of("09:00:00"), 2));
    EXPECT_EQ((*mailbox.take(2))[0], "09:00:00");
}

}  // namespace
