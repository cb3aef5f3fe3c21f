#pragma once
// Drives the main window as its user does (types into the entries, presses
// the buttons) and reads what it shows, for tests and long runs. Boxes are
// answered through the dialog seam the window was made with (FakeDialogs).

#include <QString>
#include <cstddef>
#include <string_view>
#include <vector>

#include "nmea_reader_app.hpp"

class WindowDriver {
public:
    explicit WindowDriver(NMEAReaderApp& app) : app_(app) {}

    // The port box's entries as its drop-down shows them, in its order.
    struct ListedPort {
        QString name;   // what choosing it puts in the box
        QString shown;  // the entry's text in the drop-down
        bool bold = false;
    };
    std::vector<ListedPort> listed_ports() const;
    // Presses "R".
    void press_refresh();
    // Opens the drop-down and clicks the entry of this name; false when
    // there is none.
    bool choose_port(const QString& name);
    // The port box's text, as connecting reads it.
    QString port_text() const;
    // Types the name into the port box key by key, as its user does.
    void type_port(const QString& name);

    // Types the port and the rate and presses "연결"; true when the link is open.
    bool connect_to(const QString& port, const QString& baud = "115200");
    // Presses the connect button as it stands ("연결" or "연결 해제").
    void press_connect();
    bool connected() const { return app_.ser != nullptr; }
    // What the line under the connect button says ("수신 없음 3초", "연결 끊김").
    QString link_status() const;

    // Types the interval, ticks "원본 NMEA 저장" or not, and presses "기록 시작";
    // true when a recording runs.
    bool start_recording(const QString& interval, bool keep_raw = false);
    // Presses "기록 중지" (which saves, with its boxes).
    void stop_recording();
    bool recording() const { return app_.recording_session.is_recording(); }
    std::size_t rows() const { return app_.recording_session.recorder.row_count(); }
    // Whether the recording holds `count` rows within the deadline.
    bool wait_for_rows(std::size_t count, int ms) const;
    // Rows straight into the recorder, as the reader thread adds them.
    recording::Recorder& recorder() { return app_.recording_session.recorder; }

    // "파일 재생" with the speed ("1×" … "10×", "최대") chosen and "일시 정지"
    // pressed or not beforehand; the file comes from the dialog seam's
    // chooser. True when a replay runs.
    bool start_replay(const QString& speed, bool paused = false);
    // Presses the replay button as it stands ("파일 재생" or "재생 중지").
    void press_replay();
    bool replaying() const;
    // False when there is no such choice.
    bool choose_speed(const QString& speed);
    // Presses "일시 정지" (or "계속") so that the replay is paused or not.
    void set_paused(bool paused);
    // Moves the position slider as its user does, to a share of the file.
    void seek_to(double fraction);
    // The receiver time reached and the file, as the controls show them.
    QString replay_position() const;
    bool can_connect() const;
    bool can_replay() const;

    // A dashboard value as shown, by its key ("time", "rtk", "alt_err", ...).
    QString shown(std::string_view key) const;
    bool wait_for_shown(std::string_view key, const QString& text, int ms = 3000) const;
    // Every value shows "-".
    bool all_blank() const;
    // Every value is grey: the link is silent or lost.
    bool values_grey() const;
    // The health line greyed: no longer refreshed.
    bool health_grey() const;

private:
    NMEAReaderApp& app_;
};
