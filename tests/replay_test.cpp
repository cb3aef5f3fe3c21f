// Replaying a raw log: the receiver's time of a sentence, epochs read from
// the file as the link frames lines, the pacing against a made-up clock, and
// the replay thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "captures.hpp"
#include "epoch_reader.hpp"
#include "line_assembler.hpp"
#include "pacer.hpp"
#include "playback.hpp"
#include "runner.hpp"
#include "sentence.hpp"

namespace {

using replay::Epoch;
using replay::EpochReader;
using replay::Pacer;
using replay::Playback;

// The reader owns its stream, so a string held in memory serves as the log file and the tests need
// none on disk.
EpochReader reader_of(const std::string& bytes) {
    return EpochReader(std::make_unique<std::istringstream>(bytes));
}

// Drains the reader from where it stands to its end; calling it after seek() therefore gives just
// the rest of the log.
std::vector<Epoch> all_epochs(EpochReader& reader) {
    std::vector<Epoch> epochs;
    while (auto epoch = reader.next()) epochs.push_back(std::move(*epoch));
    return epochs;
}

// What the live link hands on of the same bytes, in one piece.
std::vector<std::string> framed_lines(const std::string& bytes) {
    serial::LineAssembler assembler;
    std::vector<std::string> lines;
    // Copies each line out of the view, so the result does not depend on how long the assembler
    // keeps the bytes behind it.
    const auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    assembler.feed(bytes, collect);
    // feed() alone may still hold a last line that no line feed has ended; the expected lines must
    // include it.
    assembler.flush(collect);
    return lines;
}

// "$" + body + "*" + its checksum.
std::string sentence(std::string_view body) {
    // Exactly "*", two hex digits and the terminating null.
    char sum[4];
    // The checksum covers the body alone, neither the "$" nor the "*".
    std::snprintf(sum, sizeof sum, "*%02X", nmea::checksum_of(body));
    std::string text = "$";
    text.append(body).append(sum);
    return text;
}

// Seconds since midnight: 15:11:10.5 is 54000 + 660 + 10.5 = 54670.5. A leap second, 23:59:60,
// gives 86400 and so stays distinct from midnight's 0.
constexpr double hms(int h, int m, double s) {
    return h * 3600 + m * 60 + s;
}

TEST(ReceiverTime, ReadFromTheTimedSentencesOnly) {
    // No value means that the line must give no time. That covers lines that do hold something
    // like one: the $PUBX line has a plausible time in a sentence type that is not read, and the
    // GGA ending in *6F has a valid time but a wrong checksum.
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"$GNGGA,151110.50,4846.4020374,N,00854.7258621,E,4,12,0.59,417.512,M,47.535,M,0.0,0000*6E", hms(15, 11, 10.5)},
        {"$GNRMC,151110.50,A,4846.4020374,N,00854.7258621,E,0.029,,200420,,,R,V*04", hms(15, 11, 10.5)},
        {"$GNGLL,4552.65403,S,17030.00668,E,003956.00,A,A*6C", hms(0, 39, 56)},
        {sentence("GPGST,024603.00,3.2,6.6,4.7,-47.3,5.8,5.6,22.0"), hms(2, 46, 3)},
        {"$GPZDA,235959.9,22,08,1999,,", hms(23, 59, 59.9)},          // no checksum: read
        {sentence("GPZDA,235960.00,31,12,2016,,"), hms(23, 59, 60)},  // a leap second
        {"\x01\x02"
         "b$GNGGA,151110.50,4846.4020374,N,00854.7258621,E,4,12,0.59,417.512,M,47.535,M,0.0,0000*6E",
         hms(15, 11, 10.5)},  // binary left before the sentence
        {"$GNGGA,151110.50,4846.4020374,N,00854.7258621,E,4,12,0.59,417.512,M,47.535,M,0.0,0000*6F",
         std::nullopt},  // checksum does not match
        {"$GNVTG,,T,,M,0.033,N,0.062,K,D*3C", std::nullopt},
        {"$GNGSA,A,3,13,16,21,15,10,29,27,20,,,,,1.05,0.64,0.83,1*03", std::nullopt},
        {"$GNGGA,,,,,,0,00,99.99,,,,,,*56", std::nullopt},  // empty time
        {"$GNGGA,15111", std::nullopt},                     // cut short
        {"$GNGGA,256110.00,", std::nullopt},                // no such hour
        {"$PUBX,00,151110.50,4846.40,N", std::nullopt},
        {"no sentence", std::nullopt},
    };
    for (const auto& [line, expected] : cases) {
        const auto time = replay::receiver_time(line);
        // Stops the test on a mismatch, so that below a time that was read also has an expected
        // value to dereference.
        ASSERT_EQ(time.has_value(), expected.has_value()) << line;
        if (time) {
            EXPECT_NEAR(*time, *expected, 1e-9) << line;
        }
    }
}

// A sentence with a new time opens the next epoch; lines without a time join the one that is open.
// Times are compared as values, not as text, so 120000.50 and 120000.5 belong together.
TEST(EpochReader, GroupsLinesByReceiverTime) {
    const std::string log = sentence("GPGSV,1,1,01,05,06,110,19") + "\r\n" +  // before the first time
                            sentence("GNRMC,120000.00,A,4846.40,N,00854.72,E,0.0,,200420,,,A") + "\r\n" +
                            sentence("GNVTG,,T,,M,0.033,N,0.062,K,D") + "\r\n" +
                            sentence("GNGGA,120000.00,4846.40,N,00854.72,E,1,12,0.59,417.5,M,47.5,M,,") + "\r\n" +
                            sentence("GNRMC,120000.50,A,4846.40,N,00854.72,E,0.0,,200420,,,A") + "\r\n" +
                            // the same time, written shorter
                            sentence("GNGGA,120000.5,4846.40,N,00854.72,E,1,12,0.59,417.5,M,47.5,M,,") + "\r\n" +
                            sentence("GNGSA,A,3,13,16,,,,,,,,,,,1.05,0.64,0.83,1") + "\r\n" +
                            // no line feed at the end
                            sentence("GNRMC,120001.00,A,4846.40,N,00854.72,E,0.0,,200420,,,A");
    EpochReader reader = reader_of(log);
    EXPECT_EQ(reader.size(), log.size());
    const std::vector<Epoch> epochs = all_epochs(reader);
    ASSERT_EQ(epochs.size(), 3u);
    // Four lines are GSV, RMC, VTG and GGA, the GSV waiting for the first time that follows it;
    // three are RMC, GGA and GSA; the last RMC stands alone, without a line feed.
    const std::size_t sizes[] = {4, 3, 1};
    const double times[] = {hms(12, 0, 0), hms(12, 0, 0.5), hms(12, 0, 1)};
    std::string joined;
    for (std::size_t i = 0; i < epochs.size(); ++i) {
        EXPECT_EQ(epochs[i].lines.size(), sizes[i]) << i;
        ASSERT_TRUE(epochs[i].time_s) << i;
        EXPECT_NEAR(*epochs[i].time_s, times[i], 1e-9) << i;
        joined += epochs[i].bytes;
        // An epoch ends where the next begins, so its end offset equals the number of bytes handed
        // out so far.
        EXPECT_EQ(epochs[i].end_offset, joined.size()) << i;
    }
    EXPECT_EQ(joined, log);  // every byte in exactly one epoch, in order
    EXPECT_EQ(epochs[0].lines[0], sentence("GPGSV,1,1,01,05,06,110,19"));
    EXPECT_EQ(epochs[2].lines[0], sentence("GNRMC,120001.00,A,4846.40,N,00854.72,E,0.0,,200420,,,A"));
}

TEST(EpochReader, ALeapSecondIsAnEpoch) {
    // The last seconds of 2016: 23:59:59, the leap second 23:59:60, 00:00:00.
    std::string log;
    for (const char* time : {"235959.00", "235960.00", "000000.00"}) {
        log += sentence(std::string("GPGGA,") + time + ",4846.40,N,00854.72,E,1,12,0.59,417.5,M,47.5,M,,") + "\r\n";
    }
    EpochReader reader = reader_of(log);
    const std::vector<Epoch> epochs = all_epochs(reader);
    ASSERT_EQ(epochs.size(), 3u);
    // As seconds these are 86399, 86400 and 0. If 86400 were folded to 0, the last two sentences
    // would share a time and merge into one epoch.
    const double times[] = {hms(23, 59, 59), hms(23, 59, 60), 0};
    for (std::size_t i = 0; i < epochs.size(); ++i) {
        ASSERT_TRUE(epochs[i].time_s) << i;
        EXPECT_NEAR(*epochs[i].time_s, times[i], 1e-9) << i;
    }
}

TEST(EpochReader, FramesBinaryAsTheLinkDoes) {
    for (const char* name : {"bosch-ublox-rtk-fixed-2hz-binary-mixed.nmea", "gpsd-ublox-zedf9r-rtk-float-gst.nmea"}) {
        SCOPED_TRACE(name);
        const std::string bytes = read_capture(name);
        // Without bytes both sides of the comparisons below would be empty and equal, and the test
        // would prove nothing.
        ASSERT_FALSE(bytes.empty());
        EpochReader reader = reader_of(bytes);
        const std::vector<Epoch> epochs = all_epochs(reader);
        std::vector<std::string> lines;
        std::string joined;
        for (const Epoch& epoch : epochs) {
            lines.insert(lines.end(), epoch.lines.begin(), epoch.lines.end());
            joined += epoch.bytes;
        }
        EXPECT_EQ(lines, framed_lines(bytes));
        EXPECT_EQ(joined, bytes);
    }
    // The binary capture: 60 s at 2 Hz, an epoch per half second.
    EpochReader reader = reader_of(read_capture("bosch-ublox-rtk-fixed-2hz-binary-mixed.nmea"));
    const std::vector<Epoch> epochs = all_epochs(reader);
    ASSERT_EQ(epochs.size(), 120u);
    for (std::size_t i = 1; i < epochs.size(); ++i) {
        // Both times must be there before they are dereferenced for the difference.
        ASSERT_TRUE(epochs[i].time_s && epochs[i - 1].time_s);
        EXPECT_NEAR(*epochs[i].time_s - *epochs[i - 1].time_s, 0.5, 1e-9) << i;
    }
}

TEST(EpochReader, LongStretchesWithoutATimeComeInParts) {
    // 2 MB of binary without a line feed, then one timed epoch.
    std::string bytes;
    // A fixed seed gives the same bytes on every run, and unsigned overflow wraps, so the sequence
    // is well defined.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < 2 * 1024 * 1024; ++i) {
        state = state * 1664525 + 1013904223;
        // Takes the top byte, since the low bits of such a generator repeat after short periods.
        const char c = static_cast<char>(state >> 24);
        bytes.push_back(c == '\n' ? ' ' : c);
    }
    bytes += "\r\n" + sentence("GNGST,120000.00,,0.01,0.01,0,0.01,0.01,0.02") + "\r\n";
    EpochReader reader = reader_of(bytes);
    const std::vector<Epoch> epochs = all_epochs(reader);
    // At least 8 epochs for a little over 2 MiB means about 256 KiB each on average: the stretch
    // must not be gathered into one piece.
    ASSERT_GE(epochs.size(), 8u);
    std::vector<std::string> lines;
    std::string joined;
    for (const Epoch& epoch : epochs) {
        // An epoch may pass the limit, but by no more than 64 KiB.
        EXPECT_LE(epoch.bytes.size(), EpochReader::max_epoch_bytes + 64 * 1024);
        lines.insert(lines.end(), epoch.lines.begin(), epoch.lines.end());
        joined += epoch.bytes;
    }
    EXPECT_EQ(lines, framed_lines(bytes));
    EXPECT_EQ(joined, bytes);
    // The time comes in the last line, so it must be found even after a long stretch that was cut
    // into parts.
    ASSERT_TRUE(epochs.back().time_s);
    EXPECT_NEAR(*epochs.back().time_s, hms(12, 0, 0), 1e-9);
}

TEST(EpochReader, SeekStartsAtTheNextWholeLine) {
    const std::string bytes = read_capture("rosnmea-ublox-rtk-fixed-2hz.nmea");
    EpochReader whole = reader_of(bytes);
    const std::vector<Epoch> all = all_epochs(whole);
    ASSERT_GT(all.size(), 10u);
    // The start, inside the first line, the middle, the exact end of an epoch, inside the last
    // bytes, and past the end.
    for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{1}, bytes.size() / 2, all[5].end_offset,
                                       bytes.size() - 3, bytes.size() + 100}) {
        SCOPED_TRACE(offset);
        EpochReader reader = reader_of(bytes);
        // Reads an epoch before seeking, so that anything the reader has already taken in must not
        // show up after the jump.
        ASSERT_TRUE(reader.next());
        reader.seek(offset);
        const std::vector<Epoch> rest = all_epochs(reader);
        std::vector<std::string> lines;
        for (const Epoch& epoch : rest) lines.insert(lines.end(), epoch.lines.begin(), epoch.lines.end());
        // The lines of whole lines after the offset: the tail of the file's lines.
        const std::uint64_t from = std::min<std::uint64_t>(offset, bytes.size());
        // The search begins one byte before the offset, so an offset that is already the start of
        // a line loses nothing. In "ab\ncd" offset 3 finds the line feed at 2 and keeps "cd";
        // offset 1 finds the same one and drops the partial "b".
        const std::size_t lf = from == 0 ? 0 : bytes.find('\n', from - 1);
        const std::string tail = lf == std::string::npos ? "" : bytes.substr(from == 0 ? 0 : lf + 1);
        EXPECT_EQ(lines, framed_lines(tail));
        // Near or past the end no whole line may be left, and back() needs an epoch.
        if (!rest.empty()) {
            // Offsets count from the start of the log, not from where the seek landed.
            EXPECT_EQ(rest.back().end_offset, bytes.size());
        }
    }
}

// A step of the pacing: an epoch of receiver time `time_s` offered at `now_ms`.
struct PaceCase {
    const char* what;
    double speed;
    std::vector<std::optional<double>> times;
    // One entry for each of the times, compared by index.
    std::vector<double> due;  // ms, the first epoch offered at 1000
};

TEST(Pacer, DueTimesFollowTheReceiverTimes) {
    // A due time is the previous one plus the time step divided by the speed: 0.5 s at 10x is 50
    // ms. A step of 100 s counts as 10 s. Going back adds nothing, but what follows differs: after
    // a slightly late 10.5 the 12 is still timed from 11, while after a jump from 1001 back to 500
    // the 501 is timed from 500, 200 ms later at 5x.
    const PaceCase cases[] = {
        {"1 Hz at 1x", 1, {10, 11, 12}, {1000, 2000, 3000}},
        {"2 Hz at 10x", 10, {10, 10.5, 11, 11.5}, {1000, 1050, 1100, 1150}},
        {"10 Hz at 2x", 2, {10, 10.1, 10.2}, {1000, 1050, 1100}},
        {"as fast as possible", 0, {10, 11, 12}, {1000, 1000, 1000}},
        {"midnight", 1, {hms(23, 59, 59), hms(0, 0, 0), 1}, {1000, 2000, 3000}},
        {"a gap is played as 10 s", 1, {10, 110, 111}, {1000, 11000, 12000}},
        {"a late sentence does not set it back", 1, {10, 11, 10.5, 12}, {1000, 2000, 2000, 3000}},
        {"a log that starts again earlier", 5, {1000, 1001, 500, 501}, {1000, 1200, 1200, 1400}},
        {"lines before the first time", 1, {std::nullopt, 10, 11}, {1000, 1000, 2000}},
        {"an untimed epoch between", 1, {10, std::nullopt, 11}, {1000, 1000, 2000}},
    };
    for (const PaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        Pacer pacer(c.speed);
        double now = 1000;
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            const double due = pacer.due_ms(c.times[i], now);
            EXPECT_NEAR(due, c.due[i], 1e-6) << i;
            now = std::max(now, due);  // the clock reaches the due time, and the epoch goes
            pacer.delivered(c.times[i], due);
        }
    }
}

TEST(Pacer, SpeedChangeAndRestartTimeFromNow) {
    Pacer pacer(1);
    pacer.delivered(10, 1000);
    // One second after the epoch delivered at 1000; the clock of the query, 1200, does not shift
    // it.
    EXPECT_DOUBLE_EQ(pacer.due_ms(11, 1200), 2000);
    pacer.set_speed(10, 1200);  // from now on ten times faster
    // The whole second counts anew from the change, 1200 + 1000 / 10; the 200 ms already waited
    // are not credited.
    EXPECT_DOUBLE_EQ(pacer.due_ms(11, 1200), 1300);
    pacer.delivered(11, 1300);
    EXPECT_DOUBLE_EQ(pacer.due_ms(12, 1300), 1400);
    pacer.restart();  // after a pause: at once, then timed from there
    // Without the restart this epoch would have been due at 1400.
    EXPECT_DOUBLE_EQ(pacer.due_ms(12, 9000), 9000);
    pacer.delivered(12, 9000);
    EXPECT_DOUBLE_EQ(pacer.due_ms(13, 9000), 9100);
}

std::string two_hz_log(int epochs) {
    std::string log;
    for (int i = 0; i < epochs; ++i) {
        char time[16];
        std::snprintf(time, sizeof time, "1200%02d.%02d", i / 2, (i % 2) * 50);
        log += std::string("$GNGST,") + time + ",,0.01,0.01,0,0.01,0.01,0.02\r\n$GNVTG,,T,,M,0.0,N,0.0,K,D\r\n";
    }
    return log;
}

TEST(Playback, PacedPausedSeekedAndEnded) {
    const std::string log = two_hz_log(10);
    Playback playback(reader_of(log), 10, false);
    using Kind = Playback::Step::Kind;

    auto step = playback.poll(0);
    ASSERT_EQ(step.kind, Kind::deliver);
    EXPECT_EQ(step.epoch.lines.size(), 2u);
    step = playback.poll(10);
    ASSERT_EQ(step.kind, Kind::wait);
    // until_ms is a point on the caller's clock, not a duration.
    EXPECT_DOUBLE_EQ(step.until_ms, 50);  // half a second of the log at 10x
    ASSERT_EQ(playback.poll(50).kind, Kind::deliver);
    EXPECT_EQ(playback.progress().epochs, 2u);
    EXPECT_NEAR(*playback.progress().time_s, hms(12, 0, 0.5), 1e-9);

    playback.set_paused(true);
    // The third epoch was due at 100, yet a pause holds it back however late the clock is.
    EXPECT_EQ(playback.poll(5000).kind, Kind::paused);
    EXPECT_EQ(playback.progress().epochs, 2u);
    playback.set_paused(false);
    ASSERT_EQ(playback.poll(6000).kind, Kind::deliver);  // the wait is not made up
    step = playback.poll(6000);
    ASSERT_EQ(step.kind, Kind::wait);
    EXPECT_DOUBLE_EQ(step.until_ms, 6050);

    playback.set_speed(0, 6000);
    ASSERT_EQ(playback.poll(6000).kind, Kind::deliver);  // as fast as possible

    // All ten epochs are equally long, so half the log is where the sixth, 12:00:02.50, begins;
    // the fifth is skipped.
    playback.seek(log.size() / 2);
    EXPECT_EQ(playback.progress().position, log.size() / 2);
    step = playback.poll(7000);
    ASSERT_EQ(step.kind, Kind::deliver);
    ASSERT_TRUE(step.epoch.time_s);
    EXPECT_GE(*step.epoch.time_s, hms(12, 0, 2));
    // At speed 0 nothing has to wait, so the clock can stand still at 8000 and the loop still
    // reaches the end.
    while ((step = playback.poll(8000)).kind == Kind::deliver) {
    }
    EXPECT_EQ(step.kind, Kind::end);
    EXPECT_TRUE(playback.progress().ended);
    EXPECT_EQ(playback.progress().position, log.size());
    EXPECT_NEAR(*playback.progress().time_s, hms(12, 0, 4.5), 1e-9);
}

// Gives up after the limit, so a replay that hangs fails the test instead of blocking it. The
// condition is tested before the deadline, so it is checked at least once.
bool wait_for(const std::function<bool()>& done, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(Runner, HandsEveryEpochOnAndEnds) {
    const std::string log = two_hz_log(40);
    // The callbacks run on the replay thread and capture these by reference; declared before the
    // runner, they are destroyed after it.
    std::mutex mutex;
    std::vector<std::string> lines;
    std::atomic<int> ends{0};
    replay::Runner runner(
        reader_of(log),
        [&](const Epoch& epoch) {
            const std::lock_guard lock(mutex);
            lines.insert(lines.end(), epoch.lines.begin(), epoch.lines.end());
        },
        [&] { ++ends; });
    runner.start(0, true);
    // Started paused: nothing until resumed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(runner.progress().lines, 0u);
    runner.set_paused(false);
    ASSERT_TRUE(wait_for([&] { return ends == 1; }, 10000));
    // Stops the replay thread first, since the lines are then read without the mutex.
    runner.stop();
    EXPECT_EQ(lines, framed_lines(log));
    EXPECT_TRUE(runner.progress().ended);
    // Checked again after the stop: the end is reported exactly once.
    EXPECT_EQ(ends, 1);
}

TEST(Runner, StopsWhilePausedOrWaiting) {
    for (const bool paused : {true, false}) {
        std::atomic<int> epochs{0};
        replay::Runner runner(
            reader_of(two_hz_log(40)), [&](const Epoch&) { ++epochs; }, [] {});
        // The log's half second at a hundredth of the speed.
        runner.start(0.01, paused);  // 50 s to the second epoch
        if (!paused) {
            // Lets the first epoch out, so that stop() falls into the long wait for the second.
            ASSERT_TRUE(wait_for([&] { return epochs == 1; }, 10000));
        }
        const auto before = std::chrono::steady_clock::now();
        runner.stop();
        // Far below the 50 s wait, so stop() must interrupt it rather than sit it out.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
        EXPECT_EQ(epochs, paused ? 0 : 1);
    }
}

}  // namespace
