// "파일 재생": a raw NMEA log played through the window's pipeline in place
// of a port. The player (replay/) reads, paces and hands on the lines on its
// own thread; here it is wired to the handler the serial link calls, to the
// recording's raw capture, the health line and the 위성 window, and the
// window says how it stands.
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

#include "nmea_reader_app.hpp"
#include "replay_controls.hpp"

QWidget* NMEAReaderApp::create_replay_controls() {
    replay_controls = new replay::ReplayControls;
    btn_replay = replay_controls->btn_replay;
    connect(btn_replay, &QPushButton::clicked, this, &NMEAReaderApp::toggle_replay);
    connect(replay_controls, &replay::ReplayControls::speed_chosen, this, [this](double speed) {
        if (player) player->set_speed(speed);
        show_replay();
    });
    connect(replay_controls, &replay::ReplayControls::pause_toggled, this, [this](bool paused) {
        if (player) player->set_paused(paused);
        show_replay();
    });
    connect(replay_controls, &replay::ReplayControls::seek_requested, this, [this](double fraction) {
        if (player) player->seek(fraction);
    });
    return replay_controls;
}

void NMEAReaderApp::toggle_replay() {
    if (player) {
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
    const ReceiverPipeline::Feed feed = pipeline.next_feed();
    QString failure;
    std::unique_ptr<replay::LogPlayer> opened = replay::LogPlayer::open(path, feed.on_line, feed.on_bytes, &failure);
    if (!opened) {
        dialogs.show_error(root, "오류", "재생 실패: " + failure);
        return;
    }
    player = opened.get();
    // A file played is another receiver: it starts from a clean record, the
    // port's own (never reset) set aside until the replay ends.
    pipeline.attach(std::move(opened), ReceiverPipeline::Record::fresh);
    connect(player, &replay::LogPlayer::progressed, this, &NMEAReaderApp::show_replay);
    // Queued: the player is let go of outside its own signal.
    connect(
        player, &replay::LogPlayer::ended, this,
        [this, which = player] {
            if (player == which) end_replay(true);
        },
        Qt::QueuedConnection);
    connect(player, &replay::LogPlayer::health_changed, lbl_health, &QLabel::setText);
    blank_dashboard();
    lbl_health->clear();
    show_health_live(true);
    player->start(replay_controls->speed(), replay_controls->paused());
    show_replay();
    update_controls();
}

void NMEAReaderApp::show_replay() {
    if (!player) return;
    const replay::Progress progress = player->progress();
    const QString status = replay::status_text(progress, replay_controls->speed());
    lbl_link_status->setText(status);
    replay_controls->show_progress(player->file_name(), progress);
    const bool live = !progress.paused && !progress.ended;
    show_values_live(live);
    sky_monitor->show_link(live, status);
}

void NMEAReaderApp::end_replay(bool at_end) {
    if (!player) return;
    player->stop();  // no line comes after this
    show_replay();   // where it ended, before any box the save shows
    player = nullptr;
    pipeline.detach();  // dashboard texts still queued are dropped; the port's record is back
    if (at_end) {
        // The last values, health line and sky stay, grey, the slider at
        // the end, and the status says why.
        lbl_link_status->setText("재생 끝");
        show_values_live(false);
        show_health_live(false);
        sky_monitor->show_link(false, "재생 끝");
    } else {
        replay_controls->show_idle();
        lbl_health->clear();
        sky_monitor->stop();
        blank_dashboard();
        show_link_state();
    }
    update_controls();
    stop_recording();  // saved, as at a disconnect
    recording_session.recorder.stop();
}
