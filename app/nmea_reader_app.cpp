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
#include "csv_writer.hpp"
#include "dashboard.hpp"
#include "decoder.hpp"
#include "disk.hpp"
#include "journal.hpp"
#include "ntrip_dialog.hpp"
#include "number.hpp"
#include "steady_clock.hpp"

namespace {

using nmea::steady_ms;

// What a raw capture is named after: the CSV saved, or when none was, the
// time now in `dir`.
QString capture_named_after(const QString& csv_path, const QString& dir) {
    return csv_path.isEmpty() ? QDir(dir).filePath(recording::csv_file_name(recording::Recorder::system_clock()))
                              : csv_path;
}

// A kept capture's path as a box shows it; why it was not kept goes to `failure`.
QString shown_path(const recording::KeptCapture& kept, std::optional<QString>* failure) {
    *failure = kept.failure;
    return kept.path.isEmpty() ? QString() : QDir::toNativeSeparators(kept.path);
}

}  // namespace

NMEAReaderApp::NMEAReaderApp(QMainWindow* root_window, Dialogs& dialog_seam, const QString& base,
                             const QString& journals)
    : root(root_window), dialogs(dialog_seam) {
    root->setWindowTitle("ZELTRA NMEA Reader v1.0");
    root->resize(1000, 620);
    root->installEventFilter(this);

    base_dir = base.isEmpty() ? QCoreApplication::applicationDirPath() : base;
    // Recordings go beside the program, unless it is installed where its
    // user cannot write (a system package): then to the user's documents.
    if (recording::can_create_files_in(base_dir)) {
        save_dir = base_dir;
    } else {
        save_dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QDir().mkpath(save_dir);
    }
    journal_dir =
        journals.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) : journals;

    connect(this, &NMEAReaderApp::dashboard_changed, this, &NMEAReaderApp::show_dashboard, Qt::QueuedConnection);
    connect(this, &NMEAReaderApp::link_lost, this, &NMEAReaderApp::on_link_lost, Qt::QueuedConnection);
    link_timer_ = new QTimer(this);
    connect(link_timer_, &QTimer::timeout, this, &NMEAReaderApp::check_link);
    // Corrections reach the receiver only while the serial link is up too;
    // the caster is sent the receiver's last intact GGA as received.
    ntrip_client = new ntrip::Client(
        [this](const QByteArray& corrections) {
            if (ser) ser->write(corrections);
        },
        [this] {
            const std::lock_guard lock(health_mutex_);
            return health_.last_gga;
        },
        this);
    connect(ntrip_client, &ntrip::Client::status_changed, this, &NMEAReaderApp::show_ntrip_status);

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
    show_values_live(true);
    update_controls();
}

NMEAReaderApp::~NMEAReaderApp() {
    ntrip_client->stop();
    // The reader thread uses the fix record and the recorder (which hands
    // rows to the journal); stop both before members go.
    if (ser) ser->close();
    recorder.stop();
}

// Every button whose state follows the link and the recorder is set here,
// from those two alone.
void NMEAReaderApp::update_controls() {
    const bool connected = ser != nullptr;
    const bool recording = recorder.is_recording();
    btn_connect->setText(connected ? "연결 해제" : "연결");
    btn_start->setEnabled(connected && !recording);
    btn_start->setText(recording ? "● 기록 중..." : "기록 시작");
    btn_stop->setEnabled(recording);
}

void NMEAReaderApp::refresh_ports() {
    const QStringList ports = serial::available_ports();
    const QString typed = port_combo->currentText();
    port_combo->clear();
    if (ports.isEmpty()) {
        port_combo->setEditText(typed);
        return;
    }
    port_combo->addItems(ports);
    port_combo->setCurrentIndex(0);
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
    const auto baud = nmea::parse_integer(baud_text.toStdString());
    QString failure;
    if (!baud) {
        failure = QString("baud rate is not a whole number: '%1'").arg(baud_text);
    } else if (*baud < std::numeric_limits<qint32>::min() || *baud > std::numeric_limits<qint32>::max()) {
        failure = QString("baud rate out of range: %1").arg(baud_text.trimmed());
    } else {
        const quint64 generation = ++link_generation_;
        auto link = std::make_unique<serial::SerialLink>(
            [this, generation](std::string_view line) { handle_line(line, generation); },
            [this, generation] { emit link_lost(generation); },
            [this](std::string_view bytes) {
                if (!capturing_raw_.load(std::memory_order_relaxed)) return;
                const std::lock_guard lock(raw_mutex_);
                if (raw_capture_) raw_capture_->append(bytes);
            });
        last_line_ms_ = steady_ms();
        {
            const std::lock_guard lock(health_mutex_);
            health_ = {};
        }
        health_shown_ = {};
        health_shown_ms_ = steady_ms();
        link->open_port = open_port;
        if (const auto error = link->open(port_name, static_cast<qint32>(*baud))) {
            failure = *error;
        } else {
            ser = std::move(link);
            link_port_ = port_name;
            link_baud_ = static_cast<qint32>(*baud);
            link_lost_ = false;
            link_timer_->start(link_check_ms);
            update_controls();
            return;
        }
    }
    dialogs.show_error(root, "오류", "연결 실패: " + failure);
}

void NMEAReaderApp::disconnect_serial() {
    if (ser) {
        ser->close();
        ser.reset();
    }
    ++link_generation_;  // dashboard texts still queued from the old link are dropped
    recorder.stop();     // rows taken are kept until the next start, not saved
    link_timer_->stop();
    link_lost_ = false;
    lbl_link_status->clear();
    lbl_health->clear();
    update_controls();
    blank_dashboard();
    show_values_live(true);
}

void NMEAReaderApp::check_link() {
    if (!ser) return;
    show_health();
    if (link_lost_) {
        // The same name again, as a re-plugged USB adapter gets it; a
        // running recording simply goes on with the lines that come.
        if (ser->reader_running()) return;  // still letting go of the old port
        last_line_ms_ = steady_ms();
        if (ser->open(link_port_, link_baud_)) return;  // not back yet
        link_lost_ = false;
        lbl_link_status->clear();
        return;
    }
    const std::int64_t silent_s = (steady_ms() - last_line_ms_) / 1000;
    if (silent_s >= 3) {
        show_values_live(false);
        lbl_link_status->setText(QString("수신 없음 %1초").arg(silent_s));
    }
}

void NMEAReaderApp::show_health() {
    const std::int64_t now_ms = steady_ms();
    health::Record now;
    {
        const std::lock_guard lock(health_mutex_);
        health::observe(health_, {}, static_cast<double>(now_ms) / 1000);  // the minute moves on in silence too
        now = health_;
    }
    const double seconds = static_cast<double>(now_ms - health_shown_ms_) / 1000;
    lbl_health->setText(QString::fromStdString(health::describe(health_shown_, now, seconds)));
    health_shown_ = std::move(now);
    health_shown_ms_ = now_ms;
}

void NMEAReaderApp::on_link_lost(quint64 generation) {
    if (generation != link_generation_ || !ser) return;  // an earlier link, or already disconnected
    link_lost_ = true;
    show_values_live(false);
    lbl_link_status->setText("연결 끊김");
}

void NMEAReaderApp::show_values_live(bool live) {
    if (live == values_live_) return;
    values_live_ = live;
    for (auto& [key, label] : dash_labels) label->setStyleSheet(live ? "color: blue;" : "color: gray;");
}

void NMEAReaderApp::choose_directory() {
    const QString chosen = dialogs.choose_directory(root, save_dir);
    if (!chosen.isEmpty()) set_save_dir(chosen);
}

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
    std::unique_ptr<recording::RawCapture> capture;
    if (chk_raw->isChecked()) capture = std::make_unique<recording::RawCapture>(save_dir);
    QString journal_error;
    journal_ = recording::Journal::create(journal_dir, save_dir, recording::Recorder::system_clock(),
                                          capture ? capture->path() : QString(), &journal_error);
    // Without a journal (no application-data folder) the recording runs as
    // it always has, in memory only.
    recording::Recorder::RowSink to_journal;
    if (journal_) to_journal = [journal = journal_.get()](const recording::Row& row) { journal->append(row); };
    recorder.start(*interval, std::move(to_journal));
    if (capture) {
        const std::lock_guard lock(raw_mutex_);
        raw_capture_ = std::move(capture);
        capturing_raw_ = true;
    }
    update_controls();
}

std::unique_ptr<recording::RawCapture> NMEAReaderApp::take_raw_capture() {
    const std::lock_guard lock(raw_mutex_);
    capturing_raw_ = false;
    return std::move(raw_capture_);
}

void NMEAReaderApp::stop_recording() {
    if (!recorder.is_recording()) return;
    recorder.stop();
    auto raw = take_raw_capture();
    update_controls();
    if (journal_) journal_->close();
    std::optional<QString> raw_failure;
    const auto keep_raw = [&](const QString& csv_path) {
        if (!raw) return QString();
        const QString kept = shown_path(raw->finish(capture_named_after(csv_path, save_dir)), &raw_failure);
        raw.reset();
        return kept;
    };
    const bool done = save_to_csv(keep_raw);
    // Saved, or nothing to save: the journal has served. A failed save keeps it.
    if (journal_ && done) journal_->remove();
    journal_.reset();
    keep_raw({});  // not saved: the bytes are kept all the same
    if (raw_failure) dialogs.show_error(root, "오류", "원본 NMEA 저장 실패: " + *raw_failure);
}

bool NMEAReaderApp::save_to_csv(const AfterSave& then) {
    if (recorder.row_count() == 0) {
        dialogs.show_info(root, "알림", "저장할 데이터가 없습니다.");
        return true;
    }
    const auto write = [&](const QString& dir, double now) {
        return recorder.with_rows(
            [&](const recording::RecordList& rows) { return recording::write_csv(rows, dir, now); });
    };
    return save_rows(save_dir, write, then);
}

bool NMEAReaderApp::save_rows(QString dir, const std::function<recording::SavedCsv(const QString&, double)>& write,
                              const AfterSave& then) {
    // A failed save keeps the rows: the user may pick another folder and
    // try again until it works or they give up.
    for (;;) {
        const recording::SavedCsv saved = write(dir, recording::Recorder::system_clock());
        if (!saved.failure) {
            QString text = "파일이 저장되었습니다:\n" + QDir::toNativeSeparators(saved.path);
            if (then) {
                if (const QString also = then(saved.path); !also.isEmpty()) text += "\n" + also;
            }
            dialogs.show_info(root, "저장 완료", text);
            return true;
        }
        dialogs.show_error(root, "오류", "저장 실패: " + *saved.failure);
        if (!dialogs.ask_ok_cancel(root, "저장 실패", "기록한 데이터를 다른 폴더에 저장하시겠습니까?")) return false;
        dir = dialogs.choose_directory(root, save_dir);
        if (dir.isEmpty()) return false;
        set_save_dir(dir);
    }
}

void NMEAReaderApp::recover_journals() {
    for (const QString& path : recording::find_journals(journal_dir)) {
        // A journal another running instance still writes is not ours to offer.
        const auto claim = recording::AbandonedJournal::claim(path);
        if (!claim) continue;
        const auto journal = recording::read_journal(path);
        if (journal) {
            recover_journal(*claim, *journal);
        } else if (QFileInfo(path).size() == 0) {
            claim->remove();  // a journal given up the instant it was made
        }
        // Anything else is not one of ours: left as it is.
    }
}

void NMEAReaderApp::recover_journal(recording::AbandonedJournal& claim, const recording::JournalContents& journal) {
    const QString& raw = journal.raw_capture;
    const qint64 raw_bytes = raw.isEmpty() ? 0 : QFileInfo(raw).size();
    if (journal.rows.empty() && raw_bytes == 0) {  // a recording that kept nothing: nothing to offer
        if (!raw.isEmpty()) QFile::remove(raw);
        claim.remove();
        return;
    }
    std::array<char, 32> started{};
    const std::size_t length =
        recording::format_local_time(journal.start, "%Y-%m-%d %H:%M:%S", started.data(), started.size());
    QString question = QString("저장되지 않은 기록이 있습니다. 복구하시겠습니까?\n\n기록 시작: %1\n행 수: %2")
                           .arg(QString::fromLatin1(started.data(), static_cast<qsizetype>(length)))
                           .arg(journal.rows.size());
    if (raw_bytes > 0) question += QString("\n원본 NMEA: %L1 바이트").arg(raw_bytes);
    if (!dialogs.ask_ok_cancel(root, "기록 복구", question)) return;  // asked again at the next start

    std::optional<QString> raw_failure;
    const auto keep_raw = [&](const QString& csv_path) {
        if (raw_bytes == 0) return QString();
        return shown_path(recording::keep_capture(raw, capture_named_after(csv_path, journal.save_dir)),
                          &raw_failure);
    };
    bool saved = true;
    if (journal.rows.empty()) {
        const QString kept = keep_raw({});
        if (!kept.isEmpty()) dialogs.show_info(root, "저장 완료", "파일이 저장되었습니다:\n" + kept);
        saved = !raw_failure;
    } else {
        saved = save_rows(
            journal.save_dir, [&](const QString& dir, double now) { return recording::write_csv(journal.rows, dir, now); },
            keep_raw);
    }
    if (raw_failure) dialogs.show_error(root, "오류", "원본 NMEA 저장 실패: " + *raw_failure);
    if (saved) claim.remove();
}

void NMEAReaderApp::open_analysis_window() {
    analysis::open_analysis_window(root, dialogs, save_dir);
}

void NMEAReaderApp::open_ntrip_dialog() {
    if (!ntrip_dialog) {
        ntrip_dialog = new NtripDialog(root);
        connect(ntrip_dialog, &NtripDialog::connect_requested, this, [this](const NtripSettings& settings) {
            ntrip_client->start(settings.caster, settings.gga_interval_s);
        });
        connect(ntrip_dialog, &NtripDialog::disconnect_requested, ntrip_client, &ntrip::Client::stop);
    }
    ntrip_dialog->set_running(ntrip_client->state() != ntrip::Client::State::idle);
    ntrip_dialog->open();
}

void NMEAReaderApp::show_ntrip_status() {
    QString text = ntrip_client->status();
    if (ntrip_client->state() == ntrip::Client::State::receiving) {
        if (!ser || link_lost_) {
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
    if (recorder.is_recording() &&
        !dialogs.ask_ok_cancel(root, "종료", "기록 중입니다. 저장하지 않고 종료하시겠습니까?")) {
        return false;
    }
    disconnect_serial();
    ntrip_client->stop();
    // The user chose to discard the running recording's rows (and its bytes).
    if (journal_) journal_->remove();
    journal_.reset();
    take_raw_capture().reset();
    emit closed();
    return true;
}

bool NMEAReaderApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == root && event->type() == QEvent::Close && !on_closing()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void NMEAReaderApp::handle_line(std::string_view line, quint64 link_generation) {
    const std::int64_t now_ms = steady_ms();
    last_line_ms_.store(now_ms, std::memory_order_relaxed);
    {
        const std::lock_guard lock(health_mutex_);
        health::observe(health_, line, static_cast<double>(now_ms) / 1000);
    }
    nmea::parse_nmea(line, current_data, prev_pos);
    update_dashboard_ui(link_generation);
    check_recording();
}

void NMEAReaderApp::update_dashboard_ui(quint64 link_generation) {
    if (dashboard_mailbox_.post(dashboard::format(current_data), link_generation)) emit dashboard_changed();
}

void NMEAReaderApp::check_recording() {
    recorder.check_recording(current_data);
}

void NMEAReaderApp::show_dashboard() {
    const auto texts = dashboard_mailbox_.take(link_generation_);
    if (!texts || !ser) return;
    for (std::size_t i = 0; i < dashboard::cells.size(); ++i) {
        dash_labels.at(dashboard::cells[i].key)->setText(QString::fromStdString((*texts)[i]));
    }
    if (!link_lost_) {
        show_values_live(true);
        lbl_link_status->clear();
    }
}

void NMEAReaderApp::blank_dashboard() {
    for (auto& [key, label] : dash_labels) label->setText("-");
}
