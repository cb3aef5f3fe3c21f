#include "nmea_reader_app.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>
#include <utility>

#include "analysis/analysis_window.hpp"
#include "dashboard.hpp"
#include "elided_label.hpp"
#include "nmea/decoder.hpp"
#include "nmea/number.hpp"
#include "recording/csv_writer.hpp"

namespace {

QFont arial(int points, bool bold) {
    QFont font("Arial", points);
    font.setBold(bold);
    return font;
}

// Widths are given in characters, as the average digit width of the widget's font.
int chars_wide(const QWidget* widget, int chars) {
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars;
}

QLineEdit* entry(int chars, const QString& text) {
    auto* e = new QLineEdit(text);
    e->setFixedWidth(chars_wide(e, chars) + 12);  // plus the frame and text margins
    return e;
}

// A panel with its outer gaps.
QWidget* padded(QWidget* panel, int gap_x, int gap_y) {
    auto* wrapper = new QWidget;
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(gap_x, gap_y, gap_x, gap_y);
    layout->addWidget(panel);
    return wrapper;
}

QComboBox* combo(int chars, bool editable) {
    auto* c = new QComboBox;
    c->setEditable(editable);
    c->setMinimumContentsLength(chars);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

}  // namespace

NMEAReaderApp::NMEAReaderApp(QMainWindow* root_window, Dialogs& dialog_seam, const QString& base)
    : root(root_window), dialogs(dialog_seam) {
    root->setWindowTitle("ZELTRA NMEA Reader v1.0");
    root->resize(1000, 620);
    root->installEventFilter(this);

    base_dir = base.isEmpty() ? QCoreApplication::applicationDirPath() : base;
    save_dir = base_dir;

    connect(this, &NMEAReaderApp::dashboard_changed, this, &NMEAReaderApp::show_dashboard, Qt::QueuedConnection);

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
}

NMEAReaderApp::~NMEAReaderApp() {
    // The reader thread uses the fix record; stop it before members go.
    if (ser) ser->close();
}

QWidget* NMEAReaderApp::create_top_frame() {
    auto* frame = new QWidget;
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(10);

    auto* group = new QGroupBox("통신 연결");
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setSpacing(5);
    port_combo = combo(10, true);
    btn_refresh = new QPushButton("R");
    btn_refresh->setFixedWidth(chars_wide(btn_refresh, 3) + 12);
    baud_combo = combo(10, true);
    baud_combo->addItems({"9600", "115200"});
    baud_combo->setCurrentIndex(1);
    btn_connect = new QPushButton("연결");
    grid->addWidget(new QLabel("포트:"), 0, 0);
    grid->addWidget(port_combo, 0, 1);
    grid->addWidget(btn_refresh, 0, 2);
    grid->addWidget(new QLabel("속도:"), 1, 0);
    grid->addWidget(baud_combo, 1, 1);
    grid->addWidget(btn_connect, 2, 0, 1, 3);
    grid->setRowStretch(3, 1);
    connect(btn_refresh, &QPushButton::clicked, this, &NMEAReaderApp::refresh_ports);
    connect(btn_connect, &QPushButton::clicked, this, &NMEAReaderApp::toggle_connection);
    row->addWidget(group);
    refresh_ports();

    auto* live = new QGroupBox("실시간 정밀 데이터");
    auto* live_layout = new QVBoxLayout(live);
    live_layout->setContentsMargins(0, 0, 0, 0);
    live_layout->addWidget(create_dashboard());
    row->addWidget(live, 1);
    return frame;
}

QWidget* NMEAReaderApp::create_dashboard() {
    auto* grid_widget = new QWidget;
    auto* grid = new QGridLayout(grid_widget);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(6);
    for (std::size_t i = 0; i < dashboard::cells.size(); ++i) {
        const auto& cell = dashboard::cells[i];
        auto* frame = new QFrame;
        frame->setFrameShape(QFrame::Box);  // Box + Sunken with a 1 px line: a 2 px groove
        frame->setFrameShadow(QFrame::Sunken);
        frame->setLineWidth(1);
        auto* stack = new QVBoxLayout(frame);
        stack->setContentsMargins(2, 1, 2, 1);

        auto* title = new QLabel(QString::fromUtf8(cell.title.data(), static_cast<qsizetype>(cell.title.size())));
        title->setFont(arial(10, true));
        title->setStyleSheet("color: gray;");
        title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        stack->addWidget(title);

        // Sized for the widest ordinary value, a latitude; anything wider is cut.
        auto* value = new ElidedLabel("-", "-000.0000000");
        value->setFont(arial(18, true));
        value->setStyleSheet("color: blue;");
        value->setAlignment(Qt::AlignCenter);
        stack->addWidget(value, 1);
        dash_labels[cell.key] = value;

        if (!cell.unit.empty()) {
            auto* unit = new QLabel(QString::fromUtf8(cell.unit.data(), static_cast<qsizetype>(cell.unit.size())));
            unit->setFont(arial(9, false));
            unit->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
            stack->addWidget(unit);
        }
        grid->addWidget(frame, static_cast<int>(i / 4), static_cast<int>(i % 4));
    }
    for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);
    for (int r = 0; r < 2; ++r) grid->setRowStretch(r, 1);
    return grid_widget;
}

QWidget* NMEAReaderApp::create_settings_frame() {
    auto* group = new QGroupBox("기록 설정");
    auto* outer = new QVBoxLayout(group);
    outer->setContentsMargins(5, 2, 5, 2);
    outer->setSpacing(2);

    auto* path_line = new QHBoxLayout;
    path_line->setContentsMargins(5, 2, 5, 2);
    path_line->setSpacing(5);
    lbl_save_path = entry(60, QDir::toNativeSeparators(save_dir));
    lbl_save_path->setReadOnly(true);
    auto* btn_folder = new QPushButton("폴더 변경");
    connect(btn_folder, &QPushButton::clicked, this, &NMEAReaderApp::choose_directory);
    path_line->addWidget(new QLabel("저장 경로:"));
    path_line->addWidget(lbl_save_path);
    path_line->addWidget(btn_folder);
    path_line->addStretch(1);
    outer->addLayout(path_line);

    auto* options = new QHBoxLayout;
    options->setContentsMargins(5, 2, 5, 2);
    options->setSpacing(10);
    options->addWidget(new QLabel("기록 간격(초):"));
    interval_var = entry(5, "1");
    options->addWidget(interval_var);
    for (std::size_t i = 0; i < recording::choices.size(); ++i) {
        const auto name = recording::choices[i].name;
        chk_vars[i] = new QCheckBox(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        chk_vars[i]->setChecked(true);
        // The reader thread reads the choices for every row: mirror them.
        connect(chk_vars[i], &QCheckBox::toggled, this, [this] {
            recording::ChoiceMask ticked = 0;
            for (std::size_t k = 0; k < chk_vars.size(); ++k) {
                if (chk_vars[k]->isChecked()) ticked |= static_cast<recording::ChoiceMask>(1u << k);
            }
            recorder.set_choices(ticked);
        });
        options->addWidget(chk_vars[i]);
    }
    options->addStretch(1);
    outer->addLayout(options);
    return padded(group, 10, 2);
}

QWidget* NMEAReaderApp::create_control_frame() {
    auto* frame = new QWidget;
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(10);
    btn_start = new QPushButton("기록 시작");
    btn_stop = new QPushButton("기록 중지");
    connect(btn_start, &QPushButton::clicked, this, &NMEAReaderApp::start_recording);
    connect(btn_stop, &QPushButton::clicked, this, &NMEAReaderApp::stop_recording);
    for (auto* button : {btn_start, btn_stop}) {
        button->setMinimumHeight(button->sizeHint().height() + 10);  // inner vertical margin 5
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setEnabled(false);
        row->addWidget(button, 1);
    }
    return frame;
}

QWidget* NMEAReaderApp::create_analysis_frame() {
    auto* group = new QGroupBox("데이터 분석");
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(10, 5, 10, 5);
    btn_analysis = new QPushButton("저장된 파일 열기 및 그래프 분석");
    connect(btn_analysis, &QPushButton::clicked, this, &NMEAReaderApp::open_analysis_window);
    layout->addWidget(btn_analysis);
    return padded(group, 10, 2);
}

QWidget* NMEAReaderApp::create_footer_frame() {
    auto* frame = new QWidget;
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addStretch(1);

    auto* credit = new QLabel("개발자 : www.example.com");
    credit->setFont(arial(12, true));
    credit->setStyleSheet("color: #333333;");
    row->addWidget(credit);

    // A missing or unreadable logo simply leaves the footer without one.
    if (logo_img.load(QDir(base_dir).filePath("zeltra.png"))) {
        lbl_logo = new QLabel;
        lbl_logo->setPixmap(logo_img);
        row->addWidget(lbl_logo);
    }
    return frame;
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
            [this, generation](std::string_view line) { handle_line(line, generation); });
        if (const auto error = link->open(port_name, static_cast<qint32>(*baud))) {
            failure = *error;
        } else {
            ser = std::move(link);
            btn_connect->setText("연결 해제");
            btn_start->setEnabled(true);
            btn_stop->setEnabled(false);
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
    btn_connect->setText("연결");
    btn_start->setEnabled(false);
    btn_start->setText("기록 시작");
    btn_stop->setEnabled(false);
    recorder.stop();  // rows taken are kept until the next start, not saved
    blank_dashboard();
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
    recorder.start(*interval);
    btn_start->setEnabled(false);
    btn_stop->setEnabled(true);
    btn_start->setText("● 기록 중...");
}

void NMEAReaderApp::stop_recording() {
    if (!recorder.is_recording()) return;
    recorder.stop();
    btn_start->setEnabled(true);
    btn_start->setText("기록 시작");
    btn_stop->setEnabled(false);
    save_to_csv();
}

void NMEAReaderApp::save_to_csv() {
    if (recorder.row_count() == 0) {
        dialogs.show_info(root, "알림", "저장할 데이터가 없습니다.");
        return;
    }
    // A failed save keeps the rows: the user may pick another folder and
    // try again until it works or they give up.
    QString dir = save_dir;
    while (!write_rows_to(dir)) {
        if (!dialogs.ask_ok_cancel(root, "저장 실패", "기록한 데이터를 다른 폴더에 저장하시겠습니까?")) return;
        dir = dialogs.choose_directory(root, save_dir);
        if (dir.isEmpty()) return;
        set_save_dir(dir);
    }
}

bool NMEAReaderApp::write_rows_to(const QString& dir) {
    const double now = recording::Recorder::system_clock();
    const recording::SavedCsv saved =
        recorder.with_rows([&](const recording::RecordList& rows) { return recording::write_csv(rows, dir, now); });
    if (saved.failure) {
        dialogs.show_error(root, "오류", "저장 실패: " + *saved.failure);
        return false;
    }
    dialogs.show_info(root, "저장 완료", "파일이 저장되었습니다:\n" + QDir::toNativeSeparators(saved.path));
    return true;
}

void NMEAReaderApp::open_analysis_window() { analysis::open_analysis_window(root, dialogs, save_dir); }

bool NMEAReaderApp::on_closing() {
    if (recorder.is_recording() &&
        !dialogs.ask_ok_cancel(root, "종료", "기록 중입니다. 저장하지 않고 종료하시겠습니까?")) {
        return false;
    }
    disconnect_serial();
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
    nmea::parse_nmea(line, current_data, prev_pos);
    update_dashboard_ui(link_generation);
    check_recording();
}

void NMEAReaderApp::update_dashboard_ui(quint64 link_generation) {
    dashboard::Texts texts = dashboard::format(current_data);
    {
        const std::lock_guard lock(dashboard_mailbox_.mutex);
        dashboard_mailbox_.texts = std::move(texts);
        dashboard_mailbox_.link_generation = link_generation;
        if (std::exchange(dashboard_mailbox_.wake_pending, true)) return;
    }
    emit dashboard_changed();
}

void NMEAReaderApp::check_recording() {
    recorder.check_recording(current_data);
}

void NMEAReaderApp::show_dashboard() {
    dashboard::Texts texts;
    {
        const std::lock_guard lock(dashboard_mailbox_.mutex);
        dashboard_mailbox_.wake_pending = false;
        if (dashboard_mailbox_.link_generation != link_generation_ || !ser) return;
        texts = dashboard_mailbox_.texts;
    }
    for (std::size_t i = 0; i < dashboard::cells.size(); ++i) {
        dash_labels.at(dashboard::cells[i].key)->setText(QString::fromStdString(texts[i]));
    }
}

void NMEAReaderApp::blank_dashboard() {
    for (auto& [key, label] : dash_labels) label->setText("-");
}
