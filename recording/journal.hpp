#pragma once
// The journal of a running recording: every row taken is also appended to a
// file in the user's application-data folder, so that a crash, a killed
// process or a power cut loses at most about a second of rows. The next start
// of the program offers to save what a journal holds.
//
// A running recording holds an operating-system lock on its journal, so no
// other instance of the program takes it for abandoned; the lock goes with
// the process, so a crashed one's journal is offered at once.
//
// Format (little-endian): "NMEAREC" and a version byte (2; 1 lacks the raw
// capture); the save folder (u16 length, UTF-8); the recording's start (f64,
// seconds since the epoch); the path of its raw capture's partial file (u16
// length, UTF-8, empty without one); a CRC-16 of the header so far (ISO 3309,
// as qChecksum computes it). Then one record per row: u16 payload
// length, the payload, and its CRC-16. A payload is the row's column
// mask (u16), its time text (19 bytes), its seven reals (f64, present or
// not) and its fix-quality text (u16 length, bytes). A record cut short or
// failing its check ends the journal there (the torn tail of a power cut).

#include <QString>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "record.hpp"

class QFile;

namespace recording {

class Journal {
public:
    // A new journal in `folder` (created if missing) for a recording started
    // at `start` that saves into `save_dir`, its raw bytes (if kept) going to
    // `raw_capture`. Returns nullptr and the reason when the file cannot be
    // made.
    static std::unique_ptr<Journal> create(const QString& folder, const QString& save_dir, double start,
                                           const QString& raw_capture, QString* error);
    // Writes and syncs what is still queued, then closes; the file stays.
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Any thread: queues the row for the writer thread; never waits on the disk.
    void append(const Row& row);
    // Writes and syncs what is queued and ends the writer; the file stays.
    void close();
    // Closes and deletes the file.
    void remove();

    const QString& path() const { return path_; }
    // Rows on the device so far: what a power cut now would leave.
    std::size_t rows_synced() const;

    // How long a row may wait in the queue, and once written, for its sync
    // to the device: a power cut loses well under a second of rows.
    static constexpr double write_every_s = 0.1;
    static constexpr double sync_every_s = 0.5;

private:
    Journal(std::unique_ptr<QFile> file, QString path);
    void write_rows();
    void stop_writer();

    std::unique_ptr<QFile> file_;
    QString path_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Row> queued_;
    bool closing_ = false;
    std::size_t synced_ = 0;
    std::thread writer_;
};

// What a journal holds.
struct JournalContents {
    QString save_dir;
    double start = 0.0;
    QString raw_capture;  // the partial file of its raw bytes, or empty
    RecordList rows;      // every complete row, in order
};

// A journal that no running recording holds, locked for the one program
// that offers it, so that two never offer (or delete) the same one.
class AbandonedJournal {
public:
    // Nothing when a recording still writes the journal (here or in another
    // running instance), or it cannot be opened.
    static std::unique_ptr<AbandonedJournal> claim(const QString& path);
    AbandonedJournal(const AbandonedJournal&) = delete;
    AbandonedJournal& operator=(const AbandonedJournal&) = delete;
    ~AbandonedJournal();

    // Deletes the journal; the claim ends.
    void remove();

private:
    explicit AbandonedJournal(std::unique_ptr<QFile> file);
    std::unique_ptr<QFile> file_;
};

// Reads a journal; nothing when the file is not one (or cannot be read).
std::optional<JournalContents> read_journal(const QString& path);

// The journals in `folder`, oldest first by name. Files of another kind are
// not listed; one that only looks like a journal is told apart by read_journal.
QStringList find_journals(const QString& folder);

}  // namespace recording
