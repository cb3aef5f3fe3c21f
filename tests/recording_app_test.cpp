// Recording driven through the main window: the buttons, the interval entry,
// saving with its boxes, and a receiver on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "analysis_window.hpp"
#include "captures.hpp"
#include "csv_table.hpp"
#include "csv_writer.hpp"
#include "decoder.hpp"
#include "fake_dialogs.hpp"
#include "journal.hpp"
#include "nmea_reader_app.hpp"
#include "precision.hpp"
#include "precision_view.hpp"
#include "virtual_port.hpp"
#include "window_driver.hpp"

namespace {

QStringList csv_lines_in(const QString& dir) {
    const QStringList files = QDir(dir).entryList({"*.csv"}, QDir::Files);
    if (files.size() != 1) return {};
    QFile file(QDir(dir).filePath(files[0]));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QStringList lines = text.split("\r\n");
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

struct Recording : ::testing::Test {
    QTemporaryDir save_dir;
    QTemporaryDir journal_dir;
    FakeDialogs dialogs;
    QMainWindow root;
    NMEAReaderApp app{&root, dialogs, save_dir.path(), journal_dir.path()};
    WindowDriver driver{app};
    VirtualPort port;

    void SetUp() override { REQUIRE_RECEIVING_PORT(port); }

    void connect_receiver() { ASSERT_TRUE(driver.connect_to(port.name())); }
    // Rows straight into the recorder, as the reader thread would add them.
    void record_rows(int n) {
        driver.recorder().start(0);
        nmea::FixRecord fix;
        for (int i = 0; i < n; ++i) {
            fix.alt = 50.0 + i;
            driver.recorder().check_recording(fix);
        }
        driver.recorder().stop();
    }
};

// Tests whose rows go straight into the recorder: no receiver needed.
struct RecordedRows : Recording {
    void SetUp() override {}
};

TEST_F(Recording, IntervalEntry) {
    connect_receiver();
    const std::pair<const char*, bool> cases[] = {
        {"abc", false},
        {"1.5", false},
        {"", false},
        {" 2 ", true},
        {"+3", true},
        {"-1", true},
        {"99999999999999999999", true},
    };
    for (const auto& [text, accepted] : cases) {
        SCOPED_TRACE(text);
        dialogs.shown.clear();
        driver.start_recording(text);
        if (accepted) {
            EXPECT_TRUE(dialogs.shown.empty());
            EXPECT_TRUE(driver.recording());
            EXPECT_FALSE(app.btn_start->isEnabled());
            EXPECT_EQ(app.btn_start->text(), "● 기록 중...");
            EXPECT_TRUE(app.btn_stop->isEnabled());
            dialogs.answers.clear();
            driver.stop_recording();  // nothing arrived: the notice, no file
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.shown[0].kind, "info");
            EXPECT_EQ(dialogs.shown[0].title, "알림");
            EXPECT_EQ(dialogs.shown[0].text, "저장할 데이터가 없습니다.");
        } else {
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.shown[0].kind, "error");
            EXPECT_EQ(dialogs.shown[0].title, "오류");
            EXPECT_EQ(dialogs.shown[0].text, "기록 간격은 숫자여야 합니다.");
            EXPECT_FALSE(driver.recording());
        }
        EXPECT_TRUE(app.btn_start->isEnabled());
        EXPECT_EQ(app.btn_start->text(), "기록 시작");
        EXPECT_FALSE(app.btn_stop->isEnabled());
    }
    EXPECT_TRUE(csv_lines_in(save_dir.path()).isEmpty());
}

TEST_F(Recording, RealCaptureRecordedRowByRow) {
    connect_receiver();
    app.chk_vars[0]->setChecked(false);  // no wall-clock Time: rows compare exactly
    driver.start_recording("0");         // every line
    ASSERT_TRUE(driver.recording());

    const auto lines = capture_lines("gpsd-ublox-zedf9r-rtk-float-gst.nmea");
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    ASSERT_TRUE(port.send(bytes));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.rows() == lines.size(); }, 10000))
        << driver.rows() << " of " << lines.size();

    driver.stop_recording();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "저장 완료");
    EXPECT_TRUE(
        dialogs.shown[0].text.startsWith("파일이 저장되었습니다:\n" + QDir::toNativeSeparators(save_dir.path())));

    // The file against the decoder run over the same lines.
    const QStringList csv = csv_lines_in(save_dir.path());
    ASSERT_EQ(csv.size(), static_cast<qsizetype>(lines.size() + 1));
    EXPECT_EQ(csv[0], "Altitude,Latitude,Longitude,Speed,Lat_Error,Lon_Error,Alt_Error,RTK_Status");
    nmea::FixRecord fix;
    std::optional<nmea::PrevPos> prev;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        nmea::parse_nmea(lines[i], fix, prev);
        const std::string expected = recording::format_real(fix.alt) + "," + recording::format_real(fix.lat) + "," +
                                     recording::format_real(fix.lon) + "," + recording::format_real(fix.speed) + "," +
                                     recording::format_real(fix.lat_err) + "," + recording::format_real(fix.lon_err) +
                                     "," + recording::format_real(fix.alt_err) + "," + fix.rtk;
        ASSERT_EQ(csv[static_cast<qsizetype>(i + 1)].toStdString(), expected) << "row " << i + 1;
    }
    EXPECT_EQ(csv.back(), "256.4,45.065772333333335,7.6590723333333335,0.062,0.043,0.068,0.084,5");
}

TEST_F(Recording, DisconnectWhileRecordingSavesFirst) {
    connect_receiver();
    driver.start_recording("0");
    ASSERT_TRUE(port.send("$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.rows() == 1; }, 3000));

    driver.press_connect();
    EXPECT_FALSE(driver.connected());
    EXPECT_EQ(app.btn_connect->text(), "연결");
    EXPECT_EQ(app.btn_start->text(), "기록 시작");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "저장 완료");
    const QStringList csv = csv_lines_in(save_dir.path());
    ASSERT_EQ(csv.size(), 2);
    EXPECT_TRUE(csv[1].endsWith(",257.4,45.065772,7.659061333333334,0.0,0.0,0.0,0.0,5")) << csv[1].toStdString();
}

TEST_F(RecordedRows, QuickSavesKeepEveryRecordingAndNameTheFileWritten) {
    QStringList shown_paths;
    for (int rows : {1, 2, 3}) {  // well within a second or two
        record_rows(rows);
        app.save_to_csv();
        ASSERT_EQ(dialogs.shown.size(), static_cast<std::size_t>(rows));
        EXPECT_EQ(dialogs.shown.back().title, "저장 완료");
        shown_paths << dialogs.shown.back().text.section('\n', 1);
    }
    EXPECT_EQ(QDir(save_dir.path()).entryList({"*.csv"}, QDir::Files).size(), 3);
    for (int i = 0; i < 3; ++i) {
        QFile file(QDir::fromNativeSeparators(shown_paths[i]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << shown_paths[i].toStdString();
        EXPECT_EQ(file.readAll().count("\r\n"), i + 2);  // the header and this recording's rows
    }
}

TEST_F(RecordedRows, FailedSaveKeepsTheRowsForAnotherFolder) {
    QTemporaryDir good;
    QFile plain(QDir(save_dir.path()).filePath("plain-file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    for (const QString& bad : {QDir(save_dir.path()).filePath("deleted-folder"), plain.fileName()}) {
        SCOPED_TRACE(bad.toStdString());
        dialogs.shown.clear();
        app.save_dir = bad;
        record_rows(3);

        // First the user gives up: the rows stay.
        dialogs.answers = {false};
        app.save_to_csv();
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[0].kind, "error");
        EXPECT_EQ(dialogs.shown[0].title, "오류");
        EXPECT_TRUE(dialogs.shown[0].text.startsWith("저장 실패: "));
        EXPECT_GT(dialogs.shown[0].text.size(), QString("저장 실패: ").size());
        EXPECT_EQ(dialogs.shown[1].kind, "question");
        EXPECT_EQ(driver.rows(), 3u);

        // Then saves them elsewhere.
        dialogs.shown.clear();
        dialogs.answers = {true};
        dialogs.directories = {good.path()};
        app.save_to_csv();
        ASSERT_EQ(dialogs.shown.size(), 4u);  // error, question, folder chooser, saved
        EXPECT_EQ(dialogs.shown[3].title, "저장 완료");
        EXPECT_EQ(app.save_dir, good.path());
        const QStringList csv = csv_lines_in(good.path());
        ASSERT_EQ(csv.size(), 4);
        EXPECT_EQ(csv[3].section(',', 1, 1), "52.0");  // the third row's altitude
        ASSERT_TRUE(QDir(good.path()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(good.path()));
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(save_dir.path()).filePath("deleted-folder")));
}

TEST_F(Recording, UnplugDuringARecordingKeepsEveryRowTaken) {
    connect_receiver();
    driver.start_recording("0");
    const auto lines = capture_lines("rosnmea-ublox-rtk-fixed-2hz.nmea");
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    ASSERT_TRUE(port.send(bytes));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.rows() == lines.size(); }, 10000));

    port.unplug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.ser->reader_running(); }, 3000));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(app.btn_stop->isEnabled());

    driver.stop_recording();
    ASSERT_EQ(dialogs.of_kind("info").size(), 1u);
    EXPECT_EQ(dialogs.shown.back().title, "저장 완료");
    const QStringList csv = csv_lines_in(save_dir.path());
    ASSERT_EQ(csv.size(), static_cast<qsizetype>(lines.size() + 1));
    EXPECT_TRUE(csv.back().endsWith(",419.015,48.773345676666665,8.912085246666667,0.020372,0.0,0.0,0.0,4"))
        << csv.back().toStdString();
}

TEST_F(Recording, SaveFolderDeletedDuringARecording) {
    QTemporaryDir elsewhere;
    const QString folder = QDir(save_dir.path()).filePath("field-day");
    ASSERT_TRUE(QDir().mkpath(folder));
    app.save_dir = folder;
    connect_receiver();
    driver.start_recording("0");
    ASSERT_TRUE(
        port.send("$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64\r\n"
                  "$GNGST,231408.00,37,0.17,0.10,87,0.043,0.068,0.084*40\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.rows() == 2; }, 3000));
    ASSERT_TRUE(QDir(folder).removeRecursively());

    dialogs.answers = {true};
    dialogs.directories = {elsewhere.path()};
    driver.stop_recording();
    ASSERT_EQ(dialogs.shown.size(), 4u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith("저장 실패: "));
    EXPECT_EQ(dialogs.shown[3].title, "저장 완료");
    const QStringList csv = csv_lines_in(elsewhere.path());
    ASSERT_EQ(csv.size(), 3);
    EXPECT_TRUE(csv[2].endsWith(",0.043,0.068,0.084,5")) << csv[2].toStdString();
}

// A real full disk: a tiny tmpfs, when the test may mount one (root).
TEST_F(RecordedRows, FullDiskIsAFailureNeverASave) {
#ifdef _WIN32
    GTEST_SKIP() << "fills a small tmpfs mounted for the test: Linux only";
#endif
    QTemporaryDir mount_point;
    const QByteArray where = mount_point.path().toLocal8Bit();
    if (std::system(("mount -t tmpfs -o size=16k tmpfs '" + where + "' 2>/dev/null").constData()) != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    }
    app.save_dir = mount_point.path();
    record_rows(2000);  // about 160 kB of CSV

    dialogs.answers = {false};
    app.save_to_csv();
    const auto saved = dialogs.of_kind("info");
    const auto errors = dialogs.of_kind("error");
    const QStringList left = QDir(mount_point.path()).entryList(QDir::Files | QDir::Hidden);
    static_cast<void>(std::system(("umount '" + where + "'").constData()));

    EXPECT_TRUE(saved.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.startsWith("저장 실패: ")) << errors[0].text.toStdString();
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();  // no half-written file
    EXPECT_EQ(driver.rows(), 2000u);
}

TEST_F(Recording, ClosingWhileRecordingAsksAndDiscardsOnOk) {
    connect_receiver();
    driver.start_recording("1");
    dialogs.answers = {false};
    EXPECT_FALSE(root.close());
    EXPECT_TRUE(driver.recording());
    EXPECT_TRUE(driver.connected());

    dialogs.answers = {true};
    EXPECT_TRUE(root.close());
    EXPECT_FALSE(driver.recording());
    EXPECT_FALSE(driver.connected());
    EXPECT_TRUE(dialogs.of_kind("info").empty());  // nothing saved
    EXPECT_TRUE(csv_lines_in(save_dir.path()).isEmpty());
}

// ---------------------------------------------------------------- the journal

TEST_F(Recording, TheJournalLivesFromStartUntilItsRowsAreSaved) {
    const auto journals = [&] { return recording::find_journals(journal_dir.path()); };
    connect_receiver();
    const auto record_two = [&] {
        driver.start_recording("0");
        ASSERT_EQ(driver.rows(), 0u);
        ASSERT_TRUE(
            port.send("$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64\r\n"
                      "$GNGST,231408.00,37,0.17,0.10,87,0.043,0.068,0.084*40\r\n"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver.rows() == 2; }, 3000));
    };

    // A failed save keeps the journal, with every row and the folder it was for.
    app.save_dir = QDir(save_dir.path()).filePath("gone");
    record_two();
    ASSERT_EQ(journals().size(), 1);
    const QString failed = journals()[0];
    dialogs.answers = {false};
    driver.stop_recording();
    EXPECT_EQ(dialogs.of_kind("error").size(), 1u);
    EXPECT_EQ(journals(), QStringList{failed});
    const auto kept = recording::read_journal(failed);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->rows.size(), 2u);
    EXPECT_EQ(kept->save_dir, QDir(save_dir.path()).filePath("gone"));

    // A saved recording's journal goes; the failed one stays for the next start.
    app.save_dir = save_dir.path();
    record_two();
    EXPECT_EQ(journals().size(), 2);
    driver.stop_recording();
    EXPECT_EQ(dialogs.shown.back().title, "저장 완료");
    EXPECT_EQ(journals(), QStringList{failed});

    // Closing with OK discards the running recording, journal and all.
    record_two();
    EXPECT_EQ(journals().size(), 2);
    dialogs.answers = {true};
    EXPECT_TRUE(root.close());
    EXPECT_EQ(journals(), QStringList{failed});
}

// Rows of an RTK Fixed recording, a second apart, every column ticked.
recording::RecordList rtk_rows(int count) {
    recording::RecordList rows;
    for (int i = 0; i < count; ++i) {
        nmea::FixRecord fix;
        fix.alt = 52.0 + i;
        fix.rtk = "4";
        rows.push_back(
            recording::Recorder::make_row(fix, recording::columns_of(recording::all_choices), 1765800307.0 + i));
    }
    return rows;
}

TEST_F(RecordedRows, AtStartAJournalIsOfferedOnceAndSavedAsASaveWould) {
    QTemporaryDir field;  // the save folder of the recording that was cut off
    const recording::RecordList rows = rtk_rows(4);
    QString error;
    auto journal = recording::Journal::create(journal_dir.path(), field.path(), 1765800307.0, {}, &error);
    ASSERT_TRUE(journal) << error.toStdString();
    for (const auto& r : rows) journal->append(r);
    journal->close();
    const QString foreign = QDir(journal_dir.path()).filePath("unsaved-recording-19700101_000000_000.journal");
    QFile junk(foreign);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a journal");
    junk.close();

    // Cancel: nothing written, asked again next time.
    dialogs.answers = {false};
    app.recover_journals();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "question");
    EXPECT_TRUE(dialogs.shown[0].text.startsWith("저장되지 않은 기록이 있습니다. 복구하시겠습니까?"));
    EXPECT_TRUE(dialogs.shown[0].text.contains("행 수: 4")) << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(QDir(field.path()).entryList(QDir::Files).isEmpty());

    // OK: the CSV in the recording's own folder, byte for byte as a save writes it.
    dialogs.shown.clear();
    dialogs.answers = {true};
    app.recover_journals();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].title, "저장 완료");
    const QStringList saved = QDir(field.path()).entryList({"*.csv"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    QFile csv(QDir(field.path()).filePath(saved[0]));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().toStdString(), recording::csv_bytes(rows));

    // The journal is gone; the file that only looked like one is untouched.
    EXPECT_EQ(recording::find_journals(journal_dir.path()), QStringList{foreign});
    ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
    EXPECT_EQ(junk.readAll(), "not a journal");
    dialogs.shown.clear();
    app.recover_journals();
    EXPECT_TRUE(dialogs.shown.empty());
}

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The box tells the rows its OK saves: a journal whose last record a kill
// or a power cut left cut at any byte, or failing its check, offers and
// saves the intact records before it; the whole journal, all of them.
TEST_F(RecordedRows, TheRowsToldAreTheRowsSavedWhereverTheLastRecordIsCut) {
    QTemporaryDir field;    // the save folder of the recording that was cut off
    QTemporaryDir scratch;  // where the journals are made whose bytes are offered
    const recording::RecordList rows = rtk_rows(3);
    const auto journal_of = [&](std::size_t n) {
        QString error;
        auto journal = recording::Journal::create(scratch.path(), field.path(), 1765800307.0, {}, &error);
        if (!journal) return QByteArray();
        for (std::size_t i = 0; i < n; ++i) journal->append(rows[i]);
        journal->close();
        const QByteArray bytes = file_bytes(journal->path());
        journal->remove();
        return bytes;
    };
    // The last record lies between the journals of all rows and of all but it.
    const QByteArray whole = journal_of(rows.size());
    const qsizetype last = journal_of(rows.size() - 1).size();
    ASSERT_GT(last, 0);
    ASSERT_LT(last, whole.size());

    struct Case {
        QString what;
        QByteArray bytes;
        std::size_t intact;
    };
    std::vector<Case> cases;
    for (qsizetype cut = last; cut < whole.size(); ++cut) {
        cases.push_back(
            {QString("the last record cut after %1 of its %2 bytes").arg(cut - last).arg(whole.size() - last),
             whole.left(cut), rows.size() - 1});
    }
    QByteArray failing = whole;
    failing[last + 4] = static_cast<char>(failing[last + 4] ^ 0x01);  // its time's first digit
    cases.push_back({"the last record failing its check", failing, rows.size() - 1});
    cases.push_back({"the whole journal", whole, rows.size()});

    const QString path = QDir(journal_dir.path()).filePath("unsaved-recording-20261215_130507_000.journal");
    for (const Case& c : cases) {
        const std::string what = c.what.toStdString();
        QFile journal(path);
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly | QIODevice::Truncate)) << what;
        journal.write(c.bytes);
        journal.close();
        dialogs.shown.clear();
        dialogs.answers = {true};
        app.recover_journals();
        ASSERT_EQ(dialogs.shown.size(), 2u) << what;
        const QRegularExpressionMatch told = QRegularExpression("행 수: (\\d+)").match(dialogs.shown[0].text);
        ASSERT_TRUE(told.hasMatch()) << what << " " << dialogs.shown[0].text.toStdString();
        const QStringList saved = csv_lines_in(field.path());
        ASSERT_FALSE(saved.isEmpty()) << what;
        EXPECT_EQ(told.captured(1).toULongLong(), saved.size() - 1) << what;  // the header, then the rows
        EXPECT_EQ(told.captured(1).toULongLong(), c.intact) << what;
        const QString csv = QDir(field.path()).filePath(QDir(field.path()).entryList({"*.csv"}, QDir::Files).value(0));
        EXPECT_EQ(file_bytes(csv).toStdString(),
                  recording::csv_bytes(recording::RecordList(rows.begin(), rows.begin() + c.intact)))
            << what;
        EXPECT_FALSE(QFile::exists(path)) << what;  // saved: the journal has served
        QFile::remove(csv);
    }
}

// Two instances of the program as one user: the second never offers, reads
// as abandoned or deletes the journal the first is writing.
TEST_F(RecordedRows, ARunningRecordingsJournalIsNotOfferedByASecondInstance) {
    app.interval_var->setText("0");
    app.start_recording();
    const QStringList live = recording::find_journals(journal_dir.path());
    ASSERT_EQ(live.size(), 1);

    FakeDialogs second_dialogs;
    QMainWindow second_root;
    NMEAReaderApp second{&second_root, second_dialogs, save_dir.path(), journal_dir.path()};
    second.recover_journals();
    EXPECT_TRUE(second_dialogs.shown.empty());
    EXPECT_EQ(recording::find_journals(journal_dir.path()), live);

    // Once the first has given its recording up unsaved, the second offers it.
    driver.recorder().check_recording(nmea::FixRecord{});
    driver.recorder().check_recording(nmea::FixRecord{});
    app.save_dir = QDir(save_dir.path()).filePath("gone");
    dialogs.answers = {false};
    app.stop_recording();  // the save fails and the user gives up: the journal stays
    ASSERT_EQ(recording::find_journals(journal_dir.path()), live);
    second_dialogs.answers = {false};
    second.recover_journals();
    ASSERT_EQ(second_dialogs.of_kind("question").size(), 1u);
    EXPECT_TRUE(second_dialogs.shown[0].text.contains("행 수: 2")) << second_dialogs.shown[0].text.toStdString();
}

// A crash with "원본 NMEA 저장" ticked leaves the raw bytes' partial file:
// recovery saves them beside the recovered CSV, told in the same box.
TEST_F(RecordedRows, RecoveryKeepsTheRawBytesBesideTheCsv) {
    QTemporaryDir field;
    const QByteArray bytes = "$GNGGA,231408.00,4503.94632,N,00739.54368,E,4,12,0.82,257.4,M,47.2,M,0.0,0041*63\r\n";
    const QString part = QDir(field.path()).filePath(".nmea-capture.Ab12Cd.part");
    QFile partial(part);
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write(bytes);
    partial.close();
    QString error;
    auto journal = recording::Journal::create(journal_dir.path(), field.path(), 1765800307.0, part, &error);
    ASSERT_TRUE(journal) << error.toStdString();
    nmea::FixRecord fix;
    fix.alt = 257.4;
    const auto row = recording::Recorder::make_row(fix, recording::columns_of(recording::all_choices), 1765800307.0);
    journal->append(row);
    journal->close();

    dialogs.answers = {true};
    app.recover_journals();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QString("원본 NMEA: %1 바이트").arg(bytes.size())))
        << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(dialogs.shown[1].title, "저장 완료");
    const QStringList told = dialogs.shown[1].text.split('\n');
    ASSERT_EQ(told.size(), 3) << dialogs.shown[1].text.toStdString();
    const QString csv = QDir::fromNativeSeparators(told[1]);
    EXPECT_EQ(QDir::fromNativeSeparators(told[2]), csv.chopped(4) + ".nmea");
    EXPECT_EQ(file_bytes(csv.chopped(4) + ".nmea"), bytes);
    EXPECT_EQ(file_bytes(csv).toStdString(), recording::csv_bytes({row}));
    EXPECT_EQ(QDir(field.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no partial file left
    EXPECT_TRUE(recording::find_journals(journal_dir.path()).isEmpty());
}

// A recording that kept nothing leaves nothing: no empty raw file after a
// stop, and after a crash neither its journal nor its partial file, unasked.
TEST_F(RecordedRows, ARecordingThatKeptNothingLeavesNoFile) {
    app.chk_raw->setChecked(true);
    app.start_recording();
    app.stop_recording();
    EXPECT_EQ(dialogs.of_kind("error").size(), 0u);
    EXPECT_EQ(QDir(save_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});

    const QString part = QDir(save_dir.path()).filePath(".nmea-capture.Ef34Gh.part");
    QFile partial(part);
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.close();
    QString error;
    ASSERT_TRUE(recording::Journal::create(journal_dir.path(), save_dir.path(), 1765800307.0, part, &error));
    dialogs.shown.clear();
    app.recover_journals();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(QDir(save_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    EXPECT_TRUE(recording::find_journals(journal_dir.path()).isEmpty());
}

// ---------------------------------------------------------------- precision, end to end

// A real RTK receiver standing still, recorded through the whole program:
// its precision report must look like one.
TEST_F(Recording, APrecisionReportOfARealRecordingIsPlausible) {
    connect_receiver();
    driver.start_recording("0");
    const auto lines = capture_lines("rosnmea-ublox-rtk-fixed-2hz.nmea");  // 60 s at 2 Hz, RTK Fixed throughout
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    ASSERT_TRUE(port.send(bytes));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.rows() == lines.size(); }, 10000));
    driver.stop_recording();
    const QStringList saved = QDir(save_dir.path()).entryList({"*.csv"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);

    dialogs.files = {QDir(save_dir.path()).filePath(saved[0])};
    app.btn_analysis->click();
    // The file is read on a thread of its own; the window opens when it has been.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root.findChildren<analysis::AnalysisWindow*>().empty(); }, 30000));
    const auto windows = root.findChildren<analysis::AnalysisWindow*>();
    ASSERT_EQ(windows.size(), 1);
    windows[0]->tabs->setCurrentWidget(windows[0]->precision_view);
    const QString report = windows[0]->precision_view->report_box->toPlainText();
    EXPECT_TRUE(report.contains("[RTK Fixed]")) << report.toStdString();
    EXPECT_FALSE(report.contains("[RTK Float]"));

    const auto table = analysis::read_csv_file(QDir(save_dir.path()).filePath(saved[0]).toStdString());
    ASSERT_TRUE(table.table);
    const auto result = precision::compute(*table.table);
    ASSERT_TRUE(result.report);
    const auto& r = *result.report;
    // Every row from the first GGA on, all of them RTK Fixed. The receiver
    // creeps about 0.3 m in the minute (its RMC says 0.015 knots): decimetres,
    // where a fix without corrections would scatter over metres.
    EXPECT_GE(r.all.rows, lines.size() - 1);
    ASSERT_EQ(r.by_quality.size(), 1u);
    EXPECT_EQ(r.by_quality[0].quality, precision::Quality::rtk_fixed);
    const precision::FromPoint& from_mean = r.all.about_reference;  // the reference is the mean
    EXPECT_GT(from_mean.cep95, 0.0);
    EXPECT_LT(from_mean.cep95, 0.3);
    EXPECT_LT(from_mean.largest, 0.3);
    EXPECT_LE(from_mean.cep50, from_mean.cep95);
    EXPECT_LE(from_mean.cep95, from_mean.largest);
    ASSERT_TRUE(r.timing);
    EXPECT_LE(r.timing->duration_s, 3.0 + lines.size());  // recorded in a burst: seconds, not minutes
    EXPECT_EQ(r.timing->to_first_fixed_s, 0.0);
}

}  // namespace

namespace {

TEST_F(Recording, RawBytesAreSavedBesideTheCsvUnchanged) {
    EXPECT_FALSE(app.chk_raw->isChecked());  // off unless asked for
    connect_receiver();
    driver.start_recording("0", true);

    // What a receiver really sends: sentences, binary, a line cut in two.
    const std::string capture = read_capture("bosch-ublox-rtk-fixed-2hz-binary-mixed.nmea");
    ASSERT_TRUE(port.send(capture));
    const std::string tail = "$GNGGA,231408.00,4503.94632,N,00739.54368,E,4,12,0.82,999.9,M,47.2,M,0.0,0041*63\r\n";
    ASSERT_TRUE(port.send(tail.substr(0, 30)));
    QTest::qWait(50);
    ASSERT_TRUE(port.send(tail.substr(30)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.shown("alt") == "999.90"; }, 5000));

    driver.stop_recording();
    ASSERT_EQ(dialogs.shown.size(), 1u) << dialogs.shown.back().text.toStdString();
    EXPECT_EQ(dialogs.shown[0].title, "저장 완료");
    // The box names both files.
    const QString csv = QDir::fromNativeSeparators(dialogs.shown[0].text.section('\n', 1, 1));
    ASSERT_TRUE(csv.endsWith(".csv"));
    const QString raw = csv.chopped(4) + ".nmea";
    EXPECT_EQ(QDir::fromNativeSeparators(dialogs.shown[0].text.section('\n', 2)), raw);
    EXPECT_EQ(file_bytes(raw), QByteArray::fromStdString(capture + tail));
    // Nothing else left in the folder: no temporary file.
    EXPECT_EQ(QDir(save_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // The next recording without the box ticked writes no raw file.
    driver.start_recording("0");
    ASSERT_TRUE(port.send(tail));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.rows() == 1; }, 3000));
    driver.stop_recording();
    EXPECT_EQ(QDir(save_dir.path()).entryList({"*.nmea"}, QDir::Files).size(), 1);
}

TEST_F(Recording, RawCaptureFailureIsToldOnceAndTheCsvIsSaved) {
    QTemporaryDir good;
    QFile plain(QDir(save_dir.path()).filePath("plain-file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    connect_receiver();
    app.save_dir = plain.fileName();  // no folder: neither file can be written there
    driver.start_recording("0", true);
    ASSERT_TRUE(port.send("$GNGGA,231408.00,4503.94632,N,00739.54368,E,4,12,0.82,257.4,M,47.2,M,0.0,0041*63\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.rows() == 1; }, 3000));

    dialogs.answers = {true};
    dialogs.directories = {good.path()};
    driver.stop_recording();
    // The CSV's failure, the question, the folder, the save; then the raw file's failure, once.
    ASSERT_EQ(dialogs.shown.size(), 5u);
    EXPECT_EQ(dialogs.shown[3].title, "저장 완료");
    EXPECT_EQ(csv_lines_in(good.path()).size(), 2);
    EXPECT_EQ(dialogs.shown[4].kind, "error");
    EXPECT_TRUE(dialogs.shown[4].text.startsWith("원본 NMEA 저장 실패: ")) << dialogs.shown[4].text.toStdString();
}

}  // namespace
