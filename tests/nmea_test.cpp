/*
 * Checks an NMEA 0183 reader from its smallest parts up: number and coordinate parsing, checksums,
 * field splitting, then the decoder that turns sentences into a fix record. Most tests walk a
 * table of inputs and expected results, with a trace that names the failing row. The decoder tests
 * feed lines in order through one Decoder, whose record and previous position carry over from line
 * to line, so the order of lines is part of each case. The last tests replay whole receiver logs
 * and check the state left after the final line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "captures.hpp"
#include "chars.hpp"
#include "decoder.hpp"
#include "geo.hpp"
#include "number.hpp"
#include "sentence.hpp"
#include "steady_clock.hpp"

namespace {

using nmea::FixRecord;
using nmea::PrevPos;
using nmea::SpeedSource;

// Expected result for decimals too large for a double, and an input for which the distance formula
// has no real result.
constexpr double inf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- numbers

struct NumberCase {
    const char* text;
    // nullopt means the text must be refused, which is a different outcome from a readable 0.0.
    std::optional<double> expected;
};

// The accepted form is an optional sign, at least one digit with an optional point, and an
// optional exponent that has digits, with blanks allowed only around the whole. Too large a
// magnitude becomes an infinity and too small a one becomes 0.0; neither counts as a failure.
// Words such as "nan" and hex such as "0x1A", which strtod would take, are refused.
TEST(ParseNumber, AcceptsOnlyPlainDecimals) {
    const NumberCase cases[] = {
        {"1.5", 1.5},
        {" -2e3 ", -2000.0},
        {"+.5", 0.5},
        {"5.", 5.0},
        {"\t0.011\t", 0.011},
        {"007", 7.0},
        {"1E-2", 0.01},
        {"-0", -0.0},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"0.0000e999999999999", 0.0},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"0x1A", std::nullopt},
        {"1_000", std::nullopt},
        {"1.5abc", std::nullopt},
        {"1 5", std::nullopt},
        {"++1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = nmea::parse_number(c.text);
        // ASSERT leaves the test on a mismatch, so the expected value below is dereferenced only
        // when it exists. The remaining rows are then not run.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            // Exact comparison: the parser has to yield the same double as the compiler does for
            // the literal, for example for 0.011.
            EXPECT_EQ(*got, *c.expected);
            // -0.0 and 0.0 compare equal, so the "-0" row needs this look at the sign bit.
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected));
        }
    }
}

// Digits beyond the 64-bit range clamp to the nearest limit instead of failing. A leading zero
// does not switch to octal ("09" is 9), and a fraction or exponent is refused even where the value
// would be whole, as in "1e3".
TEST(ParseInteger, AcceptsOnlyDecimalIntegersAndSaturates) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"12", 12},
        {" -3 ", -3},
        {"+4", 4},
        {"09", 9},
        {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"-", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // Comparing the optionals themselves covers both presence and value, so no separate guard
        // is needed.
        EXPECT_EQ(nmea::parse_integer(text), expected);
    }
}

// ---------------------------------------------------------------- coordinates and distance

TEST(ConvertDmToDd, SplitsByThePointAndSignsByHemisphere) {
    // The value packs degrees and minutes together, and the two digits before the point belong to
    // the minutes. "12730.0" is 127 degrees and 30.0 minutes, so 127 + 30 / 60 = 127.5, and "W"
    // makes it -127.5.
    struct Case {
        const char* val;
        const char* dir;
        double expected;
    };
    // Unreadable or empty input gives 0.0, the same as a genuine zero position, so a caller cannot
    // tell them apart from the result. The lack of a range check shows in "9960.0": 99 + 60 / 60 =
    // 100.
    const Case cases[] = {
        {"", "N", 0.0},
        {"3730.0", "", 0.0},
        {"3730.0", "S", -37.5},
        {"3730.0", "N", 37.5},
        {"12730.0", "W", -127.5},  // three degree digits: split fixed by the point
        {"00739.54368", "E", 7.0 + 39.54368 / 60.0},
        {"4846.4008666", "N", 48.0 + 46.4008666 / 60.0},
        {"3730", "N", 37.5},    // 4 characters without point: 2 + 2
        {"12730", "E", 127.5},  // 5 or more: 3 + rest
        {"730", "N", 73.0},     // short: "73" + "0"
        {"3730.0", "s", 37.5},  // only upper-case S and W negate
        {"3730.0", "w", 37.5},
        {"3730.0", "X", 37.5},
        {"1.5", "N", 1.0 + 5.0 / 60.0},  // point at 1: degrees are all but the last character ("1.")
        {"37.5", "N", 0.0},              // point at 2: empty degrees part
        {".5", "N", 0.0},
        {"37x0.0", "N", 0.0},
        {"3730.0x", "N", 0.0},
        {"0000.0000", "N", 0.0},
        {"9960.0", "N", 100.0},  // no range check
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.val) + " " + c.dir);
        // Compares within 4 units in the last place, since the expected sums may round differently
        // from the conversion.
        EXPECT_DOUBLE_EQ(nmea::convert_dm_to_dd(c.val, c.dir), c.expected);
    }
}

// Arguments are latitude and longitude of one point, then of the other, in degrees; the result is
// in metres. The small step checks as 0.001 * pi / 180 * 6371000 = 111.19493.
TEST(CalculateDistance, HaversineOnTheMeanEarthSphere) {
    EXPECT_EQ(nmea::calculate_distance(37.5, 127.0, 37.5, 127.0), 0.0);
    // 0.001 degree of latitude on R = 6371000 m
    EXPECT_NEAR(nmea::calculate_distance(37.0, 127.0, 37.001, 127.0), 111.19493, 1e-4);
    // Opposite points on the equator are half a circumference apart, about 20015 km. This is the
    // far end of the haversine formula, where its square-root term reaches 1.
    EXPECT_NEAR(nmea::calculate_distance(0.0, 0.0, 0.0, 180.0), 6371000.0 * std::numbers::pi, 1e-6);
    // No real result gives 0.0.
    EXPECT_EQ(nmea::calculate_distance(inf, 0.0, 0.0, 0.0), 0.0);
    // NaN never equals anything, so this passes only if the function replaces it with 0.0 instead
    // of handing it on.
    EXPECT_EQ(nmea::calculate_distance(0.0, std::nan(""), 0.0, 0.0), 0.0);
}

// The strict counterpart of convert_dm_to_dd: what that turns into 0.0 or lets through out of
// range comes back here as nullopt. A readable "0000.0000" still gives 0.0, so a true zero and a
// failure stay distinct.
TEST(ReadCoordinates, ReadAsConvertDoesOrFail) {
    struct Case {
        const char* value;
        const char* hemisphere;
        std::optional<double> expected;
    };
    // The limit of 90 degrees is inclusive, so "9000.0000" passes and "9000.0001" does not.
    // Minutes must stay below 60 even when the sum would be a valid latitude: "4860.0000" would be
    // 49 degrees and is still refused.
    const Case latitudes[] = {
        {"4846.4008633", "N", 48.0 + 46.4008633 / 60.0},
        {"4846.4008633", "S", -(48.0 + 46.4008633 / 60.0)},
        {"0000.0000", "N", 0.0},
        {"9000.0000", "S", -90.0},
        {"3730", "N", 37.5},  // no fraction
        {"4859.9999999", "N", 48.0 + 59.9999999 / 60.0},
        {"4860.0000", "N", std::nullopt},  // minutes run 0 to 59.999...
        {"4875.5", "N", std::nullopt},
        {"9000.0001", "N", std::nullopt},  // beyond the pole
        {"9130.0000", "N", std::nullopt},
        {"", "N", std::nullopt},
        {"4846.4008633", "", std::nullopt},
        {"4846.4008633", "s", std::nullopt},  // hemispheres are capitals
        {"4846.4008633", "E", std::nullopt},  // a longitude's
        {"4846.4008633", "NS", std::nullopt},
        {"-4846.4008633", "N", std::nullopt},  // the sign is the hemisphere's
        {"48x6.4008633", "N", std::nullopt},
        {"48 46.4008633", "N", std::nullopt},
        {"4846.4008633x", "N", std::nullopt},
        {"37.5", "N", std::nullopt},  // no degrees before the minutes' two digits
        {"nan", "N", std::nullopt},
        {"1e5", "N", std::nullopt},
    };
    // Same rules with a limit of 180 degrees and the letters E and W. Without a point, "12730" is
    // split as three degree digits and the rest, giving 127.5.
    const Case longitudes[] = {
        {"00854.7249165", "E", 8.0 + 54.7249165 / 60.0},
        {"12700.5000", "W", -(127.0 + 0.5 / 60.0)},
        {"18000.0000", "W", -180.0},
        {"12730", "E", 127.5},
        {"18000.0001", "E", std::nullopt},
        {"00860.0000", "E", std::nullopt},
        {"00854.7249165", "N", std::nullopt},
        {"00854.7249165", "w", std::nullopt},
        {"", "E", std::nullopt},
        {"0085,4.7", "E", std::nullopt},
    };
    // ASSERT needs a function returning void and leaves only that function. Inside this lambda a
    // bad row therefore ends its own check while the loops below go on to the next row.
    const auto check = [](const Case& c, std::optional<double> got) {
        SCOPED_TRACE(std::string(c.value) + " " + c.hemisphere);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        // Both sides are empty here, which is a pass, and there is no value to compare.
        if (!got) return;
        EXPECT_DOUBLE_EQ(*got, *c.expected);
        // Where both read a value they read the same one.
        EXPECT_DOUBLE_EQ(*got, nmea::convert_dm_to_dd(c.value, c.hemisphere));
    };
    // Each table goes through its own reader, so a letter that is right for one axis is tested as
    // wrong for the other: "N" fails as a longitude and "E" as a latitude.
    for (const auto& c : latitudes) check(c, nmea::read_latitude(c.value, c.hemisphere));
    for (const auto& c : longitudes) check(c, nmea::read_longitude(c.value, c.hemisphere));
}

// ---------------------------------------------------------------- sentence: checksum and fields

TEST(Checksum, XorBetweenStartAndStarAsTwoHexDigits) {
    struct Case {
        const char* sentence;
        nmea::Checksum expected;
    };
    using nmea::Checksum;
    // A sentence is "absent" only when it has no '*' at all. Once there is one, exactly two hex
    // digits must follow the first '*' and end the text, or the result is "bad". Changing 246 to
    // 247 flips the lowest bit of one byte, so the sum becomes 1A and no longer matches 1B.
    const Case cases[] = {
        {"$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64", Checksum::good},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", Checksum::good},
        {"!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C", Checksum::good},
        {"$PGRMZ,246,f,3*1B", Checksum::good},
        {"$PGRMZ,246,f,3*1b", Checksum::good},  // lower-case hex
        {"PGRMZ,246,f,3*1B", Checksum::good},   // no start character: all before the '*' counts
        {"$*00", Checksum::good},               // nothing to sum
        {"$PGRMZ,246,f,3*1C", Checksum::bad},
        {"$PGRMZ,247,f,3*1B", Checksum::bad},  // a byte changed on the way
        {"$PGRMZ*1B,246,f,3", Checksum::bad},
        {"$PGRMZ,246,f,3*", Checksum::bad},
        {"$PGRMZ,246,f,3*1", Checksum::bad},
        {"$PGRMZ,246,f,3*1B0", Checksum::bad},
        {"$PGRMZ,246,f,3*1B ", Checksum::bad},  // the caller removes the line end
        {"$PGRMZ,246,f,3*1G", Checksum::bad},
        {"$PGRMZ,246,f,3*+B", Checksum::bad},
        {"$PGRMZ,246,f,3*1B*1B", Checksum::bad},
        {"$PGRMZ,246,f,3", Checksum::absent},
        {"$", Checksum::absent},
        {"", Checksum::absent},
    };
    for (const auto& c : cases) EXPECT_EQ(nmea::check_checksum(c.sentence), c.expected) << c.sentence;

    // Takes the bare body, without start character, '*' or digits. An empty body sums to 0, which
    // is why "$*00" above is good.
    EXPECT_EQ(nmea::checksum_of("PGRMZ,246,f,3"), 0x1B);
    EXPECT_EQ(nmea::checksum_of(""), 0x00);
    // Cuts at the first '*' and keeps the start character. The digits are not looked at, so text
    // with a wrong or repeated checksum is cut the same way.
    EXPECT_EQ(nmea::before_checksum("$GNVTG,,T,,M,0.013,N,0.025,K,D*3D"), "$GNVTG,,T,,M,0.013,N,0.025,K,D");
    EXPECT_EQ(nmea::before_checksum("$GNVTG,1*3D*00"), "$GNVTG,1");
    EXPECT_EQ(nmea::before_checksum("$GNVTG,1"), "$GNVTG,1");
    EXPECT_EQ(nmea::before_checksum("*3D"), "");
}

TEST(Fields, ViewsIntoTheSentenceAbsentTrailingFieldsEmpty) {
    struct Case {
        std::string_view sentence;
        std::size_t count;
        // Each row lists at least one entry more than count, so reading past the last field is
        // checked as well.
        std::vector<std::string_view> first;  // fields 0, 1, ...
    };
    // The count is the number of commas plus one. An empty sentence therefore has one empty field,
    // and a trailing comma opens another: the GGA row has 14 commas and 15 fields.
    const Case cases[] = {
        {"$GPGGA,123519,,N", 4, {"$GPGGA", "123519", "", "N", "", ""}},
        {"$GNVTG,,T,,M,0.013,N,0.025,K,D", 10, {"$GNVTG", "", "T", "", "M", "0.013", "N", "0.025", "K", "D", ""}},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
         15,
         {"$GPGGA", "123519", "4807.038", "N", "01131.000", "E", "1", "08", "0.9", "545.4", "M", "46.9", "M", "", "",
          ""}},
        {"$GNTXT", 1, {"$GNTXT", ""}},
        {",", 2, {"", "", ""}},
        {"", 1, {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        const nmea::Fields f(c.sentence);
        EXPECT_EQ(f.count(), c.count);
        EXPECT_TRUE(f.has(c.count - 1));
        EXPECT_FALSE(f.has(c.count));  // an absent field is told from an empty one
        for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(f[i], c.first[i]) << "field " << i;
        // An index far past the end must read as empty too, so callers may ask for a field without
        // testing for it first.
        EXPECT_EQ(f[100], "");
    }

    // The views point into the sentence: nothing is copied.
    const std::string_view gga = "$GPGGA,123519,4807.038,N";
    // Because the fields are views, the text handed to the constructor must outlive them.
    const nmea::Fields f(gga);
    // "$GPGGA," takes 7 characters and "123519," another 7, so field 2 starts at offset 14.
    EXPECT_EQ(f[2].data(), gga.data() + 14);

    // GSV: 20 fields, all counted; those beyond the kept ones read empty.
    const nmea::Fields gsv("$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");
    EXPECT_EQ(gsv.count(), 20u);
    // The "00" entries sit at fields 7, 11, 15 and 19. The table above needs field 12 to be kept
    // and the next check needs the limit to lie below 20, so together they hold only for a limit
    // of 16.
    EXPECT_EQ(gsv[nmea::Fields::max_kept - 1], "00");
    // has() goes by the full count, not by what is kept. Code that needs a field beyond the limit
    // cannot rely on has() alone, because the view reads empty even though the sentence holds "13"
    // there.
    EXPECT_TRUE(gsv.has(nmea::Fields::max_kept));
    EXPECT_EQ(gsv[nmea::Fields::max_kept], "");
}

// ---------------------------------------------------------------- fix-quality words

TEST(FixQualityWords, EveryDigitAndWhatIsNoDigit) {
    struct Case {
        const char* rtk;
        const char* name;
        const char* status;
    };
    // Only the exact one-character texts 1, 2, 4 and 5 have a name. There is no trimming or number
    // parsing, so "04" and " 4" count as no fix although they look like 4.
    const Case cases[] = {
        {"0", "", "No Fix"},
        {"1", "GPS", "GPS Fix"},
        {"2", "DGPS", "DGPS"},
        {"3", "", "No Fix"},
        {"4", "RTK Fixed", "RTK Fixed"},
        {"5", "RTK Float", "RTK Float"},
        {"6", "", "No Fix"},
        {"7", "", "No Fix"},
        {"8", "", "No Fix"},
        {"9", "", "No Fix"},
        {"-", "", "No Fix"},
        {"", "", "No Fix"},
        {"04", "", "No Fix"},
        {" 4", "", "No Fix"},
        {"RTK", "", "No Fix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtk);
        // Name and status are reached by two routes, the name through the fix_quality value and
        // the status straight from the text. A change to one must keep the other in step.
        EXPECT_EQ(std::string_view(nmea::words_of(nmea::fix_quality(c.rtk)).name), c.name);
        EXPECT_EQ(nmea::fix_status(c.rtk), c.status);
    }
}

// ---------------------------------------------------------------- trimming and the steady clock

TEST(Trim, WhiteSpaceOrOnlySpacesAndTabs) {
    struct Case {
        std::string_view text;
        std::string_view white_space_trimmed;
        std::string_view spaces_and_tabs_trimmed;
    };
    // Only the ends are trimmed, so the blank inside "a b" stays. The narrower trim stops at the
    // first character that is neither space nor tab: a trailing "\r\n" is kept, and so are any
    // blanks in front of it.
    const Case cases[] = {
        {" \t4846.4\r\n", "4846.4", "4846.4\r\n"},
        {"\f\va b\v", "a b", "\f\va b\v"},
        {"\ttext/plain ", "text/plain", "text/plain"},
        {"\r\n", "", "\r\n"},
        {" \t ", "", ""},
        {"", "", ""},
        {"x", "x", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nmea::trim_white_space(c.text), c.white_space_trimmed) << c.text;
        EXPECT_EQ(nmea::trim_spaces_and_tabs(c.text), c.spaces_and_tabs_trimmed) << c.text;
    }
}

TEST(SteadyMs, CountsMilliseconds) {
    const std::int64_t before = nmea::steady_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::int64_t elapsed = nmea::steady_ms() - before;
    // sleep_for waits at least the given time, and rounding both readings down to whole
    // milliseconds cannot lose one: 100.9 and 120.9 become 100 and 120, still 20 apart.
    EXPECT_GE(elapsed, 20);
    // The bound is wide enough for a slow machine, yet 20 ms counted in microseconds would be at
    // least 20000 and fail.
    EXPECT_LT(elapsed, 20'000);  // milliseconds, not micro- or nanoseconds
}

// ---------------------------------------------------------------- sentence decoder

struct Decoder {
    // Builds up over all lines fed: a sentence changes only the fields it carries, and the others
    // keep their values.
    FixRecord fix;
    // Position and time of the last GGA that was decoded as far as its altitude; empty until there
    // is one. The next GGA measures its speed from here.
    std::optional<PrevPos> prev;

    // Returns the decoder itself so that calls can be chained in the order the lines should
    // arrive.
    Decoder& feed(std::string_view line) {
        nmea::parse_nmea(line, fix, prev);
        return *this;
    }
};

// Starts from a default record and changes only the named fields. A case thereby also states that
// every other field it compares must still hold its default.
FixRecord with(const std::function<void(FixRecord&)>& change) {
    FixRecord r;
    change(r);
    return r;
}

constexpr const char* gga_full = "$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64";
const double gga_lat = 45.0 + 3.94632 / 60.0;
const double gga_lon = 7.0 + 39.54368 / 60.0;
// Seconds since midnight UTC, 82800 + 840 + 8 = 83648. The previous position keeps UTC, while the
// record's time text is nine hours ahead, so the same sentence shows as "08:14:08".
constexpr std::int64_t gga_t = 23 * 3600 + 14 * 60 + 8;

struct LineCase {
    const char* name;
    // Fed in this order to one fresh decoder; only the state after the last line is compared.
    std::vector<std::string> lines;
    FixRecord expected;
    // Left empty when no line of the case gets as far as storing a previous position.
    std::optional<PrevPos> expected_prev;
};

void expect_decodes(const LineCase& c) {
    SCOPED_TRACE(c.name);
    Decoder d;
    for (const auto& line : c.lines) d.feed(line);
    EXPECT_EQ(d.fix.time, c.expected.time);
    EXPECT_DOUBLE_EQ(d.fix.lat, c.expected.lat);
    EXPECT_DOUBLE_EQ(d.fix.lon, c.expected.lon);
    EXPECT_DOUBLE_EQ(d.fix.alt, c.expected.alt);
    EXPECT_NEAR(d.fix.speed, c.expected.speed, 1e-9);
    EXPECT_EQ(d.fix.rtk, c.expected.rtk);
    EXPECT_DOUBLE_EQ(d.fix.lat_err, c.expected.lat_err);
    EXPECT_DOUBLE_EQ(d.fix.lon_err, c.expected.lon_err);
    EXPECT_DOUBLE_EQ(d.fix.alt_err, c.expected.alt_err);
    EXPECT_EQ(to_text(d.fix.speed_source), to_text(c.expected.speed_source));
    // Stops here on a mismatch, so that the expected position is dereferenced below only when both
    // exist.
    ASSERT_EQ(d.prev.has_value(), c.expected_prev.has_value());
    if (d.prev) {
        EXPECT_DOUBLE_EQ(d.prev->lat, c.expected_prev->lat);
        EXPECT_DOUBLE_EQ(d.prev->lon, c.expected_prev->lon);
        EXPECT_EQ(d.prev->time_s, c.expected_prev->time_s);
    }
}

TEST(ParseNmea, SpeedSentences) {
    // RMC gives knots in field 7, so 2.0 becomes 2.0 * 1.852 = 3.704 km/h. VTG has km/h in field 7
    // and knots in field 5; the knots serve only if field 7 is empty or absent, not if it is
    // unreadable. The kind is taken from the end of the address, so any talker prefix works. Rows
    // with {} as the record expect no change at all.
    const LineCase cases[] = {
        {"RMC knots to km/h",
         {"$GNRMC,092542.00,A,4846.4008666,N,00854.7249096,E,0.011,,200420,,,R,V*01"},
         with([](auto& r) {
             r.speed = 0.011 * 1.852;
             r.speed_source = SpeedSource::rmc;
         }),
         {}},
        {"RMC any talker, no checksum",
         {"$XXRMC,1,A,,,,,2.0"},
         with([](auto& r) {
             r.speed = 2.0 * 1.852;
             r.speed_source = SpeedSource::rmc;
         }),
         {}},
        {"RMC empty speed", {"$GPRMC,000435.00,V,0000.0000,N,00000.0000,E,,,220899,,,N*4C"}, {}, {}},
        {"RMC text speed", {"$GPRMC,1,A,,,,,fast,"}, {}, {}},
        {"RMC with only 7 fields", {"$GPRMC,1,A,,,,"}, {}, {}},
        {"VTG km/h field wins",
         {"$GNVTG,,T,,M,0.013,N,0.025,K,D*3D"},
         with([](auto& r) {
             r.speed = 0.025;
             r.speed_source = SpeedSource::vtg;
         }),
         {}},
        {"VTG knots when km/h empty",
         {"$GPVTG,,T,,M,10,N,,K"},
         with([](auto& r) {
             r.speed = 10 * 1.852;
             r.speed_source = SpeedSource::vtg;
         }),
         {}},
        {"VTG knots when km/h missing",
         {"$GPVTG,,T,,M,10,N"},
         with([](auto& r) {
             r.speed = 10 * 1.852;
             r.speed_source = SpeedSource::vtg;
         }),
         {}},
        {"VTG unreadable km/h does not fall back to knots", {"$GPVTG,,T,,M,10,N,x,K"}, {}, {}},
        {"VTG all empty", {"$GPVTG,,T,,M,,N,,K,N*2C"}, {}, {}},
        {"RMC suffix is tested before the others",
         {"$GPVTGRMC,,,,,,,3"},
         with([](auto& r) {
             r.speed = 3 * 1.852;
             r.speed_source = SpeedSource::rmc;
         }),
         {}},
        {"address must end with the kind", {"$GPRMCX,,,,,,,3"}, {}, {}},
    };
    for (const auto& c : cases) expect_decodes(c);
}

// A GGA is stored in steps: time, position, quality, altitude, and last the previous position. The
// first step that fails ends the sentence, but what was stored before it stays.
TEST(ParseNmea, GgaStoresUntilTheFirstFailure) {
    const PrevPos full_prev{gga_lat, gga_lon, gga_t};
    const auto full = with([](auto& r) {
        r.time = "08:14:08";
        r.lat = gga_lat;
        r.lon = gga_lon;
        r.rtk = "5";
        r.alt = 257.4;
    });
    // Hours are shifted by nine and wrap at 24, so 15:30 becomes 00:30, while the stored previous
    // time stays in UTC. In the last row the second sentence ends before the quality: it replaces
    // time and position but leaves quality, altitude and previous position from the first.
    const LineCase cases[] = {
        {"full sentence, wrong checksum ignored",
         {"$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*00"},
         full,
         full_prev},
        {"BD talker",
         {"$BDGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041"},
         full,
         full_prev},
        {"empty time ignores everything", {"$GPGGA,,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,,"}, {}, {}},
        {"no time field", {"$GPGGA"}, {}, {}},
        {"bad time", {"$GPGGA,ab1408,4503.94632,N,00739.54368,E,5,12,0.82,257.4"}, {}, {}},
        {"time of one digit has no minutes", {"$GPGGA,1,4503.94632,N,00739.54368,E,5,12,0.82,257.4"}, {}, {}},
        {"seconds no clock can hold", {"$GPGGA,10001e300,4503.9,N,00739.5,E,5,12,0.8,257.4"}, {}, {}},
        {"UTC 15:30 is 00:30 KST", {"$GPGGA,153000"}, with([](auto& r) { r.time = "00:30:00"; }), {}},
        {"UTC 09:05:07.99 is 18:05:07", {"$GPGGA,090507.99,,"}, with([](auto& r) { r.time = "18:05:07"; }), {}},
        {"negative minutes keep their sign", {"$GPGGA,12-5-7"}, with([](auto& r) { r.time = "21:-05:-07"; }), {}},
        {"short sentence: only time",
         {"$GPGGA,231408.00,4503.94632,N,00739.54368"},
         with([](auto& r) { r.time = "08:14:08"; }),
         {}},
        {"no fix quality: time and position",
         {"$GPGGA,090507,3730.0,S,12700.0,W"},
         with([](auto& r) {
             r.time = "18:05:07";
             r.lat = -37.5;
             r.lon = -127.0;
         }),
         {}},
        {"no altitude field: position and quality, no prev",
         {"$GPGGA,090507,3730.0,N,12700.0,E,4,12,0.5"},
         with([](auto& r) {
             r.time = "18:05:07";
             r.lat = 37.5;
             r.lon = 127.0;
             r.rtk = "4";
         }),
         {}},
        {"unreadable altitude",
         {"$GPGGA,090507,3730.0,N,12700.0,E,4,12,0.5,high,M"},
         with([](auto& r) {
             r.time = "18:05:07";
             r.lat = 37.5;
             r.lon = 127.0;
             r.rtk = "4";
         }),
         {}},
        {"empty altitude is 0.0",
         {"$GPGGA,090507,3730.0,N,12700.0,E,4,12,0.5,,M"},
         with([](auto& r) {
             r.time = "18:05:07";
             r.lat = 37.5;
             r.lon = 127.0;
             r.rtk = "4";
         }),
         PrevPos{37.5, 127.0, 9 * 3600 + 5 * 60 + 7}},
        {"no fix: empty position stores 0.0 and becomes prev",
         {"$GNGGA,181604.00,,,,,0,00,99.99,,,,,,*72"},
         with([](auto& r) {
             r.time = "03:16:04";
             r.rtk = "0";
         }),
         PrevPos{0.0, 0.0, 18 * 3600 + 16 * 60 + 4}},
        {"quality kept as text",
         {"$GPGGA,090507,3730.0,N,12700.0,E, 04 ,12,0.5,1,M"},
         with([](auto& r) {
             r.time = "18:05:07";
             r.lat = 37.5;
             r.lon = 127.0;
             r.rtk = " 04 ";
             r.alt = 1.0;
         }),
         PrevPos{37.5, 127.0, 9 * 3600 + 5 * 60 + 7}},
        {"later failure keeps earlier stores",
         {gga_full, "$GPGGA,000000,3730.0,N,12700.0,E"},
         with([](auto& r) {
             r.time = "09:00:00";
             r.lat = 37.5;
             r.lon = 127.0;
             r.rtk = "5";
             r.alt = 257.4;
         }),
         full_prev},
    };
    for (const auto& c : cases) expect_decodes(c);
}

// Two GGA positions a thousandth of a degree of latitude apart.
std::string gga_at(const char* utc, const char* lat_dm) {
    // The longitude is fixed, so two such positions differ only along a meridian. Latitude is in
    // degrees and minutes: 0.06 minutes is 0.001 degree, the step used in the cases below.
    return std::string("$GPGGA,") + utc + "," + lat_dm + ",N,12700.0,E,4,12,0.5,10.0,M,,M,,";
}
// The speed for one such step in one second: about 111.195 m/s * 3.6 = 400.3 km/h.
const double km_h_per_mdeg = nmea::calculate_distance(37.5, 127.0, 37.501, 127.0) * 3.6;

TEST(ParseNmea, ComputedSpeed) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        double speed;
        SpeedSource source;
    };
    // Times are cut to whole seconds, and of the gaps tried here only one of exactly 1 s gives a
    // computed speed. Gaps of 0 s, 2 s, or -86399 s across midnight leave speed and source as they
    // were. The previous position still moves on after a gap of 0: otherwise the third line of
    // that case would measure two steps and give about 800 km/h. A speed from RMC or VTG blocks
    // computed ones from then on.
    const Case cases[] = {
        {"one second apart",
         {gga_at("000000", "3730.0"), gga_at("000001", "3730.06")},
         km_h_per_mdeg,
         SpeedSource::calc},
        {"fractions dropped: 0.9 s counts as 1 s",
         {gga_at("000000.90", "3730.0"), gga_at("000001.80", "3730.06")},
         km_h_per_mdeg,
         SpeedSource::calc},
        {"same whole second: dt 0",
         {gga_at("000000.00", "3730.0"), gga_at("000000.50", "3730.06")},
         0.0,
         SpeedSource::none},
        {"after dt 0 the next second measures from the latest position",
         {gga_at("000000.00", "3730.0"), gga_at("000000.50", "3730.06"), gga_at("000001.00", "3730.12")},
         km_h_per_mdeg,
         SpeedSource::calc},
        {"dt of exactly 2 s", {gga_at("000000", "3730.0"), gga_at("000002", "3730.06")}, 0.0, SpeedSource::none},
        {"across UTC midnight dt is negative",
         {gga_at("235959", "3730.0"), gga_at("000000", "3730.06")},
         0.0,
         SpeedSource::none},
        {"0.05 m or less is standing still",
         {gga_at("000000", "3730.0"), gga_at("000001", "3730.06"), gga_at("000002", "3730.06000002")},
         0.0,
         SpeedSource::calc},
        {"from a no-fix 0.0 position like any other",
         {"$GPGGA,000000,,,,,0,,,,M", gga_at("000001", "0000.06")},
         nmea::calculate_distance(0.0, 0.0, 0.001, 127.0) * 3.6,
         SpeedSource::calc},
        {"a receiver speed is never overwritten",
         {"$GNRMC,000000,A,,,,,1.0", gga_at("000000", "3730.0"), gga_at("000001", "3730.06")},
         1.852,
         SpeedSource::rmc},
        {"a receiver speed after computed ones wins for good",
         {gga_at("000000", "3730.0"), gga_at("000001", "3730.06"), "$GNVTG,,T,,M,,N,2.5,K",
          gga_at("000002", "3730.12")},
         2.5,
         SpeedSource::vtg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new decoder for each case, since a leftover previous position or receiver speed would
        // change the result.
        Decoder d;
        for (const auto& line : c.lines) d.feed(line);
        // The decoder gets its positions from minutes while the expected value uses decimal
        // degrees, so the last bits may differ.
        EXPECT_NEAR(d.fix.speed, c.speed, 1e-6);
        EXPECT_EQ(to_text(d.fix.speed_source), to_text(c.source));
    }
}

TEST(ParseNmea, GstErrors) {
    // The three errors are fields 6, 7 and 8, hence the minimum of nine fields. Empty and
    // unreadable differ: an empty field is skipped and the next one still read, while an
    // unreadable one ends the sentence, so the 0.3 after "bad" is not stored.
    const LineCase cases[] = {
        {"nine fields are enough",
         {"$GPGST,024603.00,3.2,6.6,4.7,-47.3,5.8,5.6,22.0*58"},
         with([](auto& r) {
             r.lat_err = 5.8;
             r.lon_err = 5.6;
             r.alt_err = 22.0;
         }),
         {}},
        {"eight are not", {"$GPGST,024603.00,3.2,6.6,4.7,-47.3,5.8,5.6"}, {}, {}},
        {"empty field keeps its value",
         {"$GNGST,1,,,,,0.1,0.2,0.3", "$GNGST,1,,,,,,0.4,"},
         with([](auto& r) {
             r.lat_err = 0.1;
             r.lon_err = 0.4;
             r.alt_err = 0.3;
         }),
         {}},
        {"unreadable field ends the sentence",
         {"$GNGST,1,,,,,0.1,bad,0.3"},
         with([](auto& r) { r.lat_err = 0.1; }),
         {}},
    };
    for (const auto& c : cases) expect_decodes(c);
}

TEST(ParseNmea, JunkLeavesTheRecordAlone) {
    Decoder d;
    // Fills position, quality and errors with real values first, so that a reset to defaults would
    // show up as a change just as a wrong store would.
    d.feed(gga_full).feed("$GNGST,231437.00,37,0.17,0.10,87,0.043,0.068,0.084*40");
    const FixRecord before = d.fix;
    const auto prev_before = d.prev;

    // Several rows come close to a valid GGA. In "*$GPGGA,..." the text before the '*' is empty,
    // so the complete sentence after it must not count; others have the right address but an empty
    // or unreadable time. The string that starts with NUL is given its length of 10, as it would
    // otherwise end at once.
    std::vector<std::string> junk = {
        "",
        "$",
        "*",
        "*$GPGGA,231409.00,4503.9,N,00739.5,E,4,12,0.8,1.0,M",
        ",,,,,,,,,,,,",
        "GGA",
        "$GPGGA*",
        "$GPGSV,3,1,11,04,02,085,16,05,31,311,42,06,16,202,19,07,65,066,28,1*6F",
        "$PUBX,00,,,,,,",
        std::string(10000, 'x'),
        std::string(10000, ','),
        "$GPGGA" + std::string(10000, ','),
        std::string("\0\xff\xfe$GPGGA\x80", 10),
        "$GPGGA,\xb5\x62\x01\x07",
    };
    std::string binary;
    // 37 is odd, so i * 37 modulo 256 passes through every byte value once in 256 steps. The 512
    // bytes hold each value twice, including NUL, '$', ',' and '*'.
    for (int i = 0; i < 512; ++i) binary.push_back(static_cast<char>(i * 37));
    junk.push_back(binary);
    for (const auto& line : junk) {
        // The same decoder takes all the junk in turn, so a line must not leave anything behind
        // that makes a later one count.
        d.feed(line);
        EXPECT_EQ(d.fix, before) << "line of " << line.size() << " bytes";
        // A changed previous position would not show in the record, only later as a wrong computed
        // speed, so it is compared separately.
        EXPECT_EQ(d.prev, prev_before);
    }
}

// ---------------------------------------------------------------- real receiver captures

Decoder decode_capture(const std::string& name, std::size_t* lines_seen = nullptr) {
    const auto lines = capture_lines(name);
    // ASSERT cannot be used in a function that returns a value. With no lines the failure is
    // reported under the capture's name and a default decoder is returned, so the caller's checks
    // fail as well.
    EXPECT_FALSE(lines.empty()) << name;
    Decoder d;
    for (const auto& line : lines) d.feed(line);
    // The count is optional; callers that do not need it leave the pointer null.
    if (lines_seen) *lines_seen = lines.size();
    return d;
}

TEST(RealCaptures, UbloxZedF9rRtkFloatWithGst) {
    std::size_t lines = 0;
    const Decoder d = decode_capture("gpsd-ublox-zedf9r-rtk-float-gst.nmea", &lines);
    // Pins the length of the capture, so a shortened or differently split file is noticed here and
    // not only through odd values below.
    EXPECT_EQ(lines, 871u);
    // Last epoch:
    // $GNVTG,,T,,M,0.033,N,0.062,K,D*3C
    // $GNGGA,231437.00,4503.94634,N,00739.54434,E,5,12,0.87,256.4,M,47.2,M,0.0,0041*64
    // $GNGST,231437.00,37,0.17,0.10,87,0.043,0.068,0.084*40
    EXPECT_EQ(d.fix.time, "08:14:37");
    // Written out as a literal, so the check does not repeat the conversion's own arithmetic.
    EXPECT_DOUBLE_EQ(d.fix.lat, 45.065772333333333);  // 45 deg 3.94634 min
    EXPECT_DOUBLE_EQ(d.fix.lon, 7.659072333333333);   // 7 deg 39.54434 min
    EXPECT_DOUBLE_EQ(d.fix.alt, 256.4);
    EXPECT_EQ(d.fix.rtk, "5");
    EXPECT_DOUBLE_EQ(d.fix.speed, 0.062);  // VTG follows RMC in each epoch
    EXPECT_EQ(d.fix.speed_source, SpeedSource::vtg);
    EXPECT_DOUBLE_EQ(d.fix.lat_err, 0.043);
    EXPECT_DOUBLE_EQ(d.fix.lon_err, 0.068);
    EXPECT_DOUBLE_EQ(d.fix.alt_err, 0.084);
}

TEST(RealCaptures, UbloxRtkFixedRmcSpeed) {
    const Decoder d = decode_capture("rosnmea-ublox-rtk-fixed-2hz.nmea");
    // $GNRMC,092641.50,A,4846.4007406,N,00854.7251148,E,0.011,,200420,,,R,V*04
    // $GNGGA,092641.50,4846.4007406,N,00854.7251148,E,4,12,0.50,419.015,M,47.535,M,0.0,0000*60
    EXPECT_EQ(d.fix.time, "18:26:41");
    EXPECT_DOUBLE_EQ(d.fix.lat, 48.773345676666667);
    EXPECT_DOUBLE_EQ(d.fix.lon, 8.912085246666667);
    EXPECT_DOUBLE_EQ(d.fix.alt, 419.015);
    EXPECT_EQ(d.fix.rtk, "4");
    // 0.011 * 1.852 = 0.020372 km/h.
    EXPECT_DOUBLE_EQ(d.fix.speed, 0.020372);  // 0.011 kn
    EXPECT_EQ(d.fix.speed_source, SpeedSource::rmc);
}

TEST(RealCaptures, TrimbleGgaGstOnlyComputesSpeed) {
    const Decoder d = decode_capture("bosch-trimble-gga-gst-ptnl-2hz.nmea");
    // $GNGGA,140242.50,4846.40141561,N,00854.72622132,E,1,13,0.9,416.506,M,48.645,M,,*70
    // $GNGST,140242.50,7.630,0.983,0.816,73.5,0.830,0.970,1.830*7C
    EXPECT_EQ(d.fix.time, "23:02:42");
    EXPECT_EQ(d.fix.rtk, "1");
    EXPECT_DOUBLE_EQ(d.fix.alt, 416.506);
    EXPECT_DOUBLE_EQ(d.fix.lat_err, 0.830);
    EXPECT_DOUBLE_EQ(d.fix.alt_err, 1.830);
    // No RMC or VTG: the speed comes from successive positions of a standing antenna.
    EXPECT_EQ(d.fix.speed_source, SpeedSource::calc);
    // Only a bound, since the value depends on position noise between epochs. Two epochs within
    // one whole second have a gap of 0, so the final speed may stem from an earlier pair.
    EXPECT_LT(d.fix.speed, 0.5);
}

TEST(RealCaptures, GarbledAndBinaryStreamsDecodeWhatIsUsable) {
    // Cold boot with merged sentences, NUL padding and bad checksums; ends
    // $GPGGA,000435.00,0000.0000,N,00000.0000,E,0,00,0.0,,M,,M,,*5F
    const Decoder garbled = decode_capture("gpsd-gp320fw-coldboot-garbled-midnight.nmea");
    // 00:04:35 UTC plus nine hours: the time is stored although the receiver had no fix.
    EXPECT_EQ(garbled.fix.time, "09:04:35");
    EXPECT_EQ(garbled.fix.rtk, "0");
    EXPECT_EQ(garbled.fix.lat, 0.0);

    // UBX frames interleaved with NMEA; the last GGA stands on a line of its own:
    // $GNGGA,151210.00,4846.4021526,N,00854.7259150,E,4,12,0.59,417.340,M,47.535,M,0.0,0000*69
    const Decoder binary = decode_capture("bosch-ublox-rtk-fixed-2hz-binary-mixed.nmea");
    // 15:12:10 UTC plus nine hours passes midnight and wraps to 00:12:10.
    EXPECT_EQ(binary.fix.time, "00:12:10");
    EXPECT_EQ(binary.fix.rtk, "4");
    EXPECT_DOUBLE_EQ(binary.fix.lat, 48.0 + 46.4021526 / 60.0);
    EXPECT_DOUBLE_EQ(binary.fix.alt, 417.340);
}

}  // namespace
