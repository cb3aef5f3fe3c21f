#include "file_replay.hpp"

#include <memory>
#include <utility>

FileReplay::FileReplay(ReceiverPipeline& pipeline, QObject* parent)
    : QObject(parent), controls(new replay::ReplayControls), pipeline_(pipeline) {
    connect(controls, &replay::ReplayControls::speed_chosen, this, [this](double speed) {
        if (!player_) return;
        player_->set_speed(speed);
        show_progress();
    });
    connect(controls, &replay::ReplayControls::pause_toggled, this, [this](bool paused) {
        if (player_) player_->set_paused(paused);  // told back through its progress
    });
    connect(controls, &replay::ReplayControls::seek_requested, this, [this](double fraction) {
        if (player_) player_->seek(fraction);
    });
}

std::optional<QString> FileReplay::play(const QString& path) {
    const ReceiverPipeline::Feed feed = pipeline_.next_feed();
    QString failure;
    std::unique_ptr<replay::LogPlayer> opened = replay::LogPlayer::open(path, feed.on_line, feed.on_bytes, &failure);
    if (!opened) return failure;
    player_ = opened.get();
    // A file played is another receiver: it starts from a clean record, the
    // port's own (never reset) set aside until the replay ends.
    pipeline_.attach(std::move(opened), ReceiverPipeline::Record::fresh);
    connect(player_, &replay::LogPlayer::progressed, this, &FileReplay::show_progress);
    // Queued: the player is let go of outside its own signal.
    connect(
        player_, &replay::LogPlayer::ended, this,
        [this, which = player_] {
            if (player_ == which) emit ended();
        },
        Qt::QueuedConnection);
    player_->start(controls->speed(), controls->paused());
    show_progress();
    return std::nullopt;
}

void FileReplay::stop(bool to_rest) {
    if (!player_) return;
    player_->stop();  // no line comes after this
    show_progress();  // where it ended
    player_ = nullptr;
    pipeline_.detach();  // dashboard texts still queued are dropped; the port's record is back
    if (to_rest) controls->show_idle();
}

QString FileReplay::status() const {
    return player_ ? replay::status_text(player_->progress(), controls->speed()) : QString();
}

bool FileReplay::live() const {
    if (!player_) return false;
    const replay::Progress progress = player_->progress();
    return !progress.paused && !progress.ended;
}

void FileReplay::show_progress() {
    if (!player_) return;
    controls->show_progress(player_->file_name(), player_->progress());
    emit progressed();
}
