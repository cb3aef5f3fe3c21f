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
    : LineSource(std::move(on_line), std::move(on_bytes)), file_name_(std::move(file_name)) {
    runner_ = std::make_unique<Runner>(
        std::move(reader), [this](const Epoch& epoch) { take_epoch(epoch); },
        // The replay thread ends on its own; the window hears of it on its
        // thread. Nothing is queued after stop() returns but this, and it
        // goes with this object.
        [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    set_state(source::State::ended);
                    emit ended();
                },
                Qt::QueuedConnection);
        });
    connect(&progress_timer_, &QTimer::timeout, this, &LogPlayer::progressed);
    // As the serial link's check: the lines of the last second, as the
    // window received them (ten times the receiver's rate at 10x).
    connect(&health_timer_, &QTimer::timeout, this, [this] { tell_health(steady_ms()); });
}

LogPlayer::~LogPlayer() {
    stop();
}

void LogPlayer::start(double speed, bool paused) {
    start_health(steady_ms());
    set_state(paused ? source::State::paused : source::State::receiving);
    progress_timer_.start(progress_ms);
    health_timer_.start(1000);
    runner_->start(speed, paused);
}

void LogPlayer::set_speed(double speed) {
    runner_->set_speed(speed);
}

void LogPlayer::set_paused(bool paused) {
    runner_->set_paused(paused);
    if (state() != source::State::ended) set_state(paused ? source::State::paused : source::State::receiving);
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
    take_bytes(epoch.bytes);
    for (const std::string& line : epoch.lines) take_line(line, steady_ms());
}

}  // namespace replay
