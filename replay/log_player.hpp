#pragma once
// A raw NMEA log played into the window's per-line pipeline as a receiver
// would send it: each line handed on, on the replay's own thread, to the
// same handler the serial link calls on its reader thread, with the health
// of the lines counted as the link counts them. What the player says of
// itself (progress, end, the health line) reaches the window's thread as
// signals.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "line_source.hpp"
#include "runner.hpp"

namespace replay {

// Its states: receiving while it plays, paused, ended.
class LogPlayer : public source::LineSource {
    Q_OBJECT
public:
    // Called on the replay thread: every line; the file's bytes of each
    // epoch, binary included.
    using LineHandler = source::LineHandler;
    using BytesHandler = source::BytesHandler;

    // Opens the file, or returns nothing and why not in `failure`. Nothing
    // is played before start().
    static std::unique_ptr<LogPlayer> open(const QString& path, LineHandler on_line, BytesHandler on_bytes,
                                           QString* failure);
    ~LogPlayer() override;

    // speed: seconds of the log per second, 0 as fast as possible.
    void start(double speed, bool paused);
    void set_speed(double speed);
    void set_paused(bool paused);
    // To a share of the file (0 to 1), at the next whole line.
    void seek(double fraction);
    // Ends the replay thread after the epoch it is handing on; harmless twice.
    void stop() override;

    Progress progress() const { return runner_->progress(); }
    // The file's name without its folder.
    const QString& file_name() const { return file_name_; }

    // How often progress is told (ms); the health line comes once a second.
    int progress_ms = 200;

signals:
    // progress() moved on (or paused, or jumped); a few times a second at most.
    void progressed();
    // The last epoch has been handed on (the state is then ended).
    void ended();

private:
    LogPlayer(QString file_name, EpochReader reader, LineHandler on_line, BytesHandler on_bytes);
    void take_epoch(const Epoch& epoch);

    QString file_name_;
    QTimer progress_timer_;
    QTimer health_timer_;
    // Last: its thread, which uses all of the above, ends first.
    std::unique_ptr<Runner> runner_;
};

}  // namespace replay
