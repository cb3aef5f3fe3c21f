#include "health.hpp"

#include <gtest/gtest.h>

#include <GeographicLib/LocalCartesian.hpp>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using health::Position;
using health::Record;
using Kinds = std::vector<std::pair<std::string, std::uint64_t>>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Real sentences with their checksums as the receivers sent them.
constexpr const char* gga = "$GNGGA,092543.00,4846.4008633,N,00854.7249165,E,4,12,0.47,419.163,M,47.535,M,0.0,0000*6F";
constexpr const char* rmc = "$GNRMC,092542.00,A,4846.4008666,N,00854.7249096,E,0.011,,200420,,,R,V*01";
// Trimble: no age of corrections (field 13 empty).
constexpr const char* trimble_gga =
    "$GNGGA,140242.50,4846.40141561,N,00854.72622132,E,1,13,0.9,416.506,M,48.645,M,,*70";

Record observed(const std::vector<std::string>& lines, double now = 0.0) {
    Record record;
    for (const auto& line : lines) health::observe(record, line, now);
    return record;
}

// ---------------------------------------------------------------- checksums

TEST(Checksum, CountsWrongAndMalformedButNotMissing) {
    const std::string body = std::string(gga).substr(0, std::string(gga).size() - 3);  // up to the '*'
    struct Case {
        std::string line;
        std::uint64_t failures;
    };
    const Case cases[] = {
        {gga, 0},
        {body + "*6f", 0},  // lower-case hex
        {body + "*6F\r", 0},
        {body + "*6F \t\r\n", 0},
        {"!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C", 0},
        {body, 0},  // the checksum is optional
        {body + "*6E", 1},
        {body + "*F6", 1},
        {body + "*G1", 1},
        {body + "*6", 1},
        {body + "*6F0", 1},
        {body + "*", 1},
        {body + "*6Fx", 1},
        {body + "*6F$GNRMC,092542.00,A", 1},  // two sentences run together
        {"$GNGGA,092543.00,4846.4008633,N,00854.7249165,E,4,12,0.47,419.163,M,47.535,M,0.0,0001*6F", 1},
    };
    for (const auto& c : cases) {
        const Record record = observed({c.line});
        EXPECT_EQ(record.lines, 1u) << c.line;
        EXPECT_EQ(record.checksum_failures, c.failures) << c.line;
        // A sentence that fails its checksum feeds nothing else.
        EXPECT_EQ(record.kinds.size(), c.failures == 0 ? 1u : 0u) << c.line;
        EXPECT_EQ(record.satellites.empty(), c.failures == 1 || c.line[0] == '!') << c.line;
    }
}

TEST(Checksum, FailedGgaLeavesTheNumbersAlone) {
    // Satellites 12 changed to 05 under the original checksum.
    const Record record =
        observed({gga, "$GNGGA,092543.00,4846.4008633,N,00854.7249165,E,4,05,0.52,419.163,M,47.535,M,3.0,0000*6F"});
    EXPECT_EQ(record.checksum_failures, 1u);
    EXPECT_EQ(record.satellites, "12");
    EXPECT_EQ(record.hdop, "0.47");
    EXPECT_EQ(record.correction_age, "0.0");
    EXPECT_EQ(record.positions.size(), 1u);
    EXPECT_EQ(record.kinds, (Kinds{{"GGA", 1}}));
    // What a caster is sent is the last intact GGA, not the corrupted one.
    EXPECT_EQ(record.last_gga, gga);
}

TEST(Checksum, OnlyAGgaWithAMatchingChecksumIsKeptToSend) {
    const std::string unchecked =
        "$GNGGA,092544.00,4846.4008633,N,00854.7249165,E,4,12,0.47,419.163,M,47.535,M,0.0,0000";
    EXPECT_EQ(observed({gga, unchecked}).last_gga, gga);
    EXPECT_EQ(observed({unchecked}).last_gga, "");
    // Trailing blanks and line ends are not part of it.
    EXPECT_EQ(observed({std::string(gga) + " \r\n"}).last_gga, gga);
}

// ---------------------------------------------------------------- kinds

TEST(Kinds, StandardProprietaryAndGarbageAddresses) {
    struct Case {
        const char* line;
        const char* kind;  // empty: not counted as a kind
    };
    const Case cases[] = {
        {gga, "GGA"},
        {"$GPGGA,123519", "GGA"},
        {rmc, "RMC"},
        {"$PGRMZ,246,f,3*1B", "PGRMZ"},
        {"$PUBX,00,081350.00,4717.113210,N,00833.915187,E,546.589,G3,2.1,2.0,0.007,77.52,0.007,,0.92,1.19,0.77,9,0,0*"
         "5F",
         "PUBX"},
        {"$PTNL,AVR,140143.00,+17.7861,Yaw,-0.6458,Tilt,,,0.314,3,2.0,12", "PTNL"},
        {"!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C", "VDM"},
        {"$GNTXT", "TXT"},
        {"$GP,00,1", ""},        // address too short
        {"$GPGSV123X,1", ""},    // too long
        {"$gpgga,123519", ""},   // lower case
        {"$GN GGA,123519", ""},  // blank inside
        {"$", ""},
        {"$,", ""},
        {"GPGGA,123519", ""},      // no '$': not a sentence at all
        {"\xb5\x62\x01\x07", ""},  // binary
    };
    for (const auto& c : cases) {
        const Record record = observed({c.line});
        EXPECT_EQ(record.lines, 1u) << c.line;
        const Kinds expected = std::string(c.kind).empty() ? Kinds{} : Kinds{{c.kind, 1}};
        EXPECT_EQ(record.kinds, expected) << c.line;
    }
}

TEST(Kinds, CountedInOrderOfFirstArrivalAndEmptyLinesIgnored) {
    const Record record = observed({rmc, gga, "", "\r\n", "  ", rmc, "$PUBX,00", gga, "junk", rmc});
    EXPECT_EQ(record.lines, 7u);
    EXPECT_EQ(record.kinds, (Kinds{{"RMC", 3}, {"GGA", 2}, {"PUBX", 1}}));
}

TEST(Kinds, NoMoreThan32) {
    Record record;
    Kinds expected;
    for (int i = 0; i < 40; ++i) {
        const std::string kind = "PK" + std::to_string(10 + i);
        health::observe(record, "$" + kind + ",1", 0.0);
        if (i < 32) expected.emplace_back(kind, 1);
    }
    health::observe(record, "$PK10,1", 0.0);  // known: still counted
    health::observe(record, "$PK45,1", 0.0);  // beyond the cap: not
    expected[0].second = 2;
    EXPECT_EQ(record.lines, 42u);
    EXPECT_EQ(record.kinds, expected);
}

// ---------------------------------------------------------------- GGA

TEST(Gga, SatellitesHdopAndCorrectionAgeAsSentWhenNumbers) {
    struct Case {
        const char* line;
        const char* satellites;
        const char* hdop;
        const char* age;
    };
    const Case cases[] = {
        {gga, "12", "0.47", "0.0"},
        {trimble_gga, "13", "0.9", ""},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,1.5,0000", "08", "0.9", "1.5"},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,x8,0.9.1,545.4,M,46.9,M,nan,0000", "", "", ""},
        {"$GPGGA,123519,,,,,0,,,,,,,,", "", "", ""},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08", "08", "", ""},  // cut short
    };
    for (const auto& c : cases) {
        // Each after a full GGA: the last one replaces every field.
        const Record record = observed({gga, c.line});
        EXPECT_EQ(record.satellites, c.satellites) << c.line;
        EXPECT_EQ(record.hdop, c.hdop) << c.line;
        EXPECT_EQ(record.correction_age, c.age) << c.line;
    }
}

TEST(Gga, PositionOnlyWithAFixAndReadableCoordinates) {
    const double lat = 48.0 + 46.4008633 / 60.0, lon = 8.0 + 54.7249165 / 60.0;
    struct Case {
        const char* line;
        bool kept;
        double lat, lon, alt;
    };
    const Case cases[] = {
        {gga, true, lat, lon, 419.163},
        {"$GNGGA,092543.00,4846.4008633,S,00854.7249165,W,1,12,0.47,419.163,M,47.535,M,,", true, -lat, -lon, 419.163},
        {"$GNGGA,092543.00,4846.4008633,N,00854.7249165,E,5,12,0.47,,M,47.535,M,,", true, lat, lon, nan},
        {"$GNGGA,092543.00,4846.4008633,N,00854.7249165,E,5,12,0.47,high,M,47.535,M,,", true, lat, lon, nan},
        {"$GNGGA,092543.00,4846.4008633,N,00854.7249165,E,5,12,0.47,1e9,M,47.535,M,,", true, lat, lon, nan},
        {"$GNGGA,092543.00,0000.0000,N,00000.0000,E,1,04,9.9,0.5,M,,M,,", true, 0.0, 0.0, 0.5},
        {"$GNGGA,092543.00,4846.4008633,N,00854.7249165,E,0,12,0.47,419.163,M,47.535,M,,", false, 0, 0, 0},
        {"$GNGGA,092543.00,4846.4008633,N,00854.7249165,E,,12,0.47,419.163,M,47.535,M,,", false, 0, 0, 0},
        {"$GNGGA,092543.00,4846.4008633,N,00854.7249165,E,-1,12,0.47,419.163,M,47.535,M,,", false, 0, 0, 0},
        {"$GNGGA,092543.00,4846.4008633,N,00854.7249165,E,4.5,12,0.47,419.163,M,47.535,M,,", false, 0, 0, 0},
        {"$GNGGA,092543.00,,N,00854.7249165,E,4,12,0.47,419.163,M,47.535,M,,", false, 0, 0, 0},
        {"$GNGGA,092543.00,48x6.4008633,N,00854.7249165,E,4,12,0.47,419.163,M,47.535,M,,", false, 0, 0, 0},
        {"$GNGGA,092543.00,4846.4008633,Q,00854.7249165,E,4,12,0.47,419.163,M,47.535,M,,", false, 0, 0, 0},
        {"$GNGGA,092543.00,4846.4008633,N,00854.7249165,,4,12,0.47,419.163,M,47.535,M,,", false, 0, 0, 0},
        {"$GNGGA,092543.00,9130.0000,N,00854.7249165,E,4,12,0.47,419.163,M,47.535,M,,", false, 0, 0, 0},
        {"$GNGGA,092543.00,4846.4008633,N,1e5,E,4,12,0.47,419.163,M,47.535,M,,", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Record record = observed({c.line}, 7.5);
        ASSERT_EQ(record.positions.size(), c.kept ? 1u : 0u) << c.line;
        if (!c.kept) continue;
        const Position& p = record.positions.front();
        EXPECT_EQ(p.time, 7.5);
        EXPECT_NEAR(p.lat, c.lat, 1e-12) << c.line;
        EXPECT_NEAR(p.lon, c.lon, 1e-12) << c.line;
        if (std::isnan(c.alt)) {
            EXPECT_TRUE(std::isnan(p.alt)) << c.line;
        } else {
            EXPECT_DOUBLE_EQ(p.alt, c.alt) << c.line;
        }
    }
}

TEST(Gga, PositionsOfTheLastMinuteOnly) {
    struct Step {
        double now;
        const char* line;
        std::vector<double> times;  // of the positions kept afterwards
    };
    const Step steps[] = {
        {0.0, gga, {0.0}},
        {30.0, gga, {0.0, 30.0}},
        {60.0, gga, {0.0, 30.0, 60.0}},  // exactly 60 s old: still in
        {60.5, rmc, {30.0, 60.0}},       // any line ages the window
        {95.0, "$GNGGA,092543.00,,,,,0,00,99.99,,,,,,", {60.0}},
        {125.0, "", {}},  // silence too
    };
    Record record;
    for (const auto& step : steps) {
        health::observe(record, step.line, step.now);
        std::vector<double> times;
        for (const auto& p : record.positions) times.push_back(p.time);
        EXPECT_EQ(times, step.times) << "at " << step.now;
    }
}

TEST(Gga, PositionsCappedAgainstAFlood) {
    Record record;
    const std::size_t sent = health::max_positions + 100;
    for (std::size_t i = 0; i < sent; ++i) health::observe(record, gga, static_cast<double>(i) * 0.001);
    ASSERT_EQ(record.positions.size(), health::max_positions);
    EXPECT_EQ(record.positions.front().time, 100 * 0.001);
    EXPECT_EQ(record.positions.back().time, static_cast<double>(sent - 1) * 0.001);
}

// ---------------------------------------------------------------- spread

// Positions at the given east/north/up offsets (m) from an origin; NaN up
// means a position without altitude.
std::deque<Position> around(double lat, double lon, double alt, const std::vector<std::array<double, 3>>& offsets) {
    const GeographicLib::LocalCartesian local(lat, lon, alt);
    std::deque<Position> positions;
    for (const auto& [east, north, up] : offsets) {
        Position p{0.0, 0.0, 0.0, 0.0};
        local.Reverse(east, north, std::isnan(up) ? 0.0 : up, p.lat, p.lon, p.alt);
        if (std::isnan(up)) p.alt = nan;
        positions.push_back(p);
    }
    return positions;
}

TEST(Spread, StandardDeviationsInMetresAboutTheMean) {
    struct Case {
        const char* what;
        std::deque<Position> positions;
        double horizontal, vertical;
    };
    const Case cases[] = {
        {"east, north and up",
         around(48.7733, 8.9121, 419.0, {{0.1, 0.0, 0.3}, {-0.1, 0.0, -0.3}, {0.0, 0.2, 0.1}, {0.0, -0.2, -0.1}}),
         // var(E) = 2 * 0.1^2 / 4, var(N) = 2 * 0.2^2 / 4, var(U) = (2 * 0.3^2 + 2 * 0.1^2) / 4
         std::sqrt(2 * 0.01 / 4 + 2 * 0.04 / 4), std::sqrt((2 * 0.09 + 2 * 0.01) / 4)},
        {"not centred: about the mean, not the first",
         around(-33.9, 151.2, 40.0, {{1.0, 1.0, 2.0}, {1.0, 1.0, 2.0}, {1.0, 1.0, 2.0}, {3.0, 1.0, 2.0}}),
         // E = 1, 1, 1, 3: mean 1.5, var = (3 * 0.25 + 2.25) / 4
         std::sqrt((3 * 0.25 + 2.25) / 4), 0.0},
        // Two points east of 180 (longitude -179.99...), one west of it.
        {"across the antimeridian", around(10.0, 180.0, 0.0, {{0.1, 0.0, 0.0}, {0.1, 0.0, 0.0}, {-0.2, 0.0, 0.0}}),
         std::sqrt((0.01 + 0.01 + 0.04) / 3), 0.0},
        {"one altitude: no vertical", around(0.0, 0.0, 5.0, {{0.5, 0.0, 0.0}, {-0.5, 0.0, nan}}), 0.5, nan},
        {"vertical over those with an altitude",
         around(60.0, 25.0, 12.0, {{0.0, 0.3, 0.2}, {0.0, -0.3, nan}, {0.0, 0.0, -0.2}}), std::sqrt(2 * 0.09 / 3), 0.2},
    };
    for (const auto& c : cases) {
        const auto spread = health::spread_of(c.positions);
        ASSERT_TRUE(spread) << c.what;
        EXPECT_NEAR(spread->horizontal, c.horizontal, 1e-6) << c.what;
        if (std::isnan(c.vertical)) {
            EXPECT_TRUE(std::isnan(spread->vertical)) << c.what;
        } else {
            EXPECT_NEAR(spread->vertical, c.vertical, 1e-6) << c.what;
        }
    }
}

TEST(Spread, NothingWithFewerThanTwoPositions) {
    EXPECT_FALSE(health::spread_of({}));
    EXPECT_FALSE(health::spread_of(around(48.0, 9.0, 400.0, {{0.0, 0.0, 0.0}})));
}

// ---------------------------------------------------------------- text

TEST(Describe, OneLineForAnInterval) {
    Record before = observed({rmc, gga});
    Record now = before;
    for (const char* line : {rmc, gga, "$PUBX,00", "$GNRMC,092543.00,A*00"}) health::observe(now, line, 0.5);
    now.positions = around(48.7733, 8.9121, 419.0, {{0.1, 0.0, 0.05}, {-0.1, 0.0, -0.05}});
    EXPECT_EQ(health::describe(before, now, 2.0),
              "위성 12 · HDOP 0.47 · 보정 경과 0.0 s  |  60초 산포 수평 0.100 m · 수직 0.050 m  |  체크섬 오류 1  |  "
              "2.0 줄/초 (RMC 1 · GGA 1 · PUBX 1)");

    // Nothing new, no age of corrections, a single position.
    const Record quiet = observed({trimble_gga});
    EXPECT_EQ(health::describe(quiet, quiet, 0.0),
              "위성 13 · HDOP 0.9 · 보정 경과 -  |  60초 산포 수평 - · 수직 -  |  체크섬 오류 0  |  0.0 줄/초");

    // The used satellites' mean C/N0, where the satellite view gives one.
    EXPECT_EQ(health::describe(quiet, quiet, 0.0, 42.26),
              "위성 13 · HDOP 0.9 · 보정 경과 - · 사용 위성 C/N0 42.3 dB-Hz  |  60초 산포 수평 - · 수직 -  |  "
              "체크섬 오류 0  |  0.0 줄/초");
}

// A meter's line tells the lines of its own interval: those since the line
// before, over the time since it; the checksum failures and the last GGA are
// of the whole stream.
TEST(Describe, AMetersLineIsItsInterval) {
    health::Meter meter;
    meter.start(1000);
    for (const char* line : {rmc, gga, rmc, gga}) meter.observe(line, 1500);
    EXPECT_TRUE(meter.describe(3000).ends_with("2.0 줄/초 (RMC 2 · GGA 2)"));
    meter.observe(rmc, 3500);
    EXPECT_TRUE(meter.describe(4000).ends_with("1.0 줄/초 (RMC 1)"));
    EXPECT_TRUE(meter.describe(5000).ends_with("0.0 줄/초"));
    EXPECT_EQ(meter.last_gga(), gga);
}

// ---------------------------------------------------------------- real receiver capture

TEST(RealCapture, UbloxRtkFixed) {
    // Lines as the file holds them, CR included; 2 Hz, one RMC and one GGA per epoch.
    std::ifstream in(std::string(NMEA_TEST_DATA_DIR) + "/rosnmea-ublox-rtk-fixed-2hz.nmea", std::ios::binary);
    ASSERT_TRUE(in);
    Record record;
    std::string line;
    double now = 0.0;
    while (std::getline(in, line)) {
        health::observe(record, line, now);
        now += 0.25;
    }
    // grep -c: 240 lines, 120 $GNRMC, 120 $GNGGA, RMC first.
    EXPECT_EQ(record.lines, 240u);
    EXPECT_EQ(record.checksum_failures, 0u);
    EXPECT_EQ(record.kinds, (Kinds{{"RMC", 120}, {"GGA", 120}}));
    // The last line:
    // $GNGGA,092641.50,4846.4007406,N,00854.7251148,E,4,12,0.50,419.015,M,47.535,M,0.0,0000*60
    EXPECT_EQ(record.satellites, "12");
    EXPECT_EQ(record.hdop, "0.50");
    EXPECT_EQ(record.correction_age, "0.0");
    EXPECT_EQ(record.positions.size(), 120u);  // the whole minute
    // The antenna drifts about 0.34 m over the minute. Worked out without
    // the code: the population deviation of field 9 (0.0317 m), and of the
    // positions laid flat with the WGS84 radii of curvature at the mean
    // latitude (0.1063 m), which is exact to far below a millimetre here.
    const auto spread = health::spread_of(record.positions);
    ASSERT_TRUE(spread);
    EXPECT_NEAR(spread->horizontal, 0.1063, 0.0005);
    EXPECT_NEAR(spread->vertical, 0.0317, 0.0005);
}

}  // namespace
