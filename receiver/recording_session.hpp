#pragma once
// A recording from start to saved file: the recorder's rows, the journal
// that keeps them through a crash, the capture of the raw bytes, the save
// with its retries in other folders, and the recovery of what a killed
// program left behind. The user is asked and told through the dialog seam.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "csv_writer.hpp"
#include "dialogs.hpp"
#include "fix.hpp"
#include "journal.hpp"
#include "raw_capture.hpp"
#include "recorder.hpp"

class QWidget;

class RecordingSession {
public:
    // Boxes are shown over `window`. save_dir() is where rows and bytes are
    // saved; folder_chosen(dir) is told when the user picks another folder
    // after a failed save, which becomes the save folder from then on.
    RecordingSession(QWidget* window, Dialogs& dialogs, QString journal_dir, std::function<QString()> save_dir,
                     std::function<void(const QString&)> folder_chosen);
    ~RecordingSession();

    // Rows of the current recording, filled from the reader thread.
    recording::Recorder recorder;

    // Reader thread: a row of the fix record when one is due, and the bytes
    // as read while the raw capture runs.
    void check_recording(const nmea::FixRecord& fix) { recorder.check_recording(fix); }
    void capture(std::string_view bytes);

    bool is_recording() const { return recorder.is_recording(); }
    // Starts with a journal, if the application-data folder allows one, and
    // with a raw capture beside the CSV when keep_raw.
    void start(std::int64_t interval_s, bool keep_raw);
    // Stops and saves the rows, then the raw bytes beside them (kept even
    // when the rows are not saved). `stopped` runs once the recorder has
    // stopped, before any box.
    void stop(const std::function<void()>& stopped = {});
    // Stops without saving: the rows and the bytes are given up.
    void discard();

    // Runs after a CSV file is written, before the box that tells it; a line
    // it returns joins the box.
    using AfterSave = std::function<QString(const QString& csv_path)>;
    // True once saved, or when there was nothing to save.
    bool save(const AfterSave& then = {});

    // Offers to save each recording whose journal a crash, a kill or a power
    // cut left behind.
    void recover_journals();

private:
    // Saves with write(dir, now), starting in dir and asking for another
    // folder after each failure until it works or the user gives up; tells
    // the outcome in boxes. True once saved.
    bool save_rows(QString dir, const std::function<recording::SavedCsv(const QString& dir, double now)>& write,
                   const AfterSave& then = {});
    // Offers one abandoned journal (claimed) and what its raw capture kept.
    void recover_journal(recording::AbandonedJournal& claim, const recording::JournalContents& journal);
    std::unique_ptr<recording::RawCapture> take_raw_capture();

    QWidget* const window_;
    Dialogs& dialogs_;
    const QString journal_dir_;
    const std::function<QString()> save_dir_;
    const std::function<void(const QString&)> folder_chosen_;
    // The running recording's journal, from its start until its rows are
    // saved or given up (the file of a failed save stays on the disk).
    std::unique_ptr<recording::Journal> journal_;
    // The running recording's raw capture, written on the reader thread.
    std::mutex raw_mutex_;
    std::unique_ptr<recording::RawCapture> raw_capture_;
    std::atomic<bool> capturing_raw_{false};
};
