#include "sky.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "captures.hpp"
#include "sentence.hpp"

namespace {

using sky::Band;
using sky::Observed;
using sky::System;

// "$body*hh" with the body's own checksum.
std::string with_checksum(const std::string& body) {
    // Indexed by nibble below, high one first, so a sum of 0x4A is written as "4A".
    static constexpr char hex[] = "0123456789ABCDEF";
    // The leading '$' is not part of an NMEA checksum, so it is skipped here. The body must
    // therefore start with '$' and must not carry a "*hh" of its own; an empty body would make
    // substr throw.
    const std::uint8_t sum = nmea::checksum_of(std::string_view(body).substr(1));
    return body + '*' + hex[sum >> 4] + hex[sum & 15];
}

// Looks up one signal, not one satellite: a satellite heard on two signals has two entries that
// differ in signal_id. The number is the one after conversion, so GLONASS 66 in a sentence is
// found as 2. Callers look up again after another observe() instead of keeping the pointer, since
// the list may have changed by then.
const sky::Signal* find(const sky::SkyView& view, System system, int number, std::uint8_t signal_id) {
    for (const sky::Signal& s : view.signal_list())
        if (s.system == system && s.number == number && s.signal_id == signal_id) return &s;
    // Also the result for a satellite that was dropped or has expired, which is why several tests
    // assert on the pointer before reading through it.
    return nullptr;
}

// Collects the distinct bands of one system, however many satellites share them. Band::unspecified
// counts as a band here, so a stream without a usable signal ID shows up in the comparison instead
// of vanishing.
std::set<Band> bands(const sky::SkyView& view, System system) {
    std::set<Band> out;
    for (const sky::Signal& s : view.signal_list())
        if (s.system == system) out.insert(s.band);
    return out;
}

// ---------------------------------------------------------------- hand-made cases

struct Case {
    // Printed when an expectation fails, as the only hint to which row of the table it was.
    const char* what;
    std::vector<std::pair<double, std::string>> lines;  // clock (s), sentence
    std::size_t signals;                                // in the view after the last line
    // Counts satellites, not signals: GPS 07 sent with signal IDs 1 and 6 adds two to the field
    // above but one here.
    std::size_t gps_in_view;
};

// Fields after the talker are total parts, part number and satellites in view, then blocks of four
// (number, elevation, azimuth, C/N0), then perhaps a signal ID. One field left over after the
// blocks is thus read as the ID, and two left over reject the sentence. A bad value inside a block
// costs that block, while a bad header, length or signal ID costs the whole sentence. The rows
// carry no checksum, which the view accepts.
const std::vector<Case> cases = {
    {"one part, two satellites", {{0, "$GPGSV,1,1,02,05,06,110,19,10,24,284,34"}}, 2, 2},
    {"no satellites at all", {{0, "$GPGSV,1,1,00"}}, 0, 0},
    {"elevation 95: only that block goes", {{0, "$GPGSV,1,1,02,05,95,110,19,10,24,284,34"}}, 1, 1},
    {"azimuth 400: only that block goes", {{0, "$GPGSV,1,1,02,05,06,400,19,10,24,284,34"}}, 1, 1},
    {"C/N0 150: only that block goes", {{0, "$GPGSV,1,1,02,05,06,110,150,10,24,284,34"}}, 1, 1},
    {"satellite 0 or 999: only that block goes", {{0, "$GPGSV,1,1,03,00,06,110,19,999,1,2,3,10,24,284,34"}}, 1, 1},
    {"a number that is no number", {{0, "$GPGSV,1,1,02,x5,06,110,19,10,24,284,34"}}, 1, 1},
    {"negative elevation is kept", {{0, "$GPGSV,1,1,01,05,-3,110,19"}}, 1, 1},
    {"empty padding blocks are no satellites", {{0, "$GPGSV,1,1,01,05,06,110,19,,,,"}}, 1, 1},
    {"part 3 of 2", {{0, "$GPGSV,2,3,02,05,06,110,19"}}, 0, 0},
    {"total 0", {{0, "$GPGSV,0,1,02,05,06,110,19"}}, 0, 0},
    {"25 parts", {{0, "$GPGSV,25,1,02,05,06,110,19"}}, 0, 0},
    {"a block cut short by two fields", {{0, "$GPGSV,1,1,02,05,06,110,19,10,24"}}, 0, 0},
    {"the header cut short", {{0, "$GPGSV,1,1"}}, 0, 0},
    {"a signal ID that is no hex digit", {{0, "$GPGSV,1,1,01,05,06,110,19,Z"}}, 0, 0},
    {"a second part alone", {{0, "$GPGSV,2,2,05,05,06,110,19"}}, 0, 0},
    {"two parts in order",
     {{0, "$GPGSV,2,1,05,01,06,110,19,02,06,110,19,03,06,110,19,04,06,110,19"}, {0, "$GPGSV,2,2,05,05,06,110,19"}},
     5,
     5},
    {"a part out of order ends the sequence",
     {{0, "$GPGSV,3,1,09,01,06,110,19,02,06,110,19,03,06,110,19,04,06,110,19"},
      {0, "$GPGSV,3,3,09,09,06,110,19"},
      {0, "$GPGSV,3,2,09,05,06,110,19,06,06,110,19,07,06,110,19,08,06,110,19"}},
     0,
     0},
    {"a new first part restarts the sequence",
     {{0, "$GPGSV,2,1,05,01,06,110,19,02,06,110,19,03,06,110,19,04,06,110,19"},
      {0, "$GPGSV,2,1,05,11,06,110,19,12,06,110,19,13,06,110,19,14,06,110,19"},
      {0, "$GPGSV,2,2,05,15,06,110,19"}},
     5,
     5},
    {"what was complete stays while the next sequence comes",
     {{0, "$GPGSV,1,1,01,07,06,110,19"}, {0.5, "$GPGSV,2,1,05,01,06,110,19,02,06,110,19,03,06,110,19,04,06,110,19"}},
     1,
     1},
    {"a complete sequence replaces its stream",
     {{0, "$GPGSV,1,1,02,07,06,110,19,08,06,110,19"}, {1, "$GPGSV,1,1,01,09,06,110,19"}},
     1,
     1},
    {"other talkers and signals are other streams",
     {{0, "$GPGSV,1,1,01,07,06,110,19,1"}, {0, "$GPGSV,1,1,01,07,06,110,19,6"}, {0, "$GLGSV,1,1,01,65,06,110,19,1"}},
     3,
     1},
    {"kept for 3 s", {{0, "$GPGSV,1,1,01,07,06,110,19"}, {3.0, "$GPGGA,"}}, 1, 1},
    {"gone after more than 3 s", {{0, "$GPGSV,1,1,01,07,06,110,19"}, {3.01, "$GPGGA,"}}, 0, 0},
    {"proprietary talkers are not read", {{0, "$PQGSV,1,1,01,07,06,110,19,0"}}, 0, 0},
};

TEST(SkyView, HandMadeCases) {
    // Each row gets a fresh view, so no half-built sequence or kept satellite leaks into the next
    // one.
    for (const Case& c : cases) {
        auto view = std::make_unique<sky::SkyView>();
        // The lines share one view and come in the order listed; only the state after the last is
        // compared. That is how the "$GPGGA," lines work: they add no satellite and merely move
        // the clock on to 3.0 or 3.01.
        for (const auto& [now, line] : c.lines) view->observe(line, now);
        EXPECT_EQ(view->signal_list().size(), c.signals) << c.what;
        EXPECT_EQ(view->in_view(System::gps), c.gps_in_view) << c.what;
    }
}

TEST(SkyView, SaysWhatEachSentenceDid) {
    auto view = std::make_unique<sky::SkyView>();
    EXPECT_EQ(view->observe("$GPGGA,1", 0).kind, Observed::other);
    EXPECT_EQ(view->observe("$GPGSV,2,1,05,01,06,110,19,02,06,110,19,03,06,110,19,04,06,110,19", 0).kind,
              Observed::gsv_part);
    const sky::Outcome last = view->observe("$GPGSV,2,2,05,05,96,110,19", 0);
    EXPECT_EQ(last.kind, Observed::gsv_complete);
    EXPECT_EQ(last.dropped_blocks, 1);
    EXPECT_EQ(view->observe("$GPGSV,2,3,05", 0).kind, Observed::malformed);
    EXPECT_EQ(view->observe("$GNGSA,A,3,01,02,,,,,,,,,,,1.0,0.7,0.7", 0).kind, Observed::gsa);
    EXPECT_EQ(view->observe("$GNGSA,A,3,01,02,,,,,,,,,,,1.0,0.7", 0).kind, Observed::malformed);
    EXPECT_EQ(view->observe("$GNGSA,A,3,01,02,,,,,,,,,,,1.0,0.7,0.7,1,5", 0).kind, Observed::malformed);
}

// A satellite table is only shown: a corrupted one is dropped whole.
TEST(SkyView, BadChecksumIgnoredGoodAndAbsentRead) {
    auto view = std::make_unique<sky::SkyView>();
    const std::string good = with_checksum("$GPGSV,1,1,01,07,06,110,19");
    std::string bad = good;
    // Swaps the last checksum digit for one that is sure to differ and is still a hex digit, so
    // the sentence fails on the sum and not on its form.
    bad[bad.size() - 1] = bad.back() == '0' ? '1' : '0';
    EXPECT_EQ(view->observe(bad, 0).kind, Observed::bad_checksum);
    EXPECT_TRUE(view->signal_list().empty());
    EXPECT_EQ(view->observe(good, 0).kind, Observed::gsv_complete);
    // No "*hh" at all is accepted, unlike a wrong one. This is the same stream as the sentence
    // before, so satellite 8 replaces 7 and the list stays at one entry.
    EXPECT_EQ(view->observe("$GPGSV,1,1,01,08,06,110,19", 0).kind, Observed::gsv_complete);
    ASSERT_EQ(view->signal_list().size(), 1u);
    EXPECT_EQ(view->signal_list()[0].number, 8);
}

TEST(SkyView, FieldsOfASatellite) {
    auto view = std::make_unique<sky::SkyView>();
    // Two blocks share the closing signal ID 3. GLONASS numbers above 64 become slots, so 66 gives
    // 2 and 89 gives 25; the second block leaves its direction empty but still has a C/N0.
    view->observe("$GLGSV,1,1,02,66,58,305,32,89,,,42,3", 7.5);
    const sky::Signal* s = find(*view, System::glonass, 2, 3);  // 66 is slot 2
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->elevation, 58);
    EXPECT_EQ(s->azimuth, 305);
    EXPECT_EQ(s->cn0, 32);
    EXPECT_EQ(s->band, Band::l2);
    EXPECT_EQ(sky::signal_name(s->system, s->signal_id), "G2 C/A");
    // The time passed to observe(), kept with the signal.
    EXPECT_EQ(s->seen, 7.5);
    const sky::Signal* blind = find(*view, System::glonass, 25, 3);  // no direction, but heard
    ASSERT_NE(blind, nullptr);
    EXPECT_FALSE(blind->elevation);
    EXPECT_FALSE(blind->azimuth);
    EXPECT_EQ(blind->cn0, 42);
    // The trailing comma is an empty C/N0 field that completes the block of four. Without a signal
    // ID field the signal is filed under ID 0, which names no band.
    view->observe("$GPGSV,1,1,01,07,06,110,", 8);
    ASSERT_NE(find(*view, System::gps, 7, 0), nullptr);
    EXPECT_FALSE(find(*view, System::gps, 7, 0)->cn0);  // in view, not tracked
    EXPECT_EQ(find(*view, System::gps, 7, 0)->band, Band::unspecified);
}

struct SignalCase {
    System system;
    std::uint8_t id;
    Band band;
    const char* name;
};

TEST(SkyView, SignalIdsAsBands) {
    // An ID has a meaning only together with its system: 1 is L1 C/A for GPS but E5a, in the L5
    // band, for Galileo. The last rows check that ID 0 and IDs without an entry give an
    // unspecified band and an empty name.
    const SignalCase table[] = {
        {System::gps, 1, Band::l1, "L1 C/A"},        {System::gps, 5, Band::l2, "L2C-M"},
        {System::gps, 6, Band::l2, "L2C-L"},         {System::gps, 8, Band::l5, "L5-Q"},
        {System::glonass, 1, Band::l1, "G1 C/A"},    {System::glonass, 4, Band::l2, "G2 P"},
        {System::galileo, 1, Band::l5, "E5a"},       {System::galileo, 2, Band::e5b, "E5b"},
        {System::galileo, 3, Band::e5, "E5 AltBOC"}, {System::galileo, 5, Band::l6, "E6-BC"},
        {System::galileo, 7, Band::l1, "E1-BC"},     {System::beidou, 1, Band::l1, "B1I"},
        {System::beidou, 3, Band::l1, "B1C"},        {System::beidou, 5, Band::l5, "B2a"},
        {System::beidou, 8, Band::l6, "B3I"},        {System::beidou, 11, Band::e5b, "B2I"},
        {System::qzss, 10, Band::l6, "L6E"},         {System::navic, 2, Band::s, "S SPS"},
        {System::navic, 5, Band::l1, "L1 SPS"},      {System::gps, 0, Band::unspecified, ""},
        {System::gps, 9, Band::unspecified, ""},     {System::glonass, 5, Band::unspecified, ""},
    };
    for (const SignalCase& c : table) {
        // The cast makes a failure print the ID as a number, since a std::uint8_t would be
        // streamed as a character.
        EXPECT_EQ(sky::band_of(c.system, c.id), c.band) << sky::system_name(c.system) << ' ' << int(c.id);
        EXPECT_EQ(sky::signal_name(c.system, c.id), c.name) << sky::system_name(c.system) << ' ' << int(c.id);
    }
}

struct NumberCase {
    const char* gsv;  // one satellite
    System system;
    int number;
};

// The same satellite as receivers number it; see the table in sky.cpp.
TEST(SkyView, SatelliteNumberings) {
    // The talker is weighed along with the number. Under GN the range alone decides: 46 is SBAS
    // PRN 46 + 87 = 133, 195 is QZSS 195 - 192 = 3, and 312 is Galileo 12. Under GA a plain 33
    // stays Galileo 33, and under GB 160 becomes 160 - 158 = 2.
    const NumberCase table[] = {
        {"$GNGSV,1,1,01,05,,,", System::gps, 5},       {"$GNGSV,1,1,01,46,,,", System::sbas, 133},
        {"$GNGSV,1,1,01,131,,,", System::sbas, 131},   {"$GNGSV,1,1,01,72,,,", System::glonass, 8},
        {"$GNGSV,1,1,01,195,,,", System::qzss, 3},     {"$GNGSV,1,1,01,214,,,", System::beidou, 14},
        {"$GNGSV,1,1,01,312,,,", System::galileo, 12}, {"$GNGSV,1,1,01,421,,,", System::beidou, 21},
        {"$GPGSV,1,1,01,51,,,", System::sbas, 138},    {"$GPGSV,1,1,01,193,,,", System::qzss, 1},
        {"$GLGSV,1,1,01,8,,,", System::glonass, 8},    {"$GAGSV,1,1,01,112,,,", System::galileo, 12},
        {"$GAGSV,1,1,01,33,,,", System::galileo, 33},  {"$BDGSV,1,1,01,214,,,", System::beidou, 14},
        {"$GBGSV,1,1,01,44,,,", System::beidou, 44},   {"$GBGSV,1,1,01,160,,,", System::beidou, 2},
        {"$GQGSV,1,1,01,2,,,", System::qzss, 2},       {"$GIGSV,1,1,01,9,,,", System::navic, 9},
    };
    for (const NumberCase& c : table) {
        auto view = std::make_unique<sky::SkyView>();
        view->observe(c.gsv, 0);
        // Fatal, because the next lines index the first entry, which does not exist if the block
        // was dropped.
        ASSERT_EQ(view->signal_list().size(), 1u) << c.gsv;
        EXPECT_EQ(view->signal_list()[0].system, c.system) << c.gsv;
        EXPECT_EQ(view->signal_list()[0].number, c.number) << c.gsv;
    }
    // Numbers no system gives: the block is dropped.
    for (const char* gsv : {"$GNGSV,1,1,01,100,,,", "$GLGSV,1,1,01,40,,,", "$GAGSV,1,1,01,37,,,", "$GPGSV,1,1,01,99,,,",
                            "$GIGSV,1,1,01,15,,,"}) {
        // A dropped block must be counted as well as left out, so that the caller can tell it from
        // an empty sky.
        auto view = std::make_unique<sky::SkyView>();
        EXPECT_EQ(view->observe(gsv, 0).dropped_blocks, 1) << gsv;
        EXPECT_TRUE(view->signal_list().empty()) << gsv;
    }
}

TEST(SkyView, UsedIsWhatAnyGsaOfTheEpochLists) {
    auto view = std::make_unique<sky::SkyView>();
    view->observe("$GPGSV,1,1,03,05,10,100,40,07,20,200,30,09,30,300,20", 0);
    view->observe("$GLGSV,1,1,02,65,10,100,44,66,20,200,38", 0);
    // One run of GSAs without system IDs: GP's and GL's, as older receivers send them.
    view->observe("$GPGSA,A,3,05,07,,,,,,,,,,,1.9,1.0,1.6", 1);
    // Follows the GP sentence with nothing in between, so it adds to the same epoch and leaves GPS
    // 05 and 07 in use.
    view->observe("$GLGSA,A,3,65,,,,,,,,,,,,1.9,1.0,1.6", 1);
    EXPECT_EQ(view->used(System::gps), 2u);
    EXPECT_EQ(view->used(System::glonass), 1u);
    EXPECT_FALSE(find(*view, System::gps, 9, 0)->used);
    EXPECT_EQ(view->dops().pdop, 1.9);
    EXPECT_EQ(view->dops().hdop, 1.0);
    EXPECT_EQ(view->dops().vdop, 1.6);
    // Each satellite by its strongest signal: used 40, 30 and 44.
    EXPECT_DOUBLE_EQ(*view->mean_cn0_used(), (40.0 + 30.0 + 44.0) / 3.0);
    // The best four in view, whether used or not: GLONASS 66 at 38 counts here though no GSA lists
    // it, and GPS 09 at 20 is the fifth and falls out.
    EXPECT_DOUBLE_EQ(*view->mean_cn0_strongest4(), (44.0 + 40.0 + 38.0 + 30.0) / 4.0);

    // Another sentence, then a GSA: the next epoch, which uses only GPS 09.
    view->observe("$GNGGA,", 1.5);
    // The new epoch replaces the used set for all systems at once, so GLONASS drops to none
    // although this sentence says nothing about it.
    view->observe("$GPGSA,A,3,09,,,,,,,,,,,,2.5,1.4,2.0", 1.5);
    EXPECT_EQ(view->used(System::gps), 1u);
    EXPECT_EQ(view->used(System::glonass), 0u);
    EXPECT_TRUE(find(*view, System::gps, 9, 0)->used);

    // With system IDs a repeated ID starts the next epoch even with no sentence between.
    view->observe("$GNGGA,", 2);
    view->observe("$GNGSA,A,3,05,,,,,,,,,,,,1.0,0.7,0.7,1", 2);
    view->observe("$GNGSA,A,3,66,,,,,,,,,,,,1.0,0.7,0.7,2", 2);
    EXPECT_EQ(view->used(System::gps), 1u);
    EXPECT_EQ(view->used(System::glonass), 1u);
    // ID 1 has already been seen in this run, so the GLONASS entry from ID 2 goes too. The clock
    // stays at 2.5 because the GSVs came at 0: beyond 3 s the satellites themselves would be gone
    // and find() would return null.
    view->observe("$GNGSA,A,3,07,,,,,,,,,,,,1.0,0.7,0.7,1", 2.5);
    EXPECT_TRUE(find(*view, System::gps, 7, 0)->used);
    EXPECT_FALSE(find(*view, System::gps, 5, 0)->used);
    EXPECT_EQ(view->used(System::glonass), 0u);
}

TEST(SkyView, GsaWithoutSystemIdUnderGnByNumber) {
    auto view = std::make_unique<sky::SkyView>();
    // One GN sentence mixes four systems, told apart by number range alone: 05 is GPS, 70 GLONASS
    // slot 6, 214 BeiDou 14 and 312 Galileo 12. The GSA below must resolve the same numbers the
    // same way for the used flags to match.
    view->observe("$GNGSV,1,1,04,05,,,40,70,,,40,214,,,40,312,,,40", 0);
    view->observe("$GNGSA,A,3,05,70,214,312,,,,,,,,,1.2,0.8,0.9", 0);
    EXPECT_EQ(view->used(System::gps), 1u);
    EXPECT_EQ(view->used(System::glonass), 1u);
    EXPECT_EQ(view->used(System::beidou), 1u);
    EXPECT_EQ(view->used(System::galileo), 1u);
    // A bad number in a GSA drops that number, not the sentence.
    view->observe("$GNGGA,", 0);
    // The GGA before it closes the previous epoch even though the clock has not moved. Both "xx"
    // and 0 are counted in dropped_blocks, which serves GSA numbers as well as GSV blocks, while
    // the empty slots are not counted.
    EXPECT_EQ(view->observe("$GNGSA,A,3,05,xx,0,,,,,,,,,,1.2,0.8,0.9", 0).dropped_blocks, 2);
    EXPECT_EQ(view->used(System::gps), 1u);
    // DOPs out of range read as none; the used satellites stay.
    view->observe("$GNGGA,", 0);
    view->observe("$GNGSA,A,3,05,,,,,,,,,,,,-1,abc,", 0);
    EXPECT_FALSE(view->dops().pdop);
    EXPECT_FALSE(view->dops().hdop);
    EXPECT_FALSE(view->dops().vdop);
    EXPECT_EQ(view->used(System::gps), 1u);
}

TEST(SkyView, UsedAndDopsLeaveAfter3sWithoutGsa) {
    auto view = std::make_unique<sky::SkyView>();
    // Comes before any GSV, so the view has to remember the used numbers and apply them to
    // satellites that arrive later.
    view->observe("$GPGSA,A,3,05,,,,,,,,,,,,1.9,1.0,1.6", 0);
    view->observe("$GPGSV,1,1,01,05,10,100,40", 3);
    EXPECT_TRUE(view->signal_list()[0].used);
    // The satellite is fresh, but the GSA is now 3.5 s old. Used flags and DOPs age by the last
    // GSA, not by the last GSV; at exactly 3 s they still held.
    view->observe("$GPGSV,1,1,01,05,10,100,40", 3.5);
    EXPECT_FALSE(view->signal_list()[0].used);
    EXPECT_FALSE(view->dops().hdop);
}

// ---------------------------------------------------------------- GSA field 18 that is no system ID

struct GsaCase {
    const char* what;
    std::vector<std::string> gsas;  // one run, after the sky below
    std::size_t gps, glonass, beidou;
    std::optional<double> pdop, hdop, vdop;
};

// A field after VDOP that is not one of NMEA 4.11's system IDs (1-6) reads
// as none: the talker, or under GN the numbering, decides. The SiRF lines are
// as that receiver sends them (their field 18 is no system ID).
TEST(SkyView, GsaFieldAfterVdopThatIsNoSystemId) {
    const GsaCase table[] = {
        {"SiRF: GP and BD GSAs with one more field",
         {"$GPGSA,A,3,25,32,12,14,,,,,,,,,2.1,1.1,1.8,1.2*39", "$BDGSA,A,3,02,03,04,,,,,,,,,,2.1,1.1,1.8,1.2*2D"},
         4,
         0,
         3,
         2.1,
         1.1,
         1.8},
        {"GN with 9: the numbering decides", {"$GNGSA,A,3,25,70,203,,,,,,,,,,1.0,0.7,0.7,9"}, 1, 1, 1, 1.0, 0.7, 0.7},
        {"GN with 0", {"$GNGSA,A,3,25,70,,,,,,,,,,,1.0,0.7,0.7,0"}, 1, 1, 0, 1.0, 0.7, 0.7},
        {"GN with an empty field 18", {"$GNGSA,A,3,25,203,,,,,,,,,,,1.0,0.7,0.7,"}, 1, 0, 1, 1.0, 0.7, 0.7},
        // A 4.11 code still decides: 02 and 03 are BeiDou's own under ID 4.
        {"GN with 4: BeiDou's numbers", {"$GNGSA,A,3,02,03,,,,,,,,,,,1.0,0.7,0.7,4"}, 0, 0, 2, 1.0, 0.7, 0.7},
        // Two SiRF GSAs of one talker in a run: no ID repeats, one epoch.
        {"two GP GSAs with 1.2",
         {"$GPGSA,A,3,25,32,,,,,,,,,,,2.1,1.1,1.8,1.2", "$GPGSA,A,3,12,14,,,,,,,,,,,2.1,1.1,1.8,1.2"},
         4,
         0,
         0,
         2.1,
         1.1,
         1.8},
    };
    for (const GsaCase& c : table) {
        auto view = std::make_unique<sky::SkyView>();
        view->observe("$GPGSV,2,1,05,25,70,260,46,32,55,052,41,12,53,162,44,14,20,107,38", 0);
        view->observe("$GPGSV,2,2,05,29,46,296,43", 0);
        view->observe("$GLGSV,1,1,01,70,30,100,40", 0);
        view->observe("$BDGSV,1,1,03,02,45,120,39,03,50,200,37,04,30,300,35", 0);
        for (const std::string& gsa : c.gsas) EXPECT_EQ(view->observe(gsa, 0.5).kind, Observed::gsa) << c.what;
        EXPECT_EQ(view->used(System::gps), c.gps) << c.what;
        EXPECT_EQ(view->used(System::glonass), c.glonass) << c.what;
        EXPECT_EQ(view->used(System::beidou), c.beidou) << c.what;
        EXPECT_EQ(view->dops().pdop, c.pdop) << c.what;
        EXPECT_EQ(view->dops().hdop, c.hdop) << c.what;
        EXPECT_EQ(view->dops().vdop, c.vdop) << c.what;
        EXPECT_TRUE(view->mean_cn0_used()) << c.what;  // what the health line shows
    }
    // The SiRF epoch: GPS 25 32 12 14 (46 41 44 38) and BeiDou 2 3 4 (39 37 35).
    auto view = std::make_unique<sky::SkyView>();
    view->observe("$GPGSV,1,1,04,25,70,260,46,32,55,052,41,12,53,162,44,14,20,107,38", 0);
    view->observe("$BDGSV,1,1,03,02,45,120,39,03,50,200,37,04,30,300,35", 0);
    view->observe("$GPGSA,A,3,25,32,12,14,,,,,,,,,2.1,1.1,1.8,1.2*39", 0);
    view->observe("$BDGSA,A,3,02,03,04,,,,,,,,,,2.1,1.1,1.8,1.2*2D", 0);
    ASSERT_TRUE(view->mean_cn0_used());
    EXPECT_DOUBLE_EQ(*view->mean_cn0_used(), (46.0 + 41 + 44 + 38 + 39 + 37 + 35) / 7);
}

// ---------------------------------------------------------------- a GSV set of two signals

struct MixedSetCase {
    const char* what;
    std::vector<std::string> parts;
    System system;
    std::size_t in_view, signals;
    // One satellite on one signal afterwards.
    int number;
    std::uint8_t signal_id;
    std::optional<std::int16_t> elevation, azimuth;
    std::uint8_t cn0;
};

// A Quectel LC79D sends the L1 satellites of a system in parts without a
// signal ID and closes the same set with a part of their L5 signals (GPS
// L5-Q 8, Galileo E5a 1) that carries no positions. Each part's satellites
// are on that part's signal; an L5 signal takes its satellite's position from
// the L1 one. The last GPS part is the receiver's own; the others are made in
// its shape.
TEST(SkyView, ASetOfTwoSignalsAsAQuectelLc79dSendsIt) {
    const std::vector<std::string> lc79d_gps = {
        "$GPGSV,3,1,10,02,25,260,39,06,48,312,44,09,17,045,33,11,62,128,41*7F",
        "$GPGSV,3,2,10,12,08,201,,19,33,092,35,25,71,004,46,30,40,163,38*7B",
        "$GPGSV,3,3,10,06,,,40,09,,,27,30,,,39,8*6B",
    };
    const std::vector<std::string> galileo = {
        "$GAGSV,2,1,05,02,41,118,36,07,22,301,33,08,58,042,40,27,15,192,31*6F",
        "$GAGSV,2,2,05,02,,,33,08,,,39,1*70",
    };
    const MixedSetCase table[] = {
        {"GPS 06 on L5 placed from L1", lc79d_gps, System::gps, 8, 11, 6, 8, 48, 312, 40},
        {"GPS 30 on L5 placed from L1", lc79d_gps, System::gps, 8, 11, 30, 8, 40, 163, 39},
        {"GPS 09 on L1 as sent", lc79d_gps, System::gps, 8, 11, 9, 0, 17, 45, 33},
        {"Galileo 08 on E5a placed from E1", galileo, System::galileo, 4, 6, 8, 1, 58, 42, 39},
        {"an L5 satellite without an L1 signal stays unplaced",
         {"$GPGSV,2,1,06,02,25,260,39,06,48,312,44,09,17,045,33,11,62,128,41*79", "$GPGSV,2,2,06,31,,,35,8*6F"},
         System::gps,
         5,
         5,
         31,
         8,
         std::nullopt,
         std::nullopt,
         35},
        {"an L1 signal without a position placed from a later part's L5",
         {"$GPGSV,2,1,05,02,25,260,39,06,,,44,09,17,045,33,11,62,128,41*46", "$GPGSV,2,2,05,06,48,312,40,8*56"},
         System::gps,
         4,
         5,
         6,
         0,
         48,
         312,
         44},
    };
    for (const MixedSetCase& c : table) {
        auto view = std::make_unique<sky::SkyView>();
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            const Observed kind = view->observe(c.parts[i], 0).kind;
            EXPECT_EQ(kind, i + 1 < c.parts.size() ? Observed::gsv_part : Observed::gsv_complete) << c.what;
        }
        EXPECT_EQ(view->in_view(c.system), c.in_view) << c.what;
        EXPECT_EQ(view->signal_list().size(), c.signals) << c.what;
        const sky::Signal* s = find(*view, c.system, c.number, c.signal_id);
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(s->elevation, c.elevation) << c.what;
        EXPECT_EQ(s->azimuth, c.azimuth) << c.what;
        EXPECT_EQ(s->cn0, c.cn0) << c.what;
        EXPECT_EQ(s->band, sky::band_of(c.system, c.signal_id)) << c.what;
    }
    // The L5 signals are the receiver's second band.
    auto view = std::make_unique<sky::SkyView>();
    for (const std::string& part : lc79d_gps) view->observe(part, 0);
    EXPECT_EQ(bands(*view, System::gps), (std::set<Band>{Band::unspecified, Band::l5}));
}

// The next set replaces both of its signals' satellites: GPS 30, gone from
// it, leaves L1 and L5 at once; a set of one signal leaves the other's alone.
TEST(SkyView, ASetOfTwoSignalsReplacesBoth) {
    auto view = std::make_unique<sky::SkyView>();
    view->observe("$GPGSV,3,1,10,02,25,260,39,06,48,312,44,09,17,045,33,11,62,128,41*7F", 0);
    view->observe("$GPGSV,3,2,10,12,08,201,,19,33,092,35,25,71,004,46,30,40,163,38*7B", 0);
    view->observe("$GPGSV,3,3,10,06,,,40,09,,,27,30,,,39,8*6B", 0);
    ASSERT_NE(find(*view, System::gps, 30, 8), nullptr);
    view->observe("$GPGSV,3,1,10,02,25,260,39,06,48,312,44,09,17,045,33,11,62,128,41*7F", 1);
    view->observe("$GPGSV,3,2,10,12,08,201,,19,33,092,35,25,71,004,46,27,05,321,*73", 1);
    EXPECT_EQ(view->observe("$GPGSV,3,3,10,06,,,41,09,,,28,8*6C", 1).kind, Observed::gsv_complete);
    EXPECT_EQ(find(*view, System::gps, 30, 0), nullptr);
    EXPECT_EQ(find(*view, System::gps, 30, 8), nullptr);
    ASSERT_NE(find(*view, System::gps, 27, 0), nullptr);
    EXPECT_EQ(find(*view, System::gps, 6, 8)->cn0, 41);
    EXPECT_EQ(view->signal_list().size(), 10u);
    // L1 alone: its satellites replaced, the L5 ones kept.
    view->observe("$GPGSV,1,1,04,02,25,260,39,06,48,312,44,09,17,045,33,11,62,128,41*78", 1.5);
    EXPECT_EQ(view->signal_list().size(), 6u);
    EXPECT_NE(find(*view, System::gps, 9, 8), nullptr);
    // A set's parts of another talker are another set.
    view->observe("$GPGSV,2,1,05,02,25,260,39,06,,,44,09,17,045,33,11,62,128,41*46", 2);
    view->observe("$GLGSV,1,1,01,70,30,100,40", 2);
    EXPECT_EQ(view->observe("$GPGSV,2,2,05,06,48,312,40,8*56", 2).kind, Observed::gsv_complete);
}

// ---------------------------------------------------------------- expiry at the stream's own pace

struct KeepCase {
    const char* what;
    std::vector<double> sets;  // when the stream's set came
    double now;                // when the view is looked at
    bool kept;
};

// A stream's satellites leave after 3 of its periods as last observed
// (never under 3 s, a period counting up to 10 s).
TEST(SkyView, AStreamIsKeptForThreeOfItsOwnPeriods) {
    const KeepCase table[] = {
        {"one set: 3 s", {0}, 3.0, true},
        {"one set: not past 3 s", {0}, 3.01, false},
        {"every 3 s: 9 s after the last", {0, 3, 6}, 15.0, true},
        {"every 3 s: gone past 9 s", {0, 3, 6}, 15.01, false},
        {"the first gap just over 3 s: kept after it", {0, 3.01}, 12.0, true},
        {"every 0.5 s: still 3 s", {0, 0.5, 1.0}, 4.0, true},
        {"every 0.5 s: not past 3 s", {0, 0.5, 1.0}, 4.01, false},
        {"every 1 s, then 3 s: the latest period counts", {0, 1, 2, 5}, 14.0, true},
        {"every 3 s, then 1 s: the latest period counts", {0, 3, 6, 7}, 10.01, false},
        {"a gap of a minute counts as 10 s", {0, 60}, 90.0, true},
        {"a gap of a minute: gone past 30 s", {0, 60}, 90.01, false},
    };
    for (const KeepCase& c : table) {
        auto view = std::make_unique<sky::SkyView>();
        for (const double t : c.sets) view->observe("$GPGSV,1,1,01,07,06,110,19", t);
        view->expire(c.now);
        EXPECT_EQ(view->signal_list().size(), c.kept ? 1u : 0u) << c.what;
    }
}

// Each stream by its own pace: GPS every 3 s, GLONASS every second; when both stop, GLONASS leaves first.
TEST(SkyView, EachStreamAtItsOwnPace) {
    auto view = std::make_unique<sky::SkyView>();
    for (int t = 0; t <= 6; ++t) {
        if (t % 3 == 0) view->observe("$GPGSV,1,1,01,07,06,110,19", t);
        view->observe("$GLGSV,1,1,01,70,30,100,40", t);
    }
    view->expire(9.01);
    EXPECT_EQ(view->in_view(System::gps), 1u);
    EXPECT_EQ(view->in_view(System::glonass), 0u);
    view->expire(15.01);
    EXPECT_TRUE(view->signal_list().empty());
}

// The GSAs too: a receiver that sends them every 3 s keeps its used
// satellites and DOPs between them.
TEST(SkyView, UsedAndDopsKeptForThreeGsaPeriods) {
    auto view = std::make_unique<sky::SkyView>();
    for (int t = 0; t <= 6; t += 3) {
        view->observe("$GPGSV,1,1,01,05,10,100,40", t);
        view->observe("$GPGSA,A,3,05,,,,,,,,,,,,1.9,1.0,1.6", t);
    }
    view->expire(14.9);
    EXPECT_EQ(view->used(System::gps), 1u);
    EXPECT_EQ(view->dops().hdop, 1.0);
    view->expire(15.01);
    EXPECT_EQ(view->used(System::gps), 0u);
    EXPECT_FALSE(view->dops().hdop);
}

// A SkyTraq PX1172RH sends its GSV every 3 s (003833, 003836, 003839) and its
// GSA every second. Its lines, from gpsd's test/daemon/skytraq-PX1172RH_DS.log
// (Copyright the GPSD project, BSD terms; BSD-2-Clause): the GPS sets on L1
// C/A (10 satellites) and L2C-L (4), the four GNGSAs (GPS 05 12 25 29).
TEST(SkyCaptures, SkytraqPx1172rhKeepsItsSkyBetweenSets) {
    const std::vector<std::string> gsv_033 = {
        "$GPGSV,3,1,10,25,70,260,46,02,55,052,,12,53,162,46,20,52,107,,1*65",
        "$GPGSV,3,2,10,11,52,053,,29,46,296,43,05,40,146,47,31,18,304,,1*6B",
        "$GPGSV,3,3,10,18,11,233,,06,09,052,,1*66",
        "$GPGSV,1,1,04,25,70,260,50,12,53,162,45,29,46,296,39,05,40,146,48,6*67",
    };
    const std::vector<std::string> gsv_036 = {
        "$GPGSV,3,1,10,25,70,260,47,02,55,052,,12,53,162,47,20,52,107,,1*65",
        "$GPGSV,3,2,10,11,52,053,,29,46,296,44,05,40,146,48,31,18,304,,1*63",
        "$GPGSV,3,3,10,18,11,233,,06,09,052,,1*66",
        "$GPGSV,1,1,04,25,70,260,50,12,53,162,45,29,46,296,39,05,40,146,48,6*67",
    };
    const std::vector<std::string> gsa = {
        "$GNGSA,A,3,05,12,25,29,,,,,,,,,1.7,0.8,1.6,1*32",
        "$GNGSA,A,3,74,,,,,,,,,,,,1.7,0.8,1.6,2*38",
        "$GNGSA,A,3,02,11,25,36,,,,,,,,,1.7,0.8,1.6,3*3A",
        "$GNGSA,A,3,20,29,30,32,35,,,,,,,,1.7,0.8,1.6,4*30",
    };
    auto view = std::make_unique<sky::SkyView>();
    // The receiver's seconds 00:38:33 to 00:38:40 as 33..40, a GGA (here its
    // start) a second, then the GSAs and, every third second, the GSVs.
    for (int t = 33; t <= 40; ++t) {
        view->observe("$GPGGA,", t);
        for (const std::string& line : gsa) view->observe(line, t);
        if (t == 33 || t == 39) {
            for (const std::string& line : gsv_033) view->observe(line, t);
        } else if (t == 36) {
            for (const std::string& line : gsv_036) view->observe(line, t);
        }
        // Looked at just before the next second's GGA.
        view->expire(t + 0.99);
        EXPECT_EQ(view->in_view(System::gps), 10u) << t;
        EXPECT_EQ(view->used(System::gps), 4u) << t;
        EXPECT_EQ(view->signal_list().size(), 14u) << t;
    }
    // Silent after 00:38:39's set: kept 9 s (3 periods), then gone.
    view->expire(48.0);
    EXPECT_EQ(view->signal_list().size(), 14u);
    view->expire(48.01);
    EXPECT_TRUE(view->signal_list().empty());
}

// Every stream full: twelve BeiDou signals of 36 satellites each, more than the view holds.
TEST(SkyView, NeverHoldsMoreThanItsCap) {
    auto view = std::make_unique<sky::SkyView>();
    const char ids[] = "123456789ABC";
    // Offers 12 * 36 = 432 signals, all at clock 0, so none can expire and only the cap limits the
    // list.
    for (int s = 0; s < 12; ++s) {
        for (int part = 1; part <= 9; ++part) {
            std::string line = "$GBGSV,9,";
            line += std::to_string(part);
            line += ",36";
            for (int k = 0; k < 4; ++k) {
                line += ',';
                // Numbers run on across the parts: part 1 carries 1 to 4, and part 9 ends with 8 *
                // 4 + 3 + 1 = 36.
                line += std::to_string((part - 1) * 4 + k + 1);
                line += ",10,100,40";
            }
            line += ',';
            line += ids[s];
            view->observe(line, 0);
        }
    }
    EXPECT_EQ(view->signal_list().size(), sky::SkyView::max_signals);
    // The same 36 satellites come on every signal ID and are counted once.
    EXPECT_EQ(view->in_view(System::beidou), 36u);
}

// ---------------------------------------------------------------- real captures

// Replays a capture up to (not including) the first line that holds `stop`,
// the clock a second per GGA, as these 1 Hz receivers send.
std::unique_ptr<sky::SkyView> replay(const std::string& capture, const std::string& stop) {
    const std::vector<std::string> lines = capture_lines(capture);
    // Not an ASSERT, since fatal assertions need a function that returns void. A capture that
    // yields no lines is reported here and an empty view is returned.
    EXPECT_FALSE(lines.empty()) << capture;
    auto view = std::make_unique<sky::SkyView>();
    double now = 0;
    for (const std::string& line : lines) {
        // Tested before the line is observed, so the view is left as it stood just ahead of the
        // stop line. A stop text that never occurs replays the capture to its end.
        if (line.find(stop) != std::string::npos) break;
        // Moves on before the GGA itself is observed, so it and the sentences after it share the
        // new second. Lines ahead of the first GGA are at 0.
        if (line.find("GGA,") != std::string::npos) now += 1.0;
        view->observe(line, now);
    }
    return view;
}

// The epoch 00:39:57: the lines from "$GNGGA,003957" to the next GGA
// (awk '/GNGGA,003957/{p=1} /GNGGA,003958/{p=0} p' | grep 'GSA\|GSV'). GSV in
// NMEA 4.10 with signal IDs: GPS 12 satellites (signals 1 and 6), GLONASS 10
// (1 and 3), Galileo 9 (7 and 2), BeiDou 10 (1 and an empty ID); four GSAs with
// system IDs 1-4 list 8, 3, 3 and 6 satellites; DOPs 1.05, 0.64, 0.83.
TEST(SkyCaptures, UbloxZedF9pSignalIds) {
    const auto view = replay("gpsd-ublox-zedf9p-gst-multignss.nmea", "$GNGGA,003958");
    EXPECT_EQ(view->in_view(System::gps), 12u);
    EXPECT_EQ(view->in_view(System::glonass), 10u);
    EXPECT_EQ(view->in_view(System::galileo), 9u);
    EXPECT_EQ(view->in_view(System::beidou), 10u);
    // Signals, not satellites: each system is heard on two, so its count above is doubled.
    EXPECT_EQ(view->signal_list().size(), 24u + 20u + 18u + 20u);
    EXPECT_EQ(view->used(System::gps), 8u);
    EXPECT_EQ(view->used(System::glonass), 3u);
    EXPECT_EQ(view->used(System::galileo), 3u);
    EXPECT_EQ(view->used(System::beidou), 6u);
    EXPECT_EQ(view->dops().pdop, 1.05);
    EXPECT_EQ(view->dops().hdop, 0.64);
    EXPECT_EQ(view->dops().vdop, 0.83);
    // GPS 10 on L1 C/A: "10,24,284,34"; GLONASS 81 (slot 17) on G2 C/A: "81,64,223,35".
    ASSERT_NE(find(*view, System::gps, 10, 1), nullptr);
    EXPECT_EQ(find(*view, System::gps, 10, 1)->cn0, 34);
    EXPECT_EQ(find(*view, System::gps, 10, 1)->elevation, 24);
    EXPECT_EQ(find(*view, System::gps, 10, 1)->azimuth, 284);
    EXPECT_TRUE(find(*view, System::gps, 10, 1)->used);
    ASSERT_NE(find(*view, System::glonass, 17, 3), nullptr);
    EXPECT_EQ(find(*view, System::glonass, 17, 3)->cn0, 35);
    EXPECT_TRUE(find(*view, System::glonass, 17, 3)->used);
    EXPECT_EQ(bands(*view, System::gps), (std::set<Band>{Band::l1, Band::l2}));
    EXPECT_EQ(bands(*view, System::glonass), (std::set<Band>{Band::l1, Band::l2}));
    EXPECT_EQ(bands(*view, System::galileo), (std::set<Band>{Band::l1, Band::e5b}));
    // The unspecified band comes from the BeiDou sequence whose signal ID is empty; those
    // satellites are kept all the same.
    EXPECT_EQ(bands(*view, System::beidou), (std::set<Band>{Band::l1, Band::unspecified}));
}

// The epoch that ends with "$GNGGA,052350.00" (its GSV and GSA come before
// it, lines 66-82: awk 'NR>=66 && NR<=82' | grep 'GSA\|GSV'): GPGSV 12 satellites, GLGSV 8, GAGSV 8, all on signal 1 or
// 7 (L1/E1); three GNGSA with system IDs list 8 GPS, 4 GLONASS, 4 Galileo; DOPs 1.0, 0.7, 0.7. The Quectel's own
// $PQGSV/$PQGSA (BeiDou) are proprietary and not read.
TEST(SkyCaptures, QuectelTalkerSwitch) {
    // This receiver sends the GGA last, so stopping at the epoch's own GGA leaves its GSV and GSA
    // as the newest in the view.
    const auto view = replay("aerorust-quectel-gp-to-gn-talker-switch.nmea", "$GNGGA,052350.00");
    EXPECT_EQ(view->in_view(System::gps), 12u);
    EXPECT_EQ(view->in_view(System::glonass), 8u);
    EXPECT_EQ(view->in_view(System::galileo), 8u);
    EXPECT_EQ(view->in_view(System::beidou), 0u);
    EXPECT_EQ(view->used(System::gps) + view->used(System::glonass) + view->used(System::galileo), 16u);
    EXPECT_EQ(view->dops().pdop, 1.0);
    EXPECT_EQ(view->dops().hdop, 0.7);
    EXPECT_EQ(view->dops().vdop, 0.7);
    // "14,56,052,37" and GLONASS "69,63,275,38" (slot 5).
    EXPECT_EQ(find(*view, System::gps, 14, 1)->cn0, 37);
    EXPECT_EQ(find(*view, System::glonass, 5, 1)->cn0, 38);
    EXPECT_EQ(bands(*view, System::gps), std::set<Band>{Band::l1});
    EXPECT_EQ(bands(*view, System::glonass), std::set<Band>{Band::l1});
    EXPECT_EQ(bands(*view, System::galileo), std::set<Band>{Band::l1});
}

// The epoch 21:31:23 (lines 19-32: GGA to the next GGA), NMEA before 4.10:
// GPGSV numbers 07 30 09 08 28 51 05 27 23 13 193 11 20 are 11 GPS, SBAS 51
// (PRN 138) and QZSS 193 (1); BDGSV 214 206 212 are BeiDou 14, 6, 12 in
// SkyTraq's numbering. GPGSA lists 7, BDGSA 214; DOPs 2.4, 1.2, 2.1.
TEST(SkyCaptures, SkytraqBeidouNumbering) {
    const auto view = replay("gpsd-skytraq-s2525f8-dgps-gst-beidou.nmea", "$GPGGA,213124");
    // One GPGSV sequence fills three systems: its 13 numbers split into 11 GPS, one SBAS and one
    // QZSS.
    EXPECT_EQ(view->in_view(System::gps), 11u);
    EXPECT_EQ(view->in_view(System::sbas), 1u);
    EXPECT_EQ(view->in_view(System::qzss), 1u);
    EXPECT_EQ(view->in_view(System::beidou), 3u);
    EXPECT_EQ(view->used(System::gps), 7u);
    EXPECT_EQ(view->used(System::beidou), 1u);
    EXPECT_EQ(view->dops().pdop, 2.4);
    EXPECT_EQ(view->dops().hdop, 1.2);
    EXPECT_EQ(view->dops().vdop, 2.1);
    // "09,42,158,28" and BeiDou "214,34,246,25".
    EXPECT_EQ(find(*view, System::gps, 9, 0)->cn0, 28);
    EXPECT_EQ(find(*view, System::beidou, 14, 0)->cn0, 25);
    EXPECT_TRUE(find(*view, System::beidou, 14, 0)->used);
    EXPECT_EQ(find(*view, System::sbas, 138, 0)->cn0, 31);
    EXPECT_EQ(bands(*view, System::gps), std::set<Band>{Band::unspecified});
    EXPECT_EQ(bands(*view, System::beidou), std::set<Band>{Band::unspecified});
}

// The epoch 00:06:54 (GGA to the next GGA): GPGSV 13 numbers on signals 1 and
// 8 (L1, L5): 10 GPS and SBAS 44, 48, 51 (PRN 131, 135, 138); GLGSV 8 (one,
// 89, without elevation or azimuth), GBGSV 14 on signals 1 and 5 (B1I, B2a),
// GAGSV 9 on 7 and 1 (E1, E5a). Five GNGSA: 11 (9 GPS, SBAS 44 and 48), 5, 9,
// 4 and none: 29 used, as the GGA says; DOPs 0.97, 0.63, 0.74.
TEST(SkyCaptures, UnicoreDualBand) {
    const auto view = replay("gpsd-unicore-um621-fix-loss-odd-talkers.nmea", "$GNGGA,000655");
    EXPECT_EQ(view->in_view(System::gps), 10u);
    EXPECT_EQ(view->in_view(System::sbas), 3u);
    EXPECT_EQ(view->in_view(System::glonass), 8u);
    EXPECT_EQ(view->in_view(System::beidou), 14u);
    EXPECT_EQ(view->in_view(System::galileo), 9u);
    EXPECT_EQ(view->used(System::gps), 9u);
    EXPECT_EQ(view->used(System::sbas), 2u);
    EXPECT_EQ(view->used(System::glonass), 5u);
    EXPECT_EQ(view->used(System::beidou), 9u);
    EXPECT_EQ(view->used(System::galileo), 4u);
    EXPECT_EQ(view->dops().pdop, 0.97);
    EXPECT_EQ(view->dops().hdop, 0.63);
    EXPECT_EQ(view->dops().vdop, 0.74);
    // GPS 08: "08,38,280,47" on L1 C/A and "08,38,280,37" on L5-Q; BeiDou 21:
    // 45 on B1I, 30 on B2a.
    EXPECT_EQ(find(*view, System::gps, 8, 1)->cn0, 47);
    EXPECT_EQ(find(*view, System::gps, 8, 8)->cn0, 37);
    EXPECT_EQ(find(*view, System::beidou, 21, 1)->cn0, 45);
    EXPECT_EQ(find(*view, System::beidou, 21, 5)->cn0, 30);
    // The satellite sent as 89, 89 - 64 = 25: having no direction does not cost it its C/N0.
    EXPECT_EQ(find(*view, System::glonass, 25, 1)->cn0, 42);
    EXPECT_EQ(bands(*view, System::gps), (std::set<Band>{Band::l1, Band::l5}));
    EXPECT_EQ(bands(*view, System::beidou), (std::set<Band>{Band::l1, Band::l5}));
    EXPECT_EQ(bands(*view, System::galileo), (std::set<Band>{Band::l1, Band::l5}));
    EXPECT_EQ(bands(*view, System::glonass), std::set<Band>{Band::l1});
}

// Over a whole capture the view stays bounded and its values in range.
TEST(SkyCaptures, WholeCapturesStayInRange) {
    for (const char* capture :
         {"gpsd-ublox-zedf9p-gst-multignss.nmea", "aerorust-quectel-gp-to-gn-talker-switch.nmea",
          "gpsd-skytraq-s2525f8-dgps-gst-beidou.nmea", "gpsd-unicore-um621-fix-loss-odd-talkers.nmea"}) {
        // No line holds this text, so the whole capture is replayed, with its fix losses and
        // talker changes.
        const auto view = replay(capture, "never in a capture");
        EXPECT_FALSE(view->signal_list().empty()) << capture;
        for (const sky::Signal& s : view->signal_list()) {
            // An absent value passes, as receivers leave these fields empty; only a value that is
            // present has to lie in range.
            EXPECT_TRUE(!s.elevation || (*s.elevation >= -90 && *s.elevation <= 90)) << capture;
            EXPECT_TRUE(!s.azimuth || (*s.azimuth >= 0 && *s.azimuth <= 359)) << capture;
            EXPECT_TRUE(!s.cn0 || *s.cn0 <= 99) << capture;
        }
    }
}

}  // namespace
