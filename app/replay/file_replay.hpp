#pragma once
// "파일 재생": a raw NMEA log played as the receiver pipeline's source in
// place of a port. The player (replay/) reads, paces and hands on the lines
// on its own thread; here the controls steer it, and the file is opened
// into the pipeline as another receiver (a fresh fix record). The window
// says how it stands.

#include <QObject>
#include <QString>
#include <optional>

#include "log_player.hpp"
#include "receiver_pipeline.hpp"
#include "replay_controls.hpp"

class FileReplay : public QObject {
    Q_OBJECT
public:
    explicit FileReplay(ReceiverPipeline& pipeline, QObject* parent = nullptr);

    // The speed, pause and position controls with the button that starts
    // and stops a replay; the window places them.
    replay::ReplayControls* const controls;

    // Opens the file as the pipeline's source and plays it at the chosen
    // speed (waiting at its first line while paused); why not, when the
    // file cannot be opened.
    std::optional<QString> play(const QString& path);
    // Ends the replay: the player stops and the pipeline lets it go. The
    // controls keep showing where it ended unless `to_rest`. Harmless
    // without one.
    void stop(bool to_rest);

    // The file playing; none before play() and after stop().
    replay::LogPlayer* player() const { return player_; }
    // "파일 재생 중 (10×)", "재생 일시 정지" or "재생 끝", as the replay stands.
    QString status() const;
    // Lines come: playing, neither paused nor at the end.
    bool live() const;

signals:
    // The player's state or position moved; the controls show it already.
    void progressed();
    // The file has been played to its end (told outside the player's own signal).
    void ended();

private:
    void show_progress();

    ReceiverPipeline& pipeline_;
    replay::LogPlayer* player_ = nullptr;  // the pipeline's source while it plays
};
