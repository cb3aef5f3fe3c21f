#pragma once
// Everything one receiver has, whichever source its lines come from: the
// source itself, the fix record and previous position the decoder keeps,
// the mailbox that hands the dashboard's texts to the window, the sky its
// GSV and GSA draw, and the recording its fixes and bytes go to. The main
// window holds one and shows it; nothing here assumes there is only one.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "dashboard.hpp"
#include "dashboard_mailbox.hpp"
#include "dialogs.hpp"
#include "fix.hpp"
#include "line_source.hpp"
#include "recording_session.hpp"

class QWidget;
namespace sky_window {
class SkyMonitor;
}

class ReceiverPipeline : public QObject {
    Q_OBJECT
public:
    // The recording's boxes and the 위성 window show over `window`; see
    // RecordingSession for the rest.
    ReceiverPipeline(QWidget* window, Dialogs& dialogs, const QString& journal_dir, std::function<QString()> save_dir,
                     std::function<void(const QString&)> folder_chosen);
    ~ReceiverPipeline() override;

    // What a source is opened with: its lines and bytes go through this
    // pipeline. Each call begins a new source's turn: dashboard texts an
    // earlier source still has on their way are dropped.
    struct Feed {
        source::LineHandler on_line;
        source::BytesHandler on_bytes;
    };
    Feed next_feed();

    // Whose fix record a source's lines update: a port's are the
    // receiver's own, never reset; a file played is another receiver,
    // which starts from a clean record while the receiver's own is set
    // aside until the file is let go.
    enum class Record { own, fresh };
    // Takes the source opened with the last feed: the sky starts afresh,
    // the health line comes from it.
    void attach(std::unique_ptr<source::LineSource> source, Record record);
    // Stops the source and lets it go; nothing of it reaches the window
    // after. Harmless without one.
    void detach();
    source::LineSource* source() const { return source_.get(); }
    // The turn of the source last fed, for what its signals queue.
    quint64 generation() const { return generation_; }

    // Corrections for the receiver, where the source takes them.
    void write_corrections(const QByteArray& bytes);

    // The newest dashboard texts of the source attached, if any wait.
    std::optional<dashboard::Texts> take_dashboard();

    RecordingSession recording;
    sky_window::SkyMonitor* const sky;

    // Written and read only on the source's thread while a source is attached.
    nmea::FixRecord current_data;
    std::optional<nmea::PrevPos> prev_pos;

signals:
    // Source's thread to the window's: new dashboard texts wait.
    void dashboard_changed();

private:
    // The per-line pipeline, on the source's thread: decoder, dashboard,
    // recorder, sky view.
    void handle_line(std::string_view line, quint64 generation);
    void update_dashboard_ui(quint64 generation);
    void check_recording();
    // Stops the source and lets it go, the receiver's own record back.
    void release();

    std::unique_ptr<source::LineSource> source_;
    quint64 generation_ = 0;  // the window's thread only
    dashboard::Mailbox mailbox_;
    // The receiver's own record while a file's lines update current_data.
    std::optional<std::pair<nmea::FixRecord, std::optional<nmea::PrevPos>>> own_record_;
};
