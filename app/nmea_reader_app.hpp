#pragma once
// The application object: the main window's handlers and widgets, wiring
// the receiver's link, the per-line pipeline (decoder, dashboard, recorder),
// the recording and the NTRIP client together.

#include <QObject>
#include <QPixmap>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "dashboard.hpp"
#include "dashboard_mailbox.hpp"
#include "dialogs.hpp"
#include "fix.hpp"
#include "log_player.hpp"
#include "ntrip_client.hpp"
#include "receiver_link.hpp"
#include "recording_session.hpp"
#include "sky_monitor.hpp"

class NtripDialog;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QTimer;
class QWidget;
namespace replay {
class ReplayControls;
}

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
    // The window's close request; false when the user chose to stay.
    bool on_closing();

    QMainWindow* const root;
    Dialogs& dialogs;

    QString base_dir;
    QString save_dir;
    // Where running recordings keep their journals.
    QString journal_dir;

    // The recording: rows, journal, raw capture, saving and recovery.
    RecordingSession recording_session;
    // The receiver's link: open from a successful connect until
    // disconnect_serial, through losses and reopenings.
    std::unique_ptr<ReceiverLink> ser;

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

    // Written and read only on the reader thread while a link is open.
    nmea::FixRecord current_data;
    std::optional<nmea::PrevPos> prev_pos;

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
    // The replay's speed, pause, position and the receiver time reached.
    replay::ReplayControls* replay_controls = nullptr;
    // A log played instead of a port: from "파일 재생" to its end or "재생 중지".
    std::unique_ptr<replay::LogPlayer> player;
    // The receiver's satellites from its GSV and GSA, fed on the reader
    // thread, shown in the "위성" window.
    sky_window::SkyMonitor* sky_monitor = nullptr;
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
    // Reader thread to GUI thread: new dashboard texts wait in the mailbox.
    void dashboard_changed();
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
    QWidget* create_replay_controls();

    // The per-line pipeline, on the reader thread: decoder, dashboard,
    // recorder, sky view.
    void handle_line(std::string_view line, quint64 link_generation);
    void update_dashboard_ui(quint64 link_generation);
    void check_recording();
    void show_dashboard();
    void blank_dashboard();
    // The status line and the values' colour, from the link's state.
    void show_link_state();
    void show_ntrip_status();
    // The status line, the controls and the values' colour as the replay stands.
    void show_replay();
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
    // Tells dashboard updates of an earlier connection, still queued for the
    // GUI thread, from those of the current one. GUI thread only.
    quint64 link_generation_ = 0;
    dashboard::Mailbox dashboard_mailbox_;
    bool values_live_ = false;  // set by the constructor
    // The receiver's last intact GGA once its link is closed, for the caster.
    std::string last_gga_;
    // The port's fix record and previous position while a file plays.
    std::pair<nmea::FixRecord, std::optional<nmea::PrevPos>> port_record_;
};
