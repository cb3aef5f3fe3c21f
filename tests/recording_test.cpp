#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <thread>

#include "csv_writer.hpp"
#include "disk.hpp"
#include "journal.hpp"
#include "number.hpp"
#include "recorder.hpp"

namespace {

using recording::Column;
using recording::Row;

// Local time is UTC from here on, for file names and clock columns.
void use_utc() {
#ifdef _WIN32
    _putenv_s("TZ", "UTC0");
    _tzset();
#else
    setenv("TZ", "UTC", 1);
    tzset();
#endif
}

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

// ---------------------------------------------------------------- file bytes

Row row(const char* time, recording::ColumnMask columns, double alt, double lat, double lon, double speed,
        double lat_err, double lon_err, double alt_err, const char* rtk) {
    Row r;
    r.columns = columns;
    std::memcpy(r.time.data(), time, r.time.size());
    r.altitude = alt;
    r.latitude = lat;
    r.longitude = lon;
    r.speed = speed;
    r.lat_error = lat_err;
    r.lon_error = lon_err;
    r.alt_error = alt_err;
    r.rtk_status = rtk;
    return r;
}

std::string golden(const char* name) {
    std::ifstream in(std::string(NMEA_TEST_DATA_DIR) + "/golden/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

constexpr auto all = recording::columns_of(recording::all_choices);
constexpr auto time_alt_speed = static_cast<recording::ColumnMask>(
    recording::bit(Column::time) | recording::bit(Column::altitude) | recording::bit(Column::speed));

TEST(CsvFile, GoldenFiles) {
    using recording::bit;
    const auto no_speed = static_cast<recording::ColumnMask>(time_alt_speed & ~bit(Column::speed));
    const auto no_alt = static_cast<recording::ColumnMask>(time_alt_speed & ~bit(Column::altitude));
    const auto rtk_only = bit(Column::rtk_status);
    const auto subset = recording::columns_of(0b1000'0101);  // Time, Coordinates, RTK
    const Row first = row("2026-12-15 13:05:07", all, 52.0, 37.5, 127.0, 0.0, 0.01, 0.012, 1e-05, "4");
    const Row second = row("2026-12-15 13:05:08", all, 52.25, -37.5000001, 127.0000002, 1.852, 0.25, 0.75, 0.084, "5");
    const auto with_columns = [](Row r, recording::ColumnMask columns) {
        r.columns = columns;
        return r;
    };
    const auto rtk_row = [&](const char* rtk) {
        return row("2026-12-15 13:05:07", rtk_only, 0, 0, 0, 0, 0, 0, 0, rtk);
    };

    const std::pair<const char*, recording::RecordList> cases[] = {
        {"all_choices.csv", {first, second}},
        {"subset.csv", {with_columns(first, subset), with_columns(second, subset)}},
        {"choice_switched_off.csv", {with_columns(first, time_alt_speed), with_columns(second, no_speed)}},
        {"choice_switched_on.csv", {with_columns(first, no_alt), with_columns(second, time_alt_speed)}},
        {"rtk_texts.csv",
         {rtk_row("-"), rtk_row(""), rtk_row("4,5"), rtk_row("say \"fix\""), rtk_row("line\r\nbreak")}},
    };
    QTemporaryDir dir;
    for (const auto& [name, rows] : cases) {
        SCOPED_TRACE(name);
        const std::string expected = golden(name);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(recording::csv_bytes(rows), expected);

        const recording::SavedCsv saved = recording::write_csv(rows, dir.path(), recording::Recorder::system_clock());
        ASSERT_EQ(saved.failure, std::nullopt);
        QFile written(saved.path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll().toStdString(), expected);
    }
}

TEST(CsvFile, EmptyRowsAndTheFileName) {
    // No choice ticked: empty rows, still one line each.
    const recording::RecordList empty_rows(2);
    EXPECT_EQ(recording::csv_bytes(empty_rows), "\xEF\xBB\xBF\r\n\r\n\r\n");

    const QString name = recording::csv_file_name(recording::Recorder::system_clock());
    EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{6}\\.csv$").match(name).hasMatch()) << name.toStdString();
}

TEST(CsvFile, FailedWritesLeaveNothingBehind) {
    QTemporaryDir dir;
    const recording::RecordList rows = {row("2026-12-15 13:05:07", all, 1, 2, 3, 4, 5, 6, 7, "4")};

    const auto no_folder = recording::write_csv(rows, QDir(dir.path()).filePath("gone"), 0.0);
    ASSERT_TRUE(no_folder.failure);
    EXPECT_FALSE(no_folder.failure->isEmpty());
    EXPECT_TRUE(no_folder.path.isEmpty());

    QFile plain_file(QDir(dir.path()).filePath("not-a-folder"));
    ASSERT_TRUE(plain_file.open(QIODevice::WriteOnly));
    plain_file.close();
    EXPECT_TRUE(recording::write_csv(rows, plain_file.fileName(), 0.0).failure);

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"not-a-folder"});
}

TEST(CsvFile, SavesInOneSecondNeverReplaceEachOther) {
    use_utc();
    const double now = 1765800307.5;  // 2025-12-15 12:05:07 UTC
    QTemporaryDir dir;
    const recording::RecordList recordings[] = {
        {row("2026-12-15 13:05:07", all, 1, 2, 3, 4, 5, 6, 7, "4")},
        {row("2026-12-15 13:05:07", recording::bit(Column::rtk_status), 0, 0, 0, 0, 0, 0, 0, "5")},
        {row("2026-12-15 13:05:07", recording::bit(Column::altitude), 9, 0, 0, 0, 0, 0, 0, "")},
    };
    const char* names[] = {"20251215_120507.csv", "20251215_120507_2.csv", "20251215_120507_3.csv"};
    for (std::size_t i = 0; i < std::size(recordings); ++i) {
        const recording::SavedCsv saved = recording::write_csv(recordings[i], dir.path(), now);
        ASSERT_EQ(saved.failure, std::nullopt);
        EXPECT_EQ(saved.path, QDir(dir.path()).filePath(names[i]));
    }
    for (std::size_t i = 0; i < std::size(recordings); ++i) {
        QFile file(QDir(dir.path()).filePath(names[i]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().toStdString(), recording::csv_bytes(recordings[i])) << names[i];
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);  // no temporary file left
    EXPECT_TRUE(QFileInfo(QDir(dir.path()).filePath(names[0])).permissions() & QFileDevice::ReadOther);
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
        EXPECT_EQ(rows[0].columns, all);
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

// ---------------------------------------------------------------- the journal

const recording::RecordList journal_rows = {
    row("2026-12-15 13:05:07", all, 52.0, 37.5, 127.0, 0.0, 0.01, 0.012, 1e-05, "4"),
    row("2026-12-15 13:05:08", time_alt_speed, -0.0, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), 1.852, 0, 0, 0, "5"),
    row("2026-12-15 13:05:09", recording::bit(Column::rtk_status), 0, 0, 0, 0, 0, 0, 0, "say \"4,5\""),
    row("2026-12-15 13:05:10", 0, 0, 0, 0, 0, 0, 0, 0, ""),
};

// Rows equal field by field, reals bit for bit (NaN and -0.0 included).
void expect_same_rows(const recording::RecordList& actual, const recording::RecordList& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Row& a = actual[i];
        const Row& e = expected[i];
        EXPECT_EQ(a.columns, e.columns) << i;
        EXPECT_EQ(a.time_text(), e.time_text()) << i;
        EXPECT_EQ(a.rtk_status, e.rtk_status) << i;
        for (const double Row::*member : recording::real_values) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(a.*member), std::bit_cast<std::uint64_t>(e.*member)) << i;
        }
    }
}

QString write_journal(const QString& folder, const recording::RecordList& rows) {
    QString error;
    auto journal = recording::Journal::create(folder, "/srv/gnss/logs", 1765800307.25, {}, &error);
    if (!journal) {
        ADD_FAILURE() << error.toStdString();
        return {};
    }
    for (const Row& r : rows) journal->append(r);
    journal->close();
    return journal->path();
}

TEST(Journal, RoundTripGivesTheSameRowsAndTheSameCsv) {
    QTemporaryDir dir;
    const QString path = write_journal(dir.filePath("app-data"), journal_rows);
    EXPECT_EQ(recording::find_journals(dir.filePath("app-data")), QStringList{path});
    const auto read = recording::read_journal(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->save_dir, "/srv/gnss/logs");
    EXPECT_EQ(read->start, 1765800307.25);
    expect_same_rows(read->rows, journal_rows);
    EXPECT_EQ(recording::csv_bytes(read->rows), recording::csv_bytes(journal_rows));
}

TEST(Journal, ATornTailLosesOnlyTheRowItCut) {
    QTemporaryDir dir;
    QFile file(write_journal(dir.path(), journal_rows));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();

    // Where each record ends: found by cutting the whole file shorter and shorter.
    std::vector<std::size_t> rows_at(static_cast<std::size_t>(whole.size()) + 1, 0);
    const QString cut_path = dir.filePath("cut.journal");
    for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
        QFile cut_file(cut_path);
        ASSERT_TRUE(cut_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut_file.write(whole.left(cut));
        cut_file.close();
        const auto read = recording::read_journal(cut_path);
        if (!read) continue;  // not even the header yet
        rows_at[static_cast<std::size_t>(cut)] = read->rows.size();
        // What is there is always a prefix of the rows written.
        expect_same_rows(read->rows,
                         recording::RecordList(journal_rows.begin(), journal_rows.begin() + read->rows.size()));
    }
    // Never more rows for fewer bytes; all four at the full length only.
    EXPECT_TRUE(std::is_sorted(rows_at.begin(), rows_at.end()));
    EXPECT_EQ(rows_at.back(), journal_rows.size());
    EXPECT_EQ(rows_at[rows_at.size() - 2], journal_rows.size() - 1);

    // Zeros where the last row should be (a file system's torn block): the rows before it.
    QByteArray zeroed = whole;
    const qsizetype last = zeroed.size() - 2 - 2 - 79;  // the last record: length, 79-byte payload, check
    std::fill(zeroed.begin() + last, zeroed.end(), '\0');
    QFile zero_file(cut_path);
    ASSERT_TRUE(zero_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    zero_file.write(zeroed);
    zero_file.close();
    ASSERT_TRUE(recording::read_journal(cut_path));
    EXPECT_EQ(recording::read_journal(cut_path)->rows.size(), journal_rows.size() - 1);
}

TEST(Journal, AFileThatIsNotOursIsNoJournal) {
    QTemporaryDir dir;
    const QString name = dir.filePath("unsaved-recording-20261215_130507_000.journal");
    for (const QByteArray& bytes : {QByteArray(), QByteArray("NMEAREC"), QByteArray("NMEAREC\x02rest"),
                                    QByteArray("Time,Altitude\r\n2026-12-15 13:05:07,52.0\r\n")}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_FALSE(recording::read_journal(name)) << bytes.toStdString();
    }
    EXPECT_FALSE(recording::read_journal(dir.filePath("gone.journal")));
}

// A recording process killed outright: every row it had synced is in its
// journal, and no other instance could claim the journal while it ran. The
// child records a row every 2 ms and reports what is synced.
TEST(Journal, AKilledProcessLeavesEveryRowItHadSynced) {
#ifdef _WIN32
    GTEST_SKIP() << "kills a forked child: POSIX only";
#else
    QTemporaryDir dir;
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        QString error;
        auto journal = recording::Journal::create(dir.path(), "/srv/gnss/logs", 1765800307.0, {}, &error);
        if (!journal) _exit(1);
        for (int i = 0;; ++i) {
            Row r = journal_rows[0];
            r.altitude = i;
            journal->append(r);
            const auto synced = static_cast<std::uint64_t>(journal->rows_synced());
            if (write(report[1], &synced, sizeof synced) != sizeof synced) _exit(1);
            usleep(2000);
        }
    }
    close(report[1]);
    std::uint64_t synced = 0;
    for (std::uint64_t value = 0; synced < 300 && read(report[0], &value, sizeof value) == sizeof value;)
        synced = value;
    const QStringList journals = recording::find_journals(dir.path());
    EXPECT_EQ(recording::AbandonedJournal::claim(journals.value(0)), nullptr);  // its recording still runs
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Reports sent before the kill and not yet read can only be larger.
    for (std::uint64_t value = 0; read(report[0], &value, sizeof value) == sizeof value;) synced = value;
    close(report[0]);
    ASSERT_GE(synced, 300u);

    // The lock went with the process: its journal can be offered at once.
    ASSERT_EQ(journals.size(), 1);
    EXPECT_NE(recording::AbandonedJournal::claim(journals[0]), nullptr);
    const auto read = recording::read_journal(journals[0]);
    ASSERT_TRUE(read);
    EXPECT_GE(read->rows.size(), synced);
    for (std::size_t i = 0; i < read->rows.size(); ++i) ASSERT_EQ(read->rows[i].altitude, static_cast<double>(i));
#endif
}

// A running recording's journal is never another instance's to offer: the
// lock holds against every other open for as long as the recording runs,
// and one claim at a time holds an abandoned journal.
TEST(Journal, OnlyAnAbandonedJournalCanBeClaimedAndByOneAtATime) {
    QTemporaryDir dir;
    QString error;
    const QString capture = "/srv/gnss/logs/.nmea-capture.Ab12Cd.part";
    auto journal = recording::Journal::create(dir.path(), "/srv/gnss/logs", 1765800307.0, capture, &error);
    ASSERT_TRUE(journal) << error.toStdString();
    journal->append(journal_rows[0]);
    EXPECT_EQ(recording::AbandonedJournal::claim(journal->path()), nullptr);
    // Readers are not hindered by the lock (Windows' locks are mandatory).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (journal->rows_synced() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(journal->rows_synced(), 1u);
    const auto live = recording::read_journal(journal->path());
    ASSERT_TRUE(live);
    EXPECT_EQ(live->rows.size(), 1u);
    EXPECT_EQ(live->raw_capture, capture);

    journal->close();  // the recording ended without its rows saved
    auto claim = recording::AbandonedJournal::claim(journal->path());
    ASSERT_NE(claim, nullptr);
    EXPECT_EQ(recording::AbandonedJournal::claim(journal->path()), nullptr);
    claim->remove();
    EXPECT_TRUE(recording::find_journals(dir.path()).isEmpty());
}

// Whether a folder takes new files is found out by making one; permission
// bits say yes where root may not write (a system folder such as /proc), as
// a read-only attribute says nothing of Windows' access lists.
TEST(Disk, AFolderIsWritableWhenAFileCanBeMadeInIt) {
    QTemporaryDir dir;
    QFile plain(QDir(dir.path()).filePath("plain-file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_TRUE(recording::can_create_files_in(dir.path()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"plain-file"});  // none left
    EXPECT_FALSE(recording::can_create_files_in(plain.fileName()));
    EXPECT_FALSE(recording::can_create_files_in(QDir(dir.path()).filePath("gone")));
#ifdef __linux__
    ASSERT_TRUE(QFileInfo("/proc").isWritable() || geteuid() != 0);
    EXPECT_FALSE(recording::can_create_files_in("/proc"));
#endif
}

TEST(Journal, TheRecorderHandsEveryRowToItsSink) {
    double now = 1000.0;
    recording::Recorder recorder([&] { return now; });
    recording::RecordList sunk;
    nmea::FixRecord fix;
    recorder.start(0, [&](const Row& r) { sunk.push_back(r); });
    for (int i = 0; i < 5; ++i) {
        fix.alt = i;
        recorder.check_recording(fix);
    }
    recorder.stop();
    recorder.check_recording(fix);  // stopped: neither list nor sink
    recorder.with_rows([&](const recording::RecordList& rows) { expect_same_rows(sunk, rows); });
    EXPECT_EQ(sunk.size(), 5u);
}

}  // namespace
