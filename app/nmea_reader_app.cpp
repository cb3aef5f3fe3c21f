#include "nmea_reader_app.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>
#include <utility>

#include "analysis_window.hpp"
#include "baud_choice.hpp"
#include "dashboard.hpp"
#include "disk.hpp"
#include "file_replay.hpp"
#include "ntrip_dialog.hpp"
#include "number.hpp"
#include "port_list.hpp"

namespace {

// Recordings go beside the program, unless it is installed where its user
// cannot write (a system package): then to the user's documents.
QString first_save_dir(const QString& base_dir) {
    if (recording::can_create_files_in(base_dir)) return base_dir;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation only names the folder, so it is made here with any missing parents; an
    // existing one is left as it is.
    QDir().mkpath(documents);
    return documents;
}

// A port's state as the window's mode.
NMEAReaderApp::Mode mode_of(source::State state) {
    switch (state) {
        case source::State::searching:
            return NMEAReaderApp::Mode::searching;
        case source::State::silent:
            return NMEAReaderApp::Mode::silent;
        case source::State::lost:
            return NMEAReaderApp::Mode::lost;
        case source::State::reopened:
            return NMEAReaderApp::Mode::reopened;
        case source::State::receiving:
        case source::State::paused:  // a file's, never a port's
        case source::State::ended:
            break;
    }
    return NMEAReaderApp::Mode::receiving;
}

}  // namespace

NMEAReaderApp::NMEAReaderApp(QMainWindow* root_window, Dialogs& dialog_seam, const QString& base,
                             const QString& journals, serial::PortLister port_lister)
    : root(root_window),
      dialogs(dialog_seam),
      base_dir(base.isEmpty() ? QCoreApplication::applicationDirPath() : base),
      save_dir(first_save_dir(base_dir)),
      journal_dir(journals.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                     : journals),
      pipeline(
          root_window, dialog_seam, journal_dir, [this] { return save_dir; },
          [this](const QString& dir) { set_save_dir(dir); }),
      recording_session(pipeline.recording),
      list_ports(port_lister ? std::move(port_lister) : serial::PortLister(serial::available_ports)),
      current_data(pipeline.current_data),
      prev_pos(pipeline.prev_pos),
      sky_monitor(pipeline.sky) {
    root->setWindowTitle("ZELTRA NMEA Reader v1.0");
    root->resize(1000, 620);
    root->installEventFilter(this);

    connect(&pipeline, &ReceiverPipeline::dashboard_changed, this, &NMEAReaderApp::show_dashboard,
            Qt::QueuedConnection);
    // Corrections reach the receiver only while its source is up too (and
    // takes them); the caster is sent the receiver's last intact GGA as
    // received.
    ntrip_client = new ntrip::Client([this](const QByteArray& corrections) { pipeline.write_corrections(corrections); },
                                     [this] { return ser ? ser->last_gga() : last_gga_; }, this);
    connect(ntrip_client, &ntrip::Client::status_changed, this, &NMEAReaderApp::show_ntrip_status);
    file_replay = new FileReplay(pipeline, this);
    replay_controls = file_replay->controls;
    btn_replay = replay_controls->btn_replay;
    connect(btn_replay, &QPushButton::clicked, this, &NMEAReaderApp::toggle_replay);
    connect(file_replay, &FileReplay::progressed, this, [this] {
        if (file_replay->player()) set_mode(file_replay->live() ? Mode::replaying : Mode::replay_paused);
    });
    connect(file_replay, &FileReplay::ended, this, [this] { end_replay(true); });

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(create_top_frame(), 1);
    layout->addWidget(create_settings_frame());
    layout->addWidget(create_control_frame());
    layout->addWidget(create_analysis_frame());
    layout->addWidget(create_footer_frame());
    root->setCentralWidget(central);
    show_link_state();
    update_controls();
}

NMEAReaderApp::~NMEAReaderApp() {
    ntrip_client->stop();
    // The source's thread uses the fix record and the recording; it stops
    // before members go.
    pipeline.detach();
}

// Every button whose state follows the link and the recorder is set here,
// from those two alone.
void NMEAReaderApp::update_controls() {
    const bool connected = ser != nullptr;
    const bool replaying = file_replay->player() != nullptr;
    const bool recording = recording_session.is_recording();
    btn_connect->setText(connected ? "연결 해제" : "연결");
    btn_start->setEnabled((connected || replaying) && !recording);
    // A port and a file are never played at once.
    btn_connect->setEnabled(!replaying);
    btn_replay->setEnabled(!connected);
    btn_replay->setText(replaying ? "재생 중지" : "파일 재생");
    btn_start->setText(recording ? "● 기록 중..." : "기록 시작");
    btn_stop->setEnabled(recording);
}

// The lister is called again at each refresh and nothing is kept here, so a receiver plugged in
// since the last call can appear.
void NMEAReaderApp::refresh_ports() {
    port_list::fill(*port_combo, list_ports());
}

void NMEAReaderApp::toggle_connection() {
    if (ser) {
        // Pressing disconnect while recording saves the rows first, as stop would.
        stop_recording();
        disconnect_serial();
        return;
    }
    const QString port_name = port_combo->currentText();
    const QString baud_text = baud_combo->currentText();
    QString failure;
    std::optional<serial::Baud> baud;  // none when the text is no rate
    if (port_list::is_auto_baud(baud_text)) {
        baud = serial::Baud();  // found by listening
    } else if (const auto rate = nmea::parse_integer(baud_text.toStdString()); !rate) {
        failure = QString("속도가 정수가 아닙니다: '%1'").arg(baud_text);
    } else if (*rate < std::numeric_limits<qint32>::min() || *rate > std::numeric_limits<qint32>::max()) {
        failure = QString("속도가 범위를 벗어났습니다: %1").arg(baud_text.trimmed());
    } else {
        baud = static_cast<qint32>(*rate);
    }
    if (baud) {
        const ReceiverPipeline::Feed feed = pipeline.next_feed();
        const quint64 generation = pipeline.generation();
        std::unique_ptr<ReceiverLink> link = ReceiverLink::open(port_name, *baud, open_port, link_check_ms,
                                                                port_answer_ms, feed.on_line, feed.on_bytes, &failure);
        if (link) {
            ser = link.get();
            pipeline.attach(std::move(link), ReceiverPipeline::Record::own);
            last_gga_.clear();
            connect(ser, &ReceiverLink::state_changed, this, [this] { set_mode(mode_of(ser->state())); });
            connect(ser, &ReceiverLink::health_changed, lbl_health, &QLabel::setText);
            connect(ser, &ReceiverLink::search_failed, this, [this, generation](baud::Failure why) {
                // Told as a failed connect is; the link goes once its signal is done.
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, why] {
                        if (generation != pipeline.generation() || !ser) return;
                        disconnect_serial();
                        dialogs.show_error(root, "오류", "연결 실패: " + port_list::search_failure(why));
                    },
                    Qt::QueuedConnection);
            });
            set_mode(mode_of(ser->state()));
            update_controls();
            return;
        }
    }
    dialogs.show_error(root, "오류", "연결 실패: " + failure);
}

void NMEAReaderApp::disconnect_serial() {
    if (ser) {
        ser->close();
        last_gga_ = ser->last_gga();
        ser = nullptr;
        pipeline.detach();  // dashboard texts still queued from the old link are dropped
    }
    recording_session.recorder.stop();  // rows taken are kept until the next start, not saved
    lbl_health->clear();
    sky_monitor->stop();
    update_controls();
    blank_dashboard();
    set_mode(Mode::idle);
}

void NMEAReaderApp::set_mode(Mode mode) {
    mode_ = mode;
    show_link_state();
}

// The one place that says how the receiver stands: the line under the
// connect button, and whether the values (and the health line, and the
// sky) count as live.
void NMEAReaderApp::show_link_state() {
    QString text;
    switch (mode_) {
        case Mode::idle:
        case Mode::reopened:  // back, but no line yet: the values stay grey
            break;
        case Mode::searching:
            text = port_list::searching_status();
            break;
        case Mode::receiving:
            if (const auto rate = ser ? ser->rate_found() : std::nullopt) text = port_list::found_status(*rate);
            break;
        case Mode::silent:
            text = QString("수신 없음 %1초").arg(ser ? ser->silent_s() : 0);
            break;
        case Mode::lost:
            text = "연결 끊김";
            break;
        case Mode::replaying:
        case Mode::replay_paused:
            text = file_replay->status();
            break;
        case Mode::replay_ended:
            text = "재생 끝";
            break;
    }
    // Red for trouble; the rate being found, or found, in the usual colour.
    const bool trouble = mode_ == Mode::silent || mode_ == Mode::lost;
    lbl_link_status->setStyleSheet(trouble ? "color: #b00000;" : "");
    lbl_link_status->setText(text);
    const bool live = mode_ == Mode::receiving || mode_ == Mode::replaying;
    show_values_live(live || mode_ == Mode::idle);
    show_health_live(mode_ != Mode::replay_ended);
    if (mode_ != Mode::idle) sky_monitor->show_link(live, text.isEmpty() ? QString("수신 대기") : text);
}

void NMEAReaderApp::show_values_live(bool live) {
    // Called at each state change, so the style sheets are set again only when the colour really
    // changes.
    if (live == values_live_) return;
    values_live_ = live;
    for (auto& [key, label] : dash_labels) label->setStyleSheet(live ? "color: blue;" : "color: gray;");
}

void NMEAReaderApp::show_health_live(bool live) {
    lbl_health->setStyleSheet(live ? "color: #444444;" : "color: #a0a0a0;");
}

void NMEAReaderApp::choose_directory() {
    const QString chosen = dialogs.choose_directory(root, save_dir);
    // An empty answer leaves the folder as it was.
    if (!chosen.isEmpty()) set_save_dir(chosen);
}

// Reached from the folder dialog and from the recording session, so both show the new folder in
// the window. The field shows native separators, while save_dir keeps the path as given.
void NMEAReaderApp::set_save_dir(const QString& dir) {
    save_dir = dir;
    lbl_save_path->setReadOnly(false);
    lbl_save_path->clear();
    lbl_save_path->setText(QDir::toNativeSeparators(save_dir));
    lbl_save_path->setReadOnly(true);
}

void NMEAReaderApp::start_recording() {
    const auto interval = nmea::parse_integer(interval_var->text().toStdString());
    if (!interval) {
        dialogs.show_error(root, "오류", "기록 간격은 숫자여야 합니다.");
        return;
    }
    // Only that the text is an integer is checked above; the number goes to the session as it is.
    recording_session.start(*interval, chk_raw->isChecked());
    // The buttons follow is_recording(), so if the session did not start, the start button stays
    // available.
    update_controls();
}

void NMEAReaderApp::stop_recording() {
    recording_session.stop([this] { update_controls(); });
}

bool NMEAReaderApp::save_to_csv(const RecordingSession::AfterSave& then) {
    return recording_session.save(then);
}

void NMEAReaderApp::recover_journals() {
    recording_session.recover_journals();
}

void NMEAReaderApp::open_analysis_window() {
    analysis::open_analysis_window(root, dialogs, save_dir);
}

void NMEAReaderApp::open_ntrip_dialog() {
    if (!ntrip_dialog) {
        ntrip_dialog = new NtripDialog(root);
        connect(ntrip_dialog, &NtripDialog::connect_requested, this, [this](const NtripSettings& settings) {
            if (file_replay->player()) {
                dialogs.show_error(root, "오류",
                                   "파일 재생 중에는 NTRIP을 시작할 수 없습니다. 재생을 먼저 멈추십시오.");
                return;
            }
            ntrip_client->start(settings.caster, settings.gga_interval_s);
        });
        connect(ntrip_dialog, &NtripDialog::disconnect_requested, ntrip_client, &ntrip::Client::stop);
    }
    ntrip_dialog->set_running(ntrip_client->state() != ntrip::Client::State::idle);
    ntrip_dialog->open();
}

void NMEAReaderApp::open_sky_window() {
    sky_monitor->open_window();
}

void NMEAReaderApp::toggle_replay() {
    if (file_replay->player()) {
        end_replay(false);
        return;
    }
    if (ser) return;  // the button is off while a port is open
    // Corrections are for a receiver; a file has none to take them.
    if (ntrip_client->state() != ntrip::Client::State::idle) {
        dialogs.show_error(root, "오류",
                           "NTRIP 연결 중에는 파일을 재생할 수 없습니다. NTRIP 연결을 먼저 해제하십시오.");
        return;
    }
    const QString path =
        dialogs.choose_open_file(root, save_dir, "NMEA Logs (*.nmea *.log *.txt *.ubx);;All Files (*)");
    if (path.isEmpty()) return;
    if (const std::optional<QString> failure = file_replay->play(path)) {
        dialogs.show_error(root, "오류", "재생 실패: " + *failure);
        return;
    }
    connect(file_replay->player(), &replay::LogPlayer::health_changed, lbl_health, &QLabel::setText);
    blank_dashboard();
    lbl_health->clear();
    show_link_state();
    update_controls();
}

void NMEAReaderApp::end_replay(bool at_end) {
    if (!file_replay->player()) return;
    file_replay->stop(!at_end);
    if (at_end) {
        // The last values, health line and sky stay, grey, the slider at
        // the end, and the status says why: all before the save's box.
        set_mode(Mode::replay_ended);
    } else {
        lbl_health->clear();
        sky_monitor->stop();
        blank_dashboard();
        set_mode(Mode::idle);
    }
    update_controls();
    stop_recording();  // saved, as at a disconnect
    recording_session.recorder.stop();
}

void NMEAReaderApp::show_ntrip_status() {
    QString text = ntrip_client->status();
    if (ntrip_client->state() == ntrip::Client::State::receiving) {
        if (!ser || ser->state() == source::State::lost) {
            text += " · 수신기 연결 없음: 전달 안 함";
        } else if (!ser->writable()) {
            text += " · 수신기 포트가 읽기 전용: 보정 정보를 수신기에 쓸 수 없음";
        } else if (const std::uint64_t dropped = ser->bytes_dropped()) {
            text += QString(" · 수신기가 못 받은 %1").arg(QString::fromStdString(ntrip::byte_count(dropped)));
        }
    }
    lbl_ntrip_status->setText(text);
}

bool NMEAReaderApp::on_closing() {
    if (recording_session.is_recording() &&
        !dialogs.ask_ok_cancel(root, "종료", "기록 중입니다. 저장하지 않고 종료하시겠습니까?")) {
        return false;
    }
    disconnect_serial();
    file_replay->stop(true);
    ntrip_client->stop();
    // The user chose to discard the running recording's rows (and its bytes).
    recording_session.discard();
    emit closed();
    return true;
}

bool NMEAReaderApp::eventFilter(QObject* watched, QEvent* event) {
    // The tests run left to right, so on_closing is reached only for the main window's own close
    // event. On a refusal the event is ignored, which keeps the window open, and true stops it
    // from going further.
    if (watched == root && event->type() == QEvent::Close && !on_closing()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void NMEAReaderApp::show_dashboard() {
    const auto texts = pipeline.take_dashboard();
    if (!texts) return;
    for (std::size_t i = 0; i < dashboard::cells.size(); ++i) {
        dash_labels.at(dashboard::cells[i].key)->setText(QString::fromStdString((*texts)[i]));
    }
    if (ser) ser->line_shown();
}

void NMEAReaderApp::blank_dashboard() {
    for (auto& [key, label] : dash_labels) label->setText("-");
}
