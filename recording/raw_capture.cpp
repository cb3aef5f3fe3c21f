/*
 * Streams received bytes into a temporary file and finally gives it a lasting name derived from
 * the CSV's. The constructor opens the file, append writes chunks, and finish syncs, closes and
 * hands over to keep_capture, which needs only a path. The first failure stays in failure_: later
 * appends do nothing and finish returns it.
 */
#include "raw_capture.hpp"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "disk.hpp"

namespace recording {

RawCapture::RawCapture(const QString& dir)
    : file_(std::make_unique<QTemporaryFile>(QDir(dir).filePath(".nmea-capture.XXXXXX.part"))) {
    if (!file_->open()) failure_ = file_->errorString();
}

void RawCapture::append(std::string_view bytes) {
    if (failure_ || bytes.empty()) return;
    // Flushed at once: what arrived is on its way to the disk, not in a buffer.
    const auto size = static_cast<qint64>(bytes.size());
    if (file_->write(bytes.data(), size) != size || !file_->flush()) failure_ = file_->errorString();
}

QString RawCapture::path() const {
    return file_->isOpen() ? file_->fileName() : QString();
}

KeptCapture RawCapture::finish(const QString& csv_path) {
    if (failure_) return {{}, failure_};
    if (!sync_to_disk(*file_)) return {{}, QString::fromLocal8Bit(std::strerror(errno))};
    // Must come before the reset, or the destructor would delete the capture. After the reset
    // file_ is null, so path, append and finish may not be called again.
    file_->setAutoRemove(false);
    const QString part = file_->fileName();
    file_.reset();  // a temporary file's handle stays open until it goes, and Windows renames no open file
    return keep_capture(part, csv_path);
}

KeptCapture keep_capture(const QString& part, const QString& csv_path) {
    QFile file(part);
    // A missing file also has size 0; its removal then fails and the error is returned.
    if (file.size() == 0) {
        if (!file.remove()) return {{}, file.errorString()};
        return {};
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                        QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QString stem = csv_path.endsWith(".csv") ? csv_path.chopped(4) : csv_path;
    constexpr int most = 1000;
    for (int n = 1; n <= most; ++n) {
        const QString path = n == 1 ? stem + ".nmea" : stem + "_" + QString::number(n) + ".nmea";
        if (QFileInfo::exists(path)) continue;
        if (file.rename(path)) return {path, std::nullopt};
        // The name appeared between the check and the rename, which never overwrites: try the next
        // number. Otherwise the rename itself failed.
        if (!QFileInfo::exists(path)) return {{}, file.errorString()};
    }
    return {{}, QString("%1 files named %2.nmea already exist").arg(most).arg(QFileInfo(stem).fileName())};
}

}  // namespace recording
