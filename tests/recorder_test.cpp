// The recorder and its rows, without files: the schedule rows are taken on,
// the columns chosen, the numbers' text, and the lock between the reader
// thread and the GUI thread.
#include "recorder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "csv_text.hpp"
#include "number.hpp"
#include "utc.hpp"

namespace {

using recording::Column;
using recording::Row;

// ---------------------------------------------------------------- real numbers

TEST(FormatReal, ShortestRoundTripLaidOutLikeRepr) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {52.0, "52.0"},
        {37.5, "37.5"},
        {-123.0, "-123.0"},
        {1e-05, "1e-05"},
        {1.5e16, "1.5e+16"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456.789, "123456.789"},
        {1e-4, "0.0001"},
        {9.999999e-5, "9.999999e-05"},
        {0.001, "0.001"},
        {1.2345e-7, "1.2345e-07"},
        {1e22, "1e+22"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {48.0 + 46.4007406 / 60.0, "48.773345676666665"},
        {std::nan(""), "nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(recording::format_real(value), text);
        if (std::isfinite(value)) {
            const auto back = nmea::parse_number(text);
            ASSERT_TRUE(back) << text;
            EXPECT_EQ(std::memcmp(&*back, &value, sizeof value), 0) << text << " reads back to another double";
        }
    }
}

// ---------------------------------------------------------------- the recorder

struct RecorderClock : ::testing::Test {
    double now = 0.0;
    recording::Recorder recorder{[this] { return now; }};
    nmea::FixRecord fix;

    // Lines arriving at these times.
    void lines_at(std::initializer_list<double> times) {
        for (const double t : times) {
            now = t;
            recorder.check_recording(fix);
        }
    }
    // Lines at these times; `taken` gets the time of each line that took a row.
    std::vector<double> taken;
    void line_at(double t) {
        const std::size_t before = recorder.row_count();
        now = t;
        recorder.check_recording(fix);
        if (recorder.row_count() > before) taken.push_back(t);
    }
    // The closest two rows may come: the interval less the early allowance.
    static double min_gap(double interval) {
        return interval - std::min(recording::Recorder::early_allowance_s, interval / 2);
    }
    double closest_rows() const {
        double closest = std::numeric_limits<double>::infinity();
        for (std::size_t i = 1; i < taken.size(); ++i) closest = std::min(closest, taken[i] - taken[i - 1]);
        return closest;
    }
    std::vector<std::string> row_times() const {
        return recorder.with_rows([](const recording::RecordList& rows) {
            std::vector<std::string> out;
            for (const auto& r : rows) out.emplace_back(r.time_text());
            return out;
        });
    }
};

// Bursts of `lines` sentences 0.01 s apart, one burst every `period` seconds
// from `from`, each shifted by up to `jitter` either way (a fixed pseudo-random
// sequence); `rows_per_burst` gets how many rows each burst took.
std::vector<int> play_bursts(RecorderClock& t, double from, double period, int bursts, int lines, double jitter) {
    std::mt19937 random(42);
    std::uniform_real_distribution<double> shift(-jitter, jitter);
    std::vector<int> rows_per_burst;
    for (int b = 0; b < bursts; ++b) {
        const std::size_t before = t.recorder.row_count();
        const double at = from + b * period + (jitter > 0 ? shift(random) : 0.0);
        for (int k = 0; k < lines; ++k) t.lines_at({at + 0.01 * k});
        rows_per_burst.push_back(static_cast<int>(t.recorder.row_count() - before));
    }
    return rows_per_burst;
}

TEST_F(RecorderClock, OneRowPerIntervalOnASchedule) {
    lines_at({100.0});
    EXPECT_EQ(recorder.row_count(), 0u);  // not recording

    // A 1 Hz receiver with 50 ms of jitter for an hour: one row every burst,
    // never two in one, even when a burst comes a little early.
    recorder.start(1);
    const std::vector<int> hour = play_bursts(*this, 1000.0, 1.0, 3600, 6, 0.05);
    EXPECT_EQ(std::count(hour.begin(), hour.end(), 1), 3600);

    // 10 Hz at interval 1: one row a second; 1 Hz at interval 5: one in five.
    recorder.start(1);
    const std::vector<int> ten_hz = play_bursts(*this, 5000.0, 0.1, 595, 1, 0.0);  // 59.5 s
    EXPECT_EQ(std::accumulate(ten_hz.begin(), ten_hz.end(), 0), 60);
    recorder.start(5);
    const std::vector<int> every_fifth = play_bursts(*this, 6000.0, 1.0, 600, 4, 0.05);
    EXPECT_EQ(std::accumulate(every_fifth.begin(), every_fifth.end(), 0), 120);
    for (std::size_t b = 0; b < every_fifth.size(); ++b) EXPECT_EQ(every_fifth[b], b % 5 == 0 ? 1 : 0) << b;
}

// A receiver's clock against the computer's: bursts of six sentences over
// 0.15 s at a period up to 1 % off the interval, each burst 50 ms early or late
// at random, for a day at interval 1 (and as many bursts at interval 5): one
// row for every burst, never two, none skipped.
TEST_F(RecorderClock, OneRowPerBurstWhenTheReceiversClockDrifts) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    for (const std::int64_t interval : {1, 5}) {
        for (const double drift : {-0.01, -0.004, 0.0, 0.003, 0.01}) {
            recorder.start(interval);
            taken.clear();
            const double period = static_cast<double>(interval) * (1.0 + drift);
            const int bursts = interval == 1 ? 86'400 : 17'280;
            int bursts_without_one_row = 0;
            const double from = now + 3600;  // after a silence
            for (int b = 0; b < bursts; ++b) {
                const std::size_t before = taken.size();
                const double at = from + b * period + jitter(random);
                for (int k = 0; k < 6; ++k) line_at(at + 0.03 * k);
                if (taken.size() != before + 1) ++bursts_without_one_row;
            }
            EXPECT_EQ(bursts_without_one_row, 0) << "interval " << interval << ", drift " << drift;
            EXPECT_GE(closest_rows(), min_gap(static_cast<double>(interval)));
        }
    }
}

// A receiver sending its epochs at 1 Hz while the interval is longer takes
// every n-th burst, however its clock runs; and a slow link that spreads each
// epoch over half a second still gives one row per burst.
TEST_F(RecorderClock, LongerIntervalsAndSlowLinksFollowTheBursts) {
    struct Case {
        std::int64_t interval;
        double period;
        double spread;
        int bursts_per_row;
    };
    for (const Case c : {Case{5, 0.99, 0.15, 5}, Case{5, 1.01, 0.15, 5}, Case{10, 0.99, 0.15, 10},
                         Case{1, 0.99, 0.5, 1}, Case{1, 1.01, 0.6, 1}}) {
        recorder.start(c.interval);
        taken.clear();
        const double from = now + 3600;
        for (int b = 0; b < 3600; ++b) {
            for (int k = 0; k < 8; ++k) line_at(from + b * c.period + c.spread * k / 7);
        }
        EXPECT_EQ(static_cast<int>(taken.size()), 3600 / c.bursts_per_row) << c.interval << " " << c.period;
        EXPECT_GE(closest_rows(), min_gap(static_cast<double>(c.interval)));
    }
}

// A steady stream (every line its own epoch) for an hour, each line up to
// 10 ms late or early: one row per interval, give or take one.
TEST_F(RecorderClock, SteadyStreamsKeepOneRowPerInterval) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    for (const std::int64_t interval : {1, 5}) {
        for (const double rate : {2.0, 5.0, 10.0}) {
            recorder.start(interval);
            taken.clear();
            const double from = now + 3600;
            for (int k = 0; k < static_cast<int>(3600 * rate); ++k) line_at(from + k / rate + jitter(random));
            EXPECT_NEAR(static_cast<double>(taken.size()), 3600.0 / static_cast<double>(interval), 1.0)
                << rate << " Hz at interval " << interval;
            EXPECT_GE(closest_rows(), min_gap(static_cast<double>(interval)));
        }
    }
}

// Timelines seen through the real window: a reopened link moves the
// receiver's phase (1 s) and a stray line after a long silence (10 s).
TEST_F(RecorderClock, ANewPhaseNeverGivesTwoRowsInOneBurst) {
    struct Case {
        std::int64_t interval;
        std::vector<double> lines;
        std::vector<double> rows;
    };
    const Case cases[] = {
        {1, {1000.0, 1001.0, 1002.79, 1002.80, 1003.79, 1003.80}, {1000.0, 1001.0, 1002.79, 1003.79}},
        {10, {1000.0, 1001.0, 1019.7, 1019.8}, {1000.0, 1019.7}},
        {1, {1000.0, 1000.1, 1000.2, 1000.3, 1000.81, 1001.79}, {1000.0, 1000.81, 1001.79}},
    };
    for (const Case& c : cases) {
        recorder.start(c.interval);
        taken.clear();
        const double from = now + 3600;
        for (const double t : c.lines) line_at(from + t);
        std::vector<double> expected;
        for (const double t : c.rows) expected.push_back(from + t);
        EXPECT_EQ(taken, expected) << "interval " << c.interval;
    }
}

// Any timeline at all: rows never closer than the interval less the allowance,
// and a line after a silence longer than the interval always takes a row.
TEST_F(RecorderClock, NoTimelineBreaksTheSpacing) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const std::int64_t interval : {1, 2, 5, 10}) {
        for (int round = 0; round < 20; ++round) {
            recorder.start(interval);
            taken.clear();
            double t = now + 3600;
            int silences_without_a_row = 0;
            for (int k = 0; k < 5000; ++k) {
                // Mostly short steps, now and then a pause or a long silence.
                const double u = unit(random);
                const double step = u < 0.8 ? 0.3 * unit(random) : u < 0.97 ? 2.0 * unit(random) : 30.0 * unit(random);
                t += step;
                const std::size_t before = taken.size();
                line_at(t);
                if (step > static_cast<double>(interval) && taken.size() == before) ++silences_without_a_row;
            }
            EXPECT_GE(closest_rows(), min_gap(static_cast<double>(interval))) << interval;
            EXPECT_EQ(silences_without_a_row, 0) << interval;
        }
    }
}

// The computer's clock set back (by hand or by a time service) does not stop
// the recording until it catches up with the last row.
TEST_F(RecorderClock, AClockSetBackStartsTheScheduleAfresh) {
    recorder.start(1);
    line_at(5000.0);
    line_at(5001.0);
    line_at(1000.0);
    line_at(1001.0);
    EXPECT_EQ(taken, (std::vector<double>{5000.0, 5001.0, 1000.0, 1001.0}));
}

TEST_F(RecorderClock, ASilenceRestartsTheSchedule) {
    recorder.start(1);
    lines_at({1000.0, 1000.5, 1001.0, 1002.0});
    EXPECT_EQ(recorder.row_count(), 3u);
    // 30 s without a line, then bursts again at a new phase: the first line
    // takes a row and the schedule follows it.
    const std::vector<int> after = play_bursts(*this, 1032.6, 1.0, 10, 3, 0.0);
    EXPECT_EQ(std::count(after.begin(), after.end(), 1), 10);
    EXPECT_EQ(recorder.row_count(), 13u);
}

TEST_F(RecorderClock, TheLastRowCarriesIntoTheNextRecording) {
    recorder.start(1);
    lines_at({1000.0});
    recorder.stop();
    lines_at({1002.0});
    EXPECT_EQ(recorder.row_count(), 1u);  // rows stay, none added once stopped

    recorder.start(5);
    EXPECT_EQ(recorder.row_count(), 0u);
    lines_at({1003.0, 1004.7, 1004.9, 1005.5});
    EXPECT_EQ(row_times().size(), 1u);  // 1004.9: five seconds after 1000.0, within the allowance
    lines_at({1009.0, 1009.6});
    EXPECT_EQ(recorder.row_count(), 1u);  // the next is due at 1010.0: 0.4 s is too early
    lines_at({1009.85});
    EXPECT_EQ(recorder.row_count(), 2u);
}

TEST_F(RecorderClock, IntervalZeroOrBelowTakesEveryLineAndHugeNever) {
    for (const std::int64_t interval : {0LL, -5LL}) {
        recorder.start(interval);
        lines_at({50.0, 50.0, 50.001});
        EXPECT_EQ(recorder.row_count(), 3u);
    }
    recorder.start(std::numeric_limits<std::int64_t>::max());
    lines_at({60.0, 1e12});
    EXPECT_EQ(recorder.row_count(), 0u);
}

TEST_F(RecorderClock, ChoicesAreReadForEveryRow) {
    use_utc();
    fix.alt = 52.0;
    fix.lat = 37.5;
    fix.rtk = "4";
    recorder.start(0);
    lines_at({1765800307.25});          // 2025-12-15 12:05:07 UTC
    recorder.set_choices(0b0000'0100);  // Coordinates only
    lines_at({1765800308.0});
    recorder.set_choices(0);
    lines_at({1765800309.0});

    EXPECT_EQ(row_times()[0], "2025-12-15 12:05:07");
    recorder.with_rows([](const recording::RecordList& rows) {
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].columns, recording::columns_of(recording::all_choices));
        EXPECT_EQ(rows[0].rtk_status, "4");
        EXPECT_EQ(rows[0].altitude, 52.0);
        EXPECT_EQ(rows[1].columns, recording::bit(Column::latitude) | recording::bit(Column::longitude));
        EXPECT_EQ(rows[1].latitude, 37.5);
        EXPECT_EQ(rows[2].columns, 0);  // an empty row is kept all the same
    });
}

// The reader thread appends while the GUI thread starts, stops and saves;
// run under ThreadSanitizer this checks the lock and the atomics.
TEST(RecorderThreads, StartStopAndSaveWhileLinesArrive) {
    recording::Recorder recorder;
    std::atomic<bool> running{true};
    std::thread reader([&] {
        nmea::FixRecord fix;
        while (running) {
            fix.alt += 1.0;
            recorder.check_recording(fix);
        }
    });
    std::size_t saved_rows = 0;
    for (int i = 0; i < 200; ++i) {
        recorder.start(0);
        recorder.set_choices(static_cast<recording::ChoiceMask>(i));
        // Until the reader has added a row (however coarse the platform's
        // sleep), for a second at most.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (recorder.row_count() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        recorder.stop();
        const std::size_t after_stop = recorder.row_count();
        saved_rows += recorder.with_rows(
            [](const recording::RecordList& rows) { return recording::csv_bytes(rows).empty() ? 0u : rows.size(); });
        EXPECT_EQ(recorder.row_count(), after_stop);  // nothing is added once stopped
    }
    running = false;
    reader.join();
    EXPECT_GT(saved_rows, 0u);
}

TEST(RecordRow, StaysCompact) {
    EXPECT_LE(sizeof(Row), 128u);
}

}  // namespace
