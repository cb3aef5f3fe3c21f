#include "log_player.hpp"

#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "steady_clock.hpp"

namespace replay {

using nmea::steady_ms;

std::unique_ptr<LogPlayer> LogPlayer::open(const QString& path, LineHandler on_line, BytesHandler on_bytes,
                                           QString* failure) {
    auto stream = std::make_unique<std::ifstream>(std::filesystem::path(path.toStdU16String()), std::ios::binary);
    if (!*stream) {
        *failure = QString("파일을 열 수 없습니다: %1").arg(path);
        return nullptr;
    }
    return std::unique_ptr<LogPlayer>(new LogPlayer(QFileInfo(path).fileName(), EpochReader(std::move(stream)),
                                                    std::move(on_line), std::move(on_bytes)));
}

LogPlayer::LogPlayer(QString file_name, EpochReader reader, LineHandler on_line, BytesHandler on_bytes)
    : file_name_(std::move(file_name)), on_line_(std::move(on_line)), on_bytes_(std::move(on_bytes)) {
    runner_ = std::make_unique<Runner>(
        std::move(reader), [this](const Epoch& epoch) { take_epoch(epoch); },
        // The replay thread ends on its own; the window hears of it on its
        // thread. Nothing is queued after stop() returns but this, and it
        // goes with this object.
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { emit ended(); }, Qt::QueuedConnection);
        });
    connect(&progress_timer_, &QTimer::timeout, this, &LogPlayer::progressed);
    connect(&health_timer_, &QTimer::timeout, this, &LogPlayer::check_health);
}

LogPlayer::~LogPlayer() {
    stop();
}

void LogPlayer::start(double speed, bool paused) {
    health_.start(steady_ms());
    progress_timer_.start(progress_ms);
    health_timer_.start(1000);
    runner_->start(speed, paused);
}

void LogPlayer::set_speed(double speed) {
    runner_->set_speed(speed);
}

void LogPlayer::set_paused(bool paused) {
    runner_->set_paused(paused);
    emit progressed();
}

void LogPlayer::seek(double fraction) {
    const double share = std::clamp(fraction, 0.0, 1.0);
    runner_->seek(static_cast<std::uint64_t>(share * static_cast<double>(runner_->progress().size)));
    emit progressed();
}

void LogPlayer::stop() {
    progress_timer_.stop();
    health_timer_.stop();
    runner_->stop();
}

void LogPlayer::take_epoch(const Epoch& epoch) {
    if (on_bytes_) on_bytes_(epoch.bytes);
    for (const std::string& line : epoch.lines) {
        health_.observe(line, steady_ms());
        on_line_(line);
    }
}

// As the serial link's check: the lines of the last second, as the window
// received them (ten times the receiver's rate at 10x).
void LogPlayer::check_health() {
    const std::optional<double> cn0 = mean_cn0_used_ ? mean_cn0_used_() : std::nullopt;
    emit health_changed(QString::fromStdString(health_.describe(steady_ms(), cn0)));
}

}  // namespace replay
