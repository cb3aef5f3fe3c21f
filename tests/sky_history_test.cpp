// The summary, the last minutes' history and trails of the sky view, and the
// copy the window takes while the reader thread goes on feeding it.
#include "sky_history.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "captures.hpp"
#include "shared_sky.hpp"

namespace {

using sky::System;

sky::Signal at(System system, std::uint16_t number, std::int16_t elevation, std::int16_t azimuth) {
    sky::Signal s;
    s.system = system;
    s.number = number;
    s.elevation = elevation;
    s.azimuth = azimuth;
    return s;
}

TEST(SkySummary, CountsSatellitesOncePerSystemAndTakesTheViewsMeans) {
    sky::SkyView view;
    view.observe("$GPGSV,1,1,02,05,40,110,41,10,24,284,30,1*68", 0);
    view.observe("$GPGSV,1,1,01,05,40,110,35,6*55", 0);  // 05 again, on L2C: one satellite
    view.observe("$GLGSV,1,1,01,70,50,200,44,1*49", 0);
    view.observe("$GNGSA,A,3,05,,,,,,,,,,,,1.80,0.90,1.50,1*00", 0);
    view.observe("$GNGSA,A,3,70,,,,,,,,,,,,1.80,0.90,1.50,2*01", 0);
    ASSERT_EQ(view.signal_list().size(), 4u);

    const sky::Summary s = sky::summarize(view);
    EXPECT_EQ(s.in_view[std::size_t(System::gps)], 2);
    EXPECT_EQ(s.used[std::size_t(System::gps)], 1);
    EXPECT_EQ(s.in_view[std::size_t(System::glonass)], 1);
    EXPECT_EQ(s.used[std::size_t(System::glonass)], 1);
    EXPECT_EQ(s.total_in_view(), 3u);
    EXPECT_EQ(s.total_used(), 2u);
    EXPECT_EQ(s.dops.hdop, 0.9);
    ASSERT_TRUE(s.mean_cn0_used);
    EXPECT_DOUBLE_EQ(*s.mean_cn0_used, (41 + 44) / 2.0);  // G05 by its stronger signal
    ASSERT_TRUE(s.mean_cn0_strongest4);
    EXPECT_DOUBLE_EQ(*s.mean_cn0_strongest4, (41 + 30 + 44) / 3.0);
}

TEST(SkyHistory, KeepsTenMinutesAndNoMoreThanTwoSamplesASecond) {
    sky::History history;
    sky::Summary summary;
    summary.mean_cn0_used = 42.0;
    summary.used[0] = 9;
    for (int tenth = 0; tenth <= 12000; ++tenth) history.add(1000.0 + tenth / 10.0, summary);  // 20 min at 10 Hz
    const auto& samples = history.samples();
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.back().time, 2200.0);
    EXPECT_GE(samples.front().time, 2200.0 - sky::History::span_seconds);
    EXPECT_LE(samples.front().time, 2200.0 - sky::History::span_seconds + 1.0);
    EXPECT_EQ(samples.size(), 1201u);  // one every half second over 600 s
    EXPECT_EQ(samples.back().used, 9);
    EXPECT_EQ(samples.back().mean_cn0_used, 42.0);
}

TEST(SkyTrails, APointWhenASatelliteHasMovedAtMostOneAStepAndTenMinutesOfThem) {
    sky::Trails trails;
    // G05 rises a degree every 2 s; E11 stays put; G05 on two signals counts once.
    for (int t = 0; t <= 1200; t += 2) {
        const std::vector<sky::Signal> now = {at(System::gps, 5, std::int16_t(t / 20), 90),
                                              at(System::gps, 5, std::int16_t(t / 20), 90),
                                              at(System::galileo, 11, 45, 180)};
        trails.add(1000.0 + t, now);
    }
    const auto& rising = trails.of(System::gps, 5);
    ASSERT_GE(rising.size(), 2u);
    for (std::size_t i = 1; i < rising.size(); ++i) {
        EXPECT_GE(rising[i].time - rising[i - 1].time, sky::Trails::step_seconds);
        EXPECT_GE(rising[i].elevation - rising[i - 1].elevation, 1);
    }
    EXPECT_GE(rising.front().time, 2200.0 - sky::Trails::span_seconds);
    EXPECT_EQ(rising.back().elevation, 60);

    // A satellite that does not move keeps its first point until it is ten minutes old.
    const auto& still = trails.of(System::galileo, 11);
    ASSERT_EQ(still.size(), 1u);
    EXPECT_GE(still.front().time, 2200.0 - sky::Trails::span_seconds);

    // One gone for ten minutes is forgotten.
    trails.add(2200.0 + sky::Trails::span_seconds + 1, {});
    EXPECT_EQ(trails.satellites(), 0u);
    EXPECT_TRUE(trails.of(System::gps, 5).empty());
}

TEST(SkyTrails, NoneForASatelliteNotYetPlacedAndAfreshAfterAJump) {
    sky::Trails trails;
    // 0° elevation and 0° azimuth: tracked, but the receiver does not know where.
    trails.add(0, std::vector{at(System::gps, 7, 0, 0)});
    EXPECT_TRUE(trails.of(System::gps, 7).empty());
    trails.add(10, std::vector{at(System::gps, 7, 20, 100)});
    trails.add(20, std::vector{at(System::gps, 7, 22, 100)});
    EXPECT_EQ(trails.of(System::gps, 7).size(), 2u);
    // Placed anew 40° away: the old trail would draw a line across the sky.
    trails.add(30, std::vector{at(System::gps, 7, 62, 100)});
    ASSERT_EQ(trails.of(System::gps, 7).size(), 1u);
    EXPECT_EQ(trails.of(System::gps, 7).front().elevation, 62);
}

TEST(SkyTrails, NeverMoreSatellitesThanTheCap) {
    sky::Trails trails;
    std::vector<sky::Signal> many;
    for (std::uint16_t n = 0; n < 300; ++n) many.push_back(at(System::beidou, n, 10, std::int16_t(n % 360)));
    trails.add(0, many);
    EXPECT_EQ(trails.satellites(), sky::Trails::max_satellites);
}

// The window's copy equals the view fed the same lines, and taking copies
// while the reader thread feeds it is safe (run under ThreadSanitizer too).
TEST(SharedSky, ACopyIsTheViewAsFedWhileLinesKeepComing) {
    const auto lines = capture_lines("gpsd-ublox-zedf9p-gst-multignss.nmea");
    ASSERT_FALSE(lines.empty());
    sky::SharedSky shared;
    sky::SkyView alone;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (const auto& line : lines) shared.observe(line, 0.0);
        done = true;
    });
    std::size_t copies = 0;
    for (; !done || copies == 0; ++copies) {
        const sky::Snapshot s = shared.take();
        EXPECT_LE(s.signal_list.size(), sky::SkyView::max_signals);
        EXPECT_LE(s.lines, lines.size());
    }
    reader.join();
    for (const auto& line : lines) alone.observe(line, 0.0);

    const sky::Snapshot s = shared.take();
    EXPECT_EQ(s.lines, lines.size());
    ASSERT_EQ(s.signal_list.size(), alone.signal_list().size());
    for (std::size_t i = 0; i < s.signal_list.size(); ++i) {
        const sky::Signal& a = s.signal_list[i];
        const sky::Signal& b = alone.signal_list()[i];
        EXPECT_EQ(std::tuple(a.system, a.number, a.signal_id, a.elevation, a.azimuth, a.cn0, a.used),
                  std::tuple(b.system, b.number, b.signal_id, b.elevation, b.azimuth, b.cn0, b.used));
    }
    EXPECT_EQ(s.summary.total_used(), sky::summarize(alone).total_used());

    shared.reset();
    EXPECT_TRUE(shared.take().signal_list.empty());
    EXPECT_EQ(shared.take().lines, 0u);
}

}  // namespace
