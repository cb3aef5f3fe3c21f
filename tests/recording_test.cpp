/*
 * Tests how recorded rows reach disk: as finished CSV files compared byte for byte with golden
 * files, and as a journal that has to survive torn writes and a killed process. Rows are built by
 * one helper, written to a fresh temporary folder per test, then read back and compared. The
 * journal tests share one list of rows and go through create, append, close, find, claim and read
 * in the order a real recording and its recovery would. Two smaller tests cover the check for a
 * writable folder and the recorder passing its rows to a sink.
 */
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
#include "utc.hpp"

namespace {

using recording::Column;
using recording::Row;

// ---------------------------------------------------------------- file bytes

Row row(const char* time, recording::ColumnMask columns, double alt, double lat, double lon, double speed,
        double lat_err, double lon_err, double alt_err, const char* rtk) {
    // The copy takes exactly as many bytes as the row's time field holds, whatever the length of
    // the text, so callers must pass a full timestamp such as "2026-12-15 13:05:07". A shorter one
    // would be read past its end.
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

// Binary mode keeps the CRLF line ends as stored on every platform. A file that cannot be opened
// gives an empty string, which the caller has to check for.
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
    // This mask is of choices, not columns: bits 0, 2 and 7 are set, and columns_of turns them
    // into the column mask the rows carry.
    const auto subset = recording::columns_of(0b1000'0101);  // Time, Coordinates, RTK
    // Between them the two rows cover a whole number, a negative, seven decimals and a value as
    // small as 1e-05, so the golden bytes pin down how numbers are written.
    const Row first = row("2026-12-15 13:05:07", all, 52.0, 37.5, 127.0, 0.0, 0.01, 0.012, 1e-05, "4");
    const Row second = row("2026-12-15 13:05:08", all, 52.25, -37.5000001, 127.0000002, 1.852, 0.25, 0.75, 0.084, "5");
    // Takes the row by value, so first and second stay unchanged for the cases that follow.
    const auto with_columns = [](Row r, recording::ColumnMask columns) {
        r.columns = columns;
        return r;
    };
    const auto rtk_row = [&](const char* rtk) {
        return row("2026-12-15 13:05:07", rtk_only, 0, 0, 0, 0, 0, 0, 0, rtk);
    };

    // Columns belong to each row, so one recording can gain or lose a column halfway:
    // choice_switched_off drops speed in its second row, choice_switched_on adds altitude. The rtk
    // texts hold a comma, quotes and a line break, the characters that CSV has to quote, next to
    // an empty text and a plain dash.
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
        // Stops at a missing golden file instead of reporting it as a difference in bytes.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(recording::csv_bytes(rows), expected);

        // All cases save into one folder and may fall within the same second, so the file is
        // opened through the returned path, not through a name worked out here.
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
    // The UTF-8 byte order mark comes first, then three line ends: one for the empty header and
    // one for each of the two rows.
    EXPECT_EQ(recording::csv_bytes(empty_rows), "\xEF\xBB\xBF\r\n\r\n\r\n");

    const QString name = recording::csv_file_name(recording::Recorder::system_clock());
    EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{6}\\.csv$").match(name).hasMatch()) << name.toStdString();
}

TEST(CsvFile, FailedWritesLeaveNothingBehind) {
    QTemporaryDir dir;
    const recording::RecordList rows = {row("2026-12-15 13:05:07", all, 1, 2, 3, 4, 5, 6, 7, "4")};

    // The folder "gone" is never created. A failed save must give a message that is not empty and
    // leave the path empty.
    const auto no_folder = recording::write_csv(rows, QDir(dir.path()).filePath("gone"), 0.0);
    ASSERT_TRUE(no_folder.failure);
    EXPECT_FALSE(no_folder.failure->isEmpty());
    EXPECT_TRUE(no_folder.path.isEmpty());

    // A plain file standing where the folder should be must also make the save fail.
    QFile plain_file(QDir(dir.path()).filePath("not-a-folder"));
    ASSERT_TRUE(plain_file.open(QIODevice::WriteOnly));
    plain_file.close();
    EXPECT_TRUE(recording::write_csv(rows, plain_file.fileName(), 0.0).failure);

    // Hidden entries are listed too, so a leftover temporary file with a leading dot would show up
    // here, as would a folder created by the failed save.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"not-a-folder"});
}

TEST(CsvFile, SavesInOneSecondNeverReplaceEachOther) {
    // The expected names are UTC times, so the time zone has to be set before the first save.
    use_utc();
    const double now = 1765800307.5;  // 2025-12-15 12:05:07 UTC
    QTemporaryDir dir;
    const recording::RecordList recordings[] = {
        {row("2026-12-15 13:05:07", all, 1, 2, 3, 4, 5, 6, 7, "4")},
        {row("2026-12-15 13:05:07", recording::bit(Column::rtk_status), 0, 0, 0, 0, 0, 0, 0, "5")},
        {row("2026-12-15 13:05:07", recording::bit(Column::altitude), 9, 0, 0, 0, 0, 0, 0, "")},
    };
    // The half second in the clock value does not appear in the name. The first save gets the
    // plain name and later ones count on from _2.
    const char* names[] = {"20251215_120507.csv", "20251215_120507_2.csv", "20251215_120507_3.csv"};
    for (std::size_t i = 0; i < std::size(recordings); ++i) {
        const recording::SavedCsv saved = recording::write_csv(recordings[i], dir.path(), now);
        ASSERT_EQ(saved.failure, std::nullopt);
        EXPECT_EQ(saved.path, QDir(dir.path()).filePath(names[i]));
    }
    // Contents are compared only after all three saves, since a later save could still have
    // replaced an earlier file. The recordings have different columns, so a mix-up would show in
    // the bytes.
    for (std::size_t i = 0; i < std::size(recordings); ++i) {
        QFile file(QDir(dir.path()).filePath(names[i]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().toStdString(), recording::csv_bytes(recordings[i])) << names[i];
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);  // no temporary file left
    // A file that kept the owner-only mode usual for temporary files would fail here.
    EXPECT_TRUE(QFileInfo(QDir(dir.path()).filePath(names[0])).permissions() & QFileDevice::ReadOther);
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
    // Guards the indexing below against a shorter list. Being a fatal assertion in a helper, it
    // leaves only this function, and the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Row& a = actual[i];
        const Row& e = expected[i];
        EXPECT_EQ(a.columns, e.columns) << i;
        EXPECT_EQ(a.time_text(), e.time_text()) << i;
        EXPECT_EQ(a.rtk_status, e.rtk_status) << i;
        // With == a NaN would differ from itself and -0.0 would pass for 0.0, so the bit patterns
        // are compared instead.
        for (const double Row::*member : recording::real_values) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(a.*member), std::bit_cast<std::uint64_t>(e.*member)) << i;
        }
    }
}

// Writes the rows as one finished journal and returns its path, or an empty string after a
// failure. It uses ADD_FAILURE because gtest's fatal assertions cannot be used in a function that
// returns a value.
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
    // The subfolder does not exist yet, so creating the journal has to make it.
    const QString path = write_journal(dir.filePath("app-data"), journal_rows);
    EXPECT_EQ(recording::find_journals(dir.filePath("app-data")), QStringList{path});
    const auto read = recording::read_journal(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->save_dir, "/srv/gnss/logs");
    // The quarter second is exact in binary, so plain equality is right for this double.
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
    // The loop includes the full length, which is why rows_at has one entry more than the file has
    // bytes. Lengths too short for the header keep their 0.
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
    // One byte short of the full length must cost exactly one row: three of the four remain.
    EXPECT_EQ(rows_at[rows_at.size() - 2], journal_rows.size() - 1);

    // Zeros where the last row should be (a file system's torn block): the rows before it.
    QByteArray zeroed = whole;
    // The last record starts 83 bytes before the end (2 + 79 + 2). The 79 is tied to the last
    // entry of journal_rows and to the record layout, so changing either means checking it again.
    const qsizetype last = zeroed.size() - 2 - 2 - 79;  // the last record: length, 79-byte payload, check
    std::fill(zeroed.begin() + last, zeroed.end(), '\0');
    QFile zero_file(cut_path);
    ASSERT_TRUE(zero_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    zero_file.write(zeroed);
    zero_file.close();
    ASSERT_TRUE(recording::read_journal(cut_path));
    // Zeros read as a length of 0 with a check of 0, and that must end the reading, not count as a
    // row.
    EXPECT_EQ(recording::read_journal(cut_path)->rows.size(), journal_rows.size() - 1);
}

TEST(Journal, AFileThatIsNotOursIsNoJournal) {
    QTemporaryDir dir;
    const QString name = dir.filePath("unsaved-recording-20261215_130507_000.journal");
    // The cases are an empty file, the bare letters NMEAREC, the same letters followed by a byte
    // of 2 and other text, and a CSV. The escape \x02 ends before "rest" because r is not a hex
    // digit.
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
    // The child never leaves this block: it loops until killed or calls _exit. A normal return
    // would run the rest of the test and the destructor of dir, deleting the folder the parent is
    // still using.
    if (child == 0) {
        close(report[0]);
        QString error;
        auto journal = recording::Journal::create(dir.path(), "/srv/gnss/logs", 1765800307.0, {}, &error);
        if (!journal) _exit(1);
        for (int i = 0;; ++i) {
            Row r = journal_rows[0];
            // The altitude numbers the rows, so the parent can check their order at the end.
            r.altitude = i;
            journal->append(r);
            // Read after the append and sent as it stands, so a report may lag behind the rows
            // appended but never counts one that is not yet synced.
            const auto synced = static_cast<std::uint64_t>(journal->rows_synced());
            if (write(report[1], &synced, sizeof synced) != sizeof synced) _exit(1);
            usleep(2000);
        }
    }
    // The parent must close its own copy of the write end. Otherwise the pipe would never report
    // its end after the child dies, and the second reading loop would wait for ever.
    close(report[1]);
    std::uint64_t synced = 0;
    // Ends at 300 synced rows, at least 0.6 seconds at 2 ms a row, or earlier if the child exits
    // and the pipe closes.
    for (std::uint64_t value = 0; synced < 300 && read(report[0], &value, sizeof value) == sizeof value;)
        synced = value;
    const QStringList journals = recording::find_journals(dir.path());
    // These checks do not stop the test, because returning before the kill would leave the child
    // running. For the same reason value(0) is used, which tolerates an empty list; the size is
    // asserted later.
    EXPECT_EQ(recording::AbandonedJournal::claim(journals.value(0)), nullptr);  // its recording still runs
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so that its lock has been released before the claim
    // below.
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
    // Rows synced after the last report may be in the file as well, hence at least and not equal.
    EXPECT_GE(read->rows.size(), synced);
    // Each altitude must equal its index, which rules out gaps, repeats and rows out of order.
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
    // Both opens happen in this one process, so the lock has to hold between separate opens and
    // not just between processes.
    EXPECT_EQ(recording::AbandonedJournal::claim(journal->path()), nullptr);
    // Readers are not hindered by the lock (Windows' locks are mandatory).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The row may be synced some time after append returns, so the test polls for it, giving up
    // after 10 seconds.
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
    // The first claim is still held here and must shut out a second, although the recording itself
    // has ended.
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
    // The probe file must be gone again, hidden or not.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"plain-file"});  // none left
    EXPECT_FALSE(recording::can_create_files_in(plain.fileName()));
    EXPECT_FALSE(recording::can_create_files_in(QDir(dir.path()).filePath("gone")));
#ifdef __linux__
    // Confirms the premise when run as root: the permission bits call /proc writable, yet the next
    // line expects that no file can be made there.
    ASSERT_TRUE(QFileInfo("/proc").isWritable() || geteuid() != 0);
    EXPECT_FALSE(recording::can_create_files_in("/proc"));
#endif
}

TEST(Journal, TheRecorderHandsEveryRowToItsSink) {
    double now = 1000.0;
    // The clock stays at 1000.0 throughout, and the five calls below must still give five rows.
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
    // Two empty lists would also compare equal, so the count is checked on its own. It also shows
    // that the call after stop added nothing.
    EXPECT_EQ(sunk.size(), 5u);
}

}  // namespace
