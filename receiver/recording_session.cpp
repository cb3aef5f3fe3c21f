#include "recording_session.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <utility>

#include "disk.hpp"
#include "log_format.hpp"

namespace {

// What a raw capture is named after: the CSV saved, or when none was, the
// time now in `dir`.
QString capture_named_after(const QString& csv_path, const QString& dir) {
    return csv_path.isEmpty() ? QDir(dir).filePath(recording::csv_file_name(recording::Recorder::system_clock()))
                              : csv_path;
}

// A kept capture's path as a box shows it; why it was not kept goes to `failure`.
QString shown_path(const recording::KeptCapture& kept, std::optional<QString>* failure) {
    *failure = kept.failure;
    return kept.path.isEmpty() ? QString() : QDir::toNativeSeparators(kept.path);
}

}  // namespace

RecordingSession::RecordingSession(QWidget* window, Dialogs& dialogs, QString journal_dir,
                                   std::function<QString()> save_dir, std::function<void(const QString&)> folder_chosen)
    : window_(window),
      dialogs_(dialogs),
      journal_dir_(std::move(journal_dir)),
      save_dir_(std::move(save_dir)),
      folder_chosen_(std::move(folder_chosen)) {}

RecordingSession::~RecordingSession() {
    recorder.stop();
}

void RecordingSession::capture(std::string_view bytes) {
    if (!capturing_raw_.load(std::memory_order_relaxed)) return;
    const std::lock_guard lock(raw_mutex_);
    if (raw_capture_) raw_capture_->append(bytes);
}

void RecordingSession::start(std::int64_t interval_s, bool keep_raw) {
    const QString save_dir = save_dir_();
    std::unique_ptr<recording::RawCapture> capture;
    if (keep_raw) capture = std::make_unique<recording::RawCapture>(save_dir);
    QString journal_error;
    journal_ = recording::Journal::create(journal_dir_, save_dir, recording::Recorder::system_clock(),
                                          capture ? capture->path() : QString(), &journal_error);
    // Without a journal (no application-data folder) the recording runs as
    // it always has, in memory only.
    recording::Recorder::RowSink to_journal;
    if (journal_) to_journal = [journal = journal_.get()](const recording::Row& row) { journal->append(row); };
    recorder.start(interval_s, std::move(to_journal));
    if (capture) {
        const std::lock_guard lock(raw_mutex_);
        raw_capture_ = std::move(capture);
        capturing_raw_ = true;
    }
}

std::unique_ptr<recording::RawCapture> RecordingSession::take_raw_capture() {
    const std::lock_guard lock(raw_mutex_);
    capturing_raw_ = false;
    return std::move(raw_capture_);
}

void RecordingSession::stop(const std::function<void()>& stopped) {
    if (!recorder.is_recording()) return;
    recorder.stop();
    auto raw = take_raw_capture();
    if (stopped) stopped();
    if (journal_) journal_->close();
    std::optional<QString> raw_failure;
    const auto keep_raw = [&](const QString& csv_path) {
        if (!raw) return QString();
        const QString kept = shown_path(raw->finish(capture_named_after(csv_path, save_dir_())), &raw_failure);
        raw.reset();
        return kept;
    };
    const bool done = save(keep_raw);
    // Saved, or nothing to save: the journal has served. A failed save keeps it.
    if (journal_ && done) journal_->remove();
    journal_.reset();
    keep_raw({});  // not saved: the bytes are kept all the same
    if (raw_failure) dialogs_.show_error(window_, "오류", "원본 NMEA 저장 실패: " + *raw_failure);
}

void RecordingSession::discard() {
    recorder.stop();
    if (journal_) journal_->remove();
    journal_.reset();
    take_raw_capture().reset();
}

bool RecordingSession::save(const AfterSave& then) {
    if (recorder.row_count() == 0) {
        dialogs_.show_info(window_, "알림", "저장할 데이터가 없습니다.");
        return true;
    }
    const auto write = [&](const QString& dir, double now) {
        return recorder.with_rows(
            [&](const recording::RecordList& rows) { return recording::write_csv(rows, dir, now); });
    };
    return save_rows(save_dir_(), write, then);
}

bool RecordingSession::save_rows(QString dir, const std::function<recording::SavedCsv(const QString&, double)>& write,
                                 const AfterSave& then) {
    // A failed save keeps the rows: the user may pick another folder and
    // try again until it works or they give up.
    for (;;) {
        const recording::SavedCsv saved = write(dir, recording::Recorder::system_clock());
        if (!saved.failure) {
            QString text = "파일이 저장되었습니다:\n" + QDir::toNativeSeparators(saved.path);
            if (then) {
                if (const QString also = then(saved.path); !also.isEmpty()) text += "\n" + also;
            }
            dialogs_.show_info(window_, "저장 완료", text);
            return true;
        }
        dialogs_.show_error(window_, "오류", "저장 실패: " + *saved.failure);
        if (!dialogs_.ask_ok_cancel(window_, "저장 실패", "기록한 데이터를 다른 폴더에 저장하시겠습니까?")) {
            return false;
        }
        dir = dialogs_.choose_directory(window_, save_dir_());
        if (dir.isEmpty()) return false;
        folder_chosen_(dir);
    }
}

void RecordingSession::recover_journals() {
    for (const QString& path : recording::find_journals(journal_dir_)) {
        // A journal another running instance still writes is not ours to offer.
        const auto claim = recording::AbandonedJournal::claim(path);
        if (!claim) continue;
        const auto journal = recording::read_journal(path);
        if (journal) {
            recover_journal(*claim, *journal);
        } else if (QFileInfo(path).size() == 0) {
            claim->remove();  // a journal given up the instant it was made
        }
        // Anything else is not one of ours: left as it is.
    }
}

void RecordingSession::recover_journal(recording::AbandonedJournal& claim, const recording::JournalContents& journal) {
    const QString& raw = journal.raw_capture;
    const qint64 raw_bytes = raw.isEmpty() ? 0 : QFileInfo(raw).size();
    if (journal.rows.empty() && raw_bytes == 0) {  // a recording that kept nothing: nothing to offer
        if (!raw.isEmpty()) QFile::remove(raw);
        claim.remove();
        return;
    }
    // The rows told are the rows an OK saves: both are `journal.rows`, this one
    // reading's intact records (a torn last record, or one failing its check,
    // is none).
    std::array<char, 32> started{};
    const std::size_t length =
        recording::format_local_time(journal.start, log_format::clock_pattern, started.data(), started.size());
    QString question = QString("저장되지 않은 기록이 있습니다. 복구하시겠습니까?\n\n기록 시작: %1\n행 수: %2")
                           .arg(QString::fromLatin1(started.data(), static_cast<qsizetype>(length)))
                           .arg(journal.rows.size());
    if (raw_bytes > 0) question += QString("\n원본 NMEA: %L1 바이트").arg(raw_bytes);
    if (!dialogs_.ask_ok_cancel(window_, "기록 복구", question)) return;  // asked again at the next start

    std::optional<QString> raw_failure;
    const auto keep_raw = [&](const QString& csv_path) {
        if (raw_bytes == 0) return QString();
        return shown_path(recording::keep_capture(raw, capture_named_after(csv_path, journal.save_dir)), &raw_failure);
    };
    bool saved = true;
    if (journal.rows.empty()) {
        const QString kept = keep_raw({});
        if (!kept.isEmpty()) dialogs_.show_info(window_, "저장 완료", "파일이 저장되었습니다:\n" + kept);
        saved = !raw_failure;
    } else {
        saved = save_rows(
            journal.save_dir,
            [&](const QString& dir, double now) { return recording::write_csv(journal.rows, dir, now); }, keep_raw);
    }
    if (raw_failure) dialogs_.show_error(window_, "오류", "원본 NMEA 저장 실패: " + *raw_failure);
    if (saved) claim.remove();
}
