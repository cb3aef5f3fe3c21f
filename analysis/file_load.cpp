#include "file_load.hpp"

#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "wording.hpp"

namespace analysis {
namespace {

constexpr int progress_steps = 1000;

}  // namespace

FileLoad::FileLoad(QWidget* box_parent, QString path, QObject* parent, Reader reader)
    : QObject(parent), box_parent_(box_parent), path_(std::move(path)) {
    ticker_ = new QTimer(this);
    ticker_->setInterval(100);
    connect(ticker_, &QTimer::timeout, this, &FileLoad::show_progress);
    ticker_->start();
    // The box appears once the reading has taken half a second.
    QTimer::singleShot(500, this, [this] {
        if (finished()) return;
        box_ = new QProgressDialog(box_parent_);
        box_->setWindowTitle("파일 읽는 중");
        box_->setLabelText(QFileInfo(path_).fileName());
        box_->setCancelButtonText("취소");
        box_->setRange(0, progress_steps);
        box_->setWindowModality(Qt::NonModal);
        box_->setMinimumDuration(0);
        box_->setAutoClose(false);
        box_->setAutoReset(false);
        connect(box_, &QProgressDialog::canceled, this, &FileLoad::cancel);
        show_progress();
        box_->show();
    });

    auto read = [this, reader = std::move(reader), file = std::filesystem::path(path_.toStdU16String())] {
        auto result = std::make_shared<LogFileResult>();
        QString thrown;
        const Progress progress = [this](std::uint64_t done, std::uint64_t total) {
            done_bytes_ = done;
            total_bytes_ = total;
            return !cancel_;
        };
        // Whatever goes wrong (memory running out for a huge file among it)
        // comes back as a result: an unsaved recording may run beside.
        try {
            *result = reader(file, progress);
        } catch (const std::bad_alloc&) {
            thrown = "이 파일을 읽을 메모리가 부족합니다";
        } catch (const std::exception& e) {
            thrown = QString::fromUtf8(e.what());
        }
        // Handed to the GUI thread; dropped there if this object is gone.
        QMetaObject::invokeMethod(
            this, [this, result, thrown] { take_result(result, thrown); }, Qt::QueuedConnection);
    };
    // Where no thread can be had (memory nearly gone), the file is read here:
    // the windows wait, but the outcome is the same.
    try {
        reader_ = std::jthread(read);
    } catch (const std::system_error&) {
        read();
    }
}

FileLoad::~FileLoad() {
    cancel_ = true;
    if (reader_.joinable()) reader_.join();
    delete box_;
}

void FileLoad::show_progress() {
    if (box_ == nullptr) return;
    const std::uint64_t total = total_bytes_;
    const std::uint64_t done = std::min<std::uint64_t>(done_bytes_, total);
    box_->setValue(total == 0 ? 0 : static_cast<int>(done * progress_steps / total));
}

QString FileLoad::failure() const {
    if (!thrown_.isEmpty()) return thrown_;
    return result_ ? log_file_error_text(*result_) : QString();
}

void FileLoad::take_result(std::shared_ptr<LogFileResult> result, const QString& thrown) {
    if (reader_.joinable()) reader_.join();
    thrown_ = thrown;
    ticker_->stop();
    delete box_;
    box_ = nullptr;
    // "취소" pressed as the last bytes were read still means no window.
    if (cancel_) {
        *result = LogFileResult{.cancelled = true};
        thrown_.clear();
    }
    result_ = std::move(result);
    emit done();
}

}  // namespace analysis
