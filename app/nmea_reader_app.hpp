#pragma once
// The application object: the main window's handlers and widgets, wiring
// the receiver's pipeline (its source, decoder, dashboard, sky and
// recording), the sources the user opens (a port, a file) and the NTRIP
// client together.

#include <QObject>
#include <QPixmap>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "dialogs.hpp"
#include "fix.hpp"
#include "ntrip_client.hpp"
#include "receiver_link.hpp"
#include "receiver_pipeline.hpp"
#include "recording_session.hpp"
#include "sky_monitor.hpp"

class FileReplay;
class NtripDialog;
namespace replay {
class ReplayControls;
}
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QTimer;
class QWidget;

class NMEAReaderApp : public QObject {
    Q_OBJECT
public:
    // base_dir defaults to the folder of the running executable, where the
    // logo is and, if the user may write there, recordings go; journal_dir
    // to the user's application-data folder; list_ports to the system's
    // serial ports.
    NMEAReaderApp(QMainWindow* root, Dialogs& dialogs, const QString& base_dir = {}, const QString& journal_dir = {},
                  serial::PortLister list_ports = {});
    ~NMEAReaderApp() override;

    void refresh_ports();
    void toggle_connection();
    void disconnect_serial();
    void choose_directory();
    void start_recording();
    void stop_recording();
    // True once saved, or when there was nothing to save.
    bool save_to_csv(const RecordingSession::AfterSave& then = {});
    // Offers to save each recording whose journal a crash, a kill or a power
    // cut left behind; called once the window is up.
    void recover_journals();
    void open_analysis_window();
    // The NTRIP settings, without blocking; "연결" there starts the client.
    void open_ntrip_dialog();
    // The "위성" window, without blocking: the sky, signal strengths and DOPs.
    void open_sky_window();
    // "파일 재생": a raw NMEA log chosen and played through the pipeline as a
    // port's lines are; "재생 중지" ends it (saving a running recording).
    void toggle_replay();

    // What the window shows of its receiver: one value, told in one place
    // (show_link_state).
    enum class Mode {
        idle,           // no source: the values blank
        searching,      // a port open, its rate being found
        receiving,      // a port's lines arrive
        silent,         // a port open, no line for a while
        lost,           // a port's device gone, opened again each second
        reopened,       // a port back, no line shown since
        replaying,      // a file playing
        replay_paused,  // a file held by its user
        replay_ended,   // a file played to its end: its last values stay, grey
    };
    Mode mode() const { return mode_; }
    // The window's close request; false when the user chose to stay.
    bool on_closing();

    QMainWindow* const root;
    Dialogs& dialogs;

    QString base_dir;
    QString save_dir;
    // Where running recordings keep their journals.
    QString journal_dir;

    // The receiver shown: its source, fix record, dashboard, sky and recording.
    ReceiverPipeline pipeline;
    // The recording: rows, journal, raw capture, saving and recovery.
    RecordingSession& recording_session;
    // The receiver's link, when the pipeline's source is a port: from a
    // successful connect until disconnect_serial, through losses and
    // reopenings. The pipeline owns it.
    ReceiverLink* ser = nullptr;

    // How often an open link is checked for silence, and a lost one opened
    // again; taken at each connect.
    int link_check_ms = 1000;
    // How long connecting, disconnecting and closing wait for a port that
    // does not answer before they go on without it.
    int port_answer_ms = serial::SerialLink::default_answer_ms;
    // Where "R" (and the window as it is built) takes the ports from, with
    // what the system knows of each.
    serial::PortLister list_ports;
    // How each link opens its port; QSerialPort's own way unless a test
    // stands in for a device that may only be read.
    serial::PortOpener open_port;

    // The pipeline's: written and read only on the source's thread while one is open.
    nmea::FixRecord& current_data;
    std::optional<nmea::PrevPos>& prev_pos;

    QComboBox* port_combo = nullptr;
    QComboBox* baud_combo = nullptr;
    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_connect = nullptr;
    // How the link stands when it is not simply live: "수신 없음 N초", "연결 끊김".
    QLabel* lbl_link_status = nullptr;
    QPushButton* btn_ntrip = nullptr;
    // The client's state, bytes, last RTCM frame and recent message types.
    QLabel* lbl_ntrip_status = nullptr;
    // Corrections from a caster, written to the open serial port as they come.
    ntrip::Client* ntrip_client = nullptr;
    NtripDialog* ntrip_dialog = nullptr;  // made when first opened
    QPushButton* btn_sky = nullptr;
    QPushButton* btn_replay = nullptr;
    // A log played instead of a port: from "파일 재생" to its end or "재생 중지".
    FileReplay* file_replay = nullptr;
    // The replay's speed, pause, position and the receiver time reached.
    replay::ReplayControls* replay_controls = nullptr;
    // The receiver's satellites from its GSV and GSA, fed on the source's
    // thread, shown in the "위성" window (the pipeline's).
    sky_window::SkyMonitor* const sky_monitor;
    std::map<std::string_view, QLabel*> dash_labels;
    // One line under the dashboard, once a second: lines and sentences of the
    // last second, checksum failures, satellites, HDOP, correction age and
    // the last minute's scatter.
    QLabel* lbl_health = nullptr;
    QLineEdit* lbl_save_path = nullptr;
    QLineEdit* interval_var = nullptr;
    std::array<QCheckBox*, recording::choices.size()> chk_vars{};
    QCheckBox* chk_raw = nullptr;  // "원본 NMEA 저장": the received bytes beside the CSV
    QPushButton* btn_start = nullptr;
    QPushButton* btn_stop = nullptr;
    QPushButton* btn_analysis = nullptr;
    QLabel* lbl_logo = nullptr;  // none when the logo file is missing or broken
    QPixmap logo_img;

signals:
    // The close request was accepted and the link is shut down.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* create_top_frame();
    QWidget* create_settings_frame();
    QWidget* create_control_frame();
    QWidget* create_analysis_frame();
    QWidget* create_footer_frame();
    QWidget* create_dashboard();

    void show_dashboard();
    void blank_dashboard();
    // The mode changes (or what it tells, the seconds of silence), and is shown.
    void set_mode(Mode mode);
    // The status line, the values', health line's and sky's colour, from the mode.
    void show_link_state();
    void show_ntrip_status();
    // The replay is over, at the end of its file or by its user: a running
    // recording is saved, as at a disconnect.
    void end_replay(bool at_end);
    // Blue while lines arrive, grey when they do not (the texts stay).
    void show_values_live(bool live);
    // The health line as it is, or greyed when it is no longer refreshed.
    void show_health_live(bool live);
    void set_save_dir(const QString& dir);
    // The connect, start and stop buttons as the link and the recorder stand.
    void update_controls();
    Mode mode_ = Mode::idle;
    bool values_live_ = false;  // set by the constructor
    // The receiver's last intact GGA once its link is closed, for the caster.
    std::string last_gga_;
};
