#pragma once
// A log file read on a thread of its own, so that a day-long file keeps no
// window waiting: after half a second a progress box shows how far it has
// come and offers "취소". What the bytes hold decides how they are read: NMEA
// sentences as a raw receiver log, anything else as a CSV.

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "log_file.hpp"

class QProgressDialog;
class QTimer;
class QWidget;

namespace analysis {

class FileLoad : public QObject {
    Q_OBJECT
public:
    // How a file is read; tests put a reader of their own pace here.
    using Reader = std::function<LogFileResult(const std::filesystem::path&, const Progress&)>;

    // Starts reading at once. `box_parent` is the window the progress box
    // belongs to; the box blocks no window.
    FileLoad(QWidget* box_parent, QString path, QObject* parent = nullptr, Reader reader = read_log_file);
    // Stops the reading (it notices within a piece of a few megabytes) and
    // waits for the thread.
    ~FileLoad() override;

    const QString& path() const { return path_; }
    bool finished() const { return result_ != nullptr; }
    // What was read, once finished() (emitted with it).
    const LogFileResult& result() const { return *result_; }
    LogFileResult& result() { return *result_; }
    // Why nothing was read, worded for the "오류" box; empty when a log was
    // read or the reading was cancelled.
    QString failure() const;

    // As the box's "취소" does: the reading stops and finished() comes with a
    // cancelled result.
    void cancel() { cancel_ = true; }
    // The box, once it has been made (after half a second), for tests.
    QProgressDialog* progress_box() const { return box_; }

signals:
    void done();

private:
    void show_progress();
    void take_result(std::shared_ptr<LogFileResult> result, const QString& thrown);

    QPointer<QWidget> box_parent_;
    QString path_;
    std::atomic<bool> cancel_{false};
    std::atomic<std::uint64_t> done_bytes_{0}, total_bytes_{0};
    std::shared_ptr<LogFileResult> result_;
    QString thrown_;  // what the reader threw instead of a result
    QTimer* ticker_ = nullptr;
    QProgressDialog* box_ = nullptr;
    std::jthread reader_;
};

}  // namespace analysis
