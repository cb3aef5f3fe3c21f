#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "nmea/number.hpp"
#include "recording/csv_writer.hpp"
#include "recording/recorder.hpp"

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

        const QString path = QDir(dir.path()).filePath(name);
        ASSERT_EQ(recording::write_csv(rows, path), std::nullopt);
        QFile written(path);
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

    const QString missing_folder = QDir(dir.path()).filePath("gone/20261215_130507.csv");
    const auto no_folder = recording::write_csv(rows, missing_folder);
    ASSERT_TRUE(no_folder);
    EXPECT_FALSE(no_folder->isEmpty());

    QFile plain_file(QDir(dir.path()).filePath("not-a-folder"));
    ASSERT_TRUE(plain_file.open(QIODevice::WriteOnly));
    plain_file.close();
    EXPECT_TRUE(recording::write_csv(rows, plain_file.fileName() + "/20261215_130507.csv"));

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"not-a-folder"});
}

TEST(CsvFile, SameNameReplacesTheOlderFile) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("20261215_130507.csv");
    ASSERT_EQ(recording::write_csv({row("2026-12-15 13:05:07", all, 1, 2, 3, 4, 5, 6, 7, "4")}, path), std::nullopt);
    const recording::RecordList later = {
        row("2026-12-15 13:05:07", recording::bit(Column::rtk_status), 0, 0, 0, 0, 0, 0, 0, "5")};
    ASSERT_EQ(recording::write_csv(later, path), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), recording::csv_bytes(later));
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
    std::vector<std::string> row_times() const {
        return recorder.with_rows([](const recording::RecordList& rows) {
            std::vector<std::string> out;
            for (const auto& r : rows) out.emplace_back(r.time_text());
            return out;
        });
    }
};

TEST_F(RecorderClock, OneRowPerIntervalAtTheFirstLineOfABurst) {
    lines_at({100.0});
    EXPECT_EQ(recorder.row_count(), 0u);  // not recording

    recorder.start(1);
    lines_at({1000.0, 1000.01, 1000.02, 1000.9, 1001.0, 1001.01, 1001.8, 1002.7, 1003.69, 1003.7});
    EXPECT_EQ(recorder.row_count(), 4u);  // 1000.0, 1001.0 (exactly one second on), 1002.7, 1003.7

    recorder.stop();
    lines_at({1010.0});
    EXPECT_EQ(recorder.row_count(), 4u);  // rows stay, none added

    // The last row's time survives into the next recording.
    recorder.start(5);
    EXPECT_EQ(recorder.row_count(), 0u);
    lines_at({1004.0, 1008.6, 1008.7});
    EXPECT_EQ(recorder.row_count(), 1u);  // 1008.7 is five seconds after 1003.7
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
    setenv("TZ", "UTC", 1);
    tzset();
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
        std::this_thread::sleep_for(std::chrono::microseconds(200));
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
