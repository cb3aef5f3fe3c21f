// Building the main window's five panels: connection and dashboard,
// recording settings, recording control, analysis, footer. The handlers
// they connect to are in nmea_reader_app.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "baud_choice.hpp"
#include "dashboard.hpp"
#include "elided_label.hpp"
#include "nmea_reader_app.hpp"
#include "port_list.hpp"
#include "replay_controls.hpp"
#include "titled_group.hpp"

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

// An entry `chars` wide where the line has room; under a large default font
// it gives way, down to a third of that, before it pushes the window wider.
class YieldingEntry : public QLineEdit {
public:
    YieldingEntry(int chars, const QString& text) : QLineEdit(text), width_(chars_wide(this, chars) + 12) {
        setMinimumWidth(width_ / 3);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {width_, QLineEdit::sizeHint().height()}; }

private:
    int width_;
};

// A gap between items of a full line: `width` where there is room, less
// (down to none) where a large default font needs the room for the items.
void add_gap(QHBoxLayout* line, int width) {
    line->addSpacerItem(new QSpacerItem(width, 0, QSizePolicy::Maximum, QSizePolicy::Minimum));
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

QWidget* NMEAReaderApp::create_top_frame() {
    auto* frame = new QWidget;
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(10);

    auto* group = new TitledGroupBox("통신 연결");
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setSpacing(5);
    port_combo = combo(10, true);
    port_list::install(*port_combo);
    btn_refresh = new QPushButton("R");
    btn_refresh->setFixedWidth(chars_wide(btn_refresh, 3) + 12);
    baud_combo = combo(10, true);
    baud_combo->addItems({"9600", "115200", port_list::auto_baud});
    baud_combo->setCurrentIndex(1);
    btn_connect = new QPushButton("연결");
    grid->addWidget(new QLabel("포트:"), 0, 0);
    grid->addWidget(port_combo, 0, 1);
    grid->addWidget(btn_refresh, 0, 2);
    grid->addWidget(new QLabel("속도:"), 1, 0);
    grid->addWidget(baud_combo, 1, 1);
    grid->addWidget(btn_connect, 2, 0, 1, 3);
    lbl_link_status = new QLabel;
    lbl_link_status->setFont(arial(9, false));
    lbl_link_status->setStyleSheet("color: #b00000;");
    lbl_link_status->setAlignment(Qt::AlignCenter);
    // Its one line is kept free when empty, so that what is below stays put.
    // Measured on a text of its own: Hangul may come from a taller fallback font.
    lbl_link_status->setText("연결 끊김");
    lbl_link_status->setMinimumHeight(lbl_link_status->sizeHint().height());
    lbl_link_status->clear();
    grid->addWidget(lbl_link_status, 3, 0, 1, 3);
    btn_ntrip = new QPushButton("NTRIP");
    // A few lines under the button: wrapped, and never wider than the panel.
    lbl_ntrip_status = new QLabel;
    lbl_ntrip_status->setFont(arial(9, false));
    lbl_ntrip_status->setWordWrap(true);
    lbl_ntrip_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    lbl_ntrip_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btn_sky = new QPushButton("위성");
    // The two windows beside the link, side by side and of one size.
    auto* windows = new QHBoxLayout;
    windows->setSpacing(5);
    windows->addWidget(btn_ntrip, 1);
    windows->addWidget(btn_sky, 1);
    grid->addLayout(windows, 4, 0, 1, 3);
    grid->addWidget(lbl_ntrip_status, 5, 0, 1, 3);
    // The room to spare goes below the status, which grows into it: nothing
    // above it moves as its lines come and go, nor as the link's line does.
    grid->setRowStretch(6, 1);
    grid->addWidget(replay_controls, 7, 0, 1, 3);
    connect(btn_refresh, &QPushButton::clicked, this, &NMEAReaderApp::refresh_ports);
    connect(btn_connect, &QPushButton::clicked, this, &NMEAReaderApp::toggle_connection);
    connect(btn_ntrip, &QPushButton::clicked, this, &NMEAReaderApp::open_ntrip_dialog);
    connect(btn_sky, &QPushButton::clicked, this, &NMEAReaderApp::open_sky_window);
    row->addWidget(group);
    refresh_ports();

    auto* live = new TitledGroupBox("실시간 정밀 데이터");
    auto* live_layout = new QVBoxLayout(live);
    live_layout->setContentsMargins(0, 0, 0, 0);
    live_layout->addWidget(create_dashboard());
    lbl_health = new ElidedLabel({}, {});
    lbl_health->setFont(arial(9, false));
    lbl_health->setContentsMargins(6, 0, 6, 3);
    live_layout->addWidget(lbl_health);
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
        value->setFont(arial(18, true));  // blue while live: show_values_live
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
    auto* group = new TitledGroupBox("기록 설정");
    auto* outer = new QVBoxLayout(group);
    outer->setContentsMargins(5, 2, 5, 2);
    outer->setSpacing(2);

    auto* path_line = new QHBoxLayout;
    path_line->setContentsMargins(5, 2, 5, 2);
    path_line->setSpacing(5);
    lbl_save_path = new YieldingEntry(60, QDir::toNativeSeparators(save_dir));
    lbl_save_path->setReadOnly(true);
    auto* btn_folder = new QPushButton("폴더 변경");
    connect(btn_folder, &QPushButton::clicked, this, &NMEAReaderApp::choose_directory);
    path_line->addWidget(new QLabel("저장 경로:"));
    path_line->addWidget(lbl_save_path);
    path_line->addWidget(btn_folder);
    path_line->addStretch(1);
    // On the path's line, which has room to spare: the choices' line is full.
    chk_raw = new QCheckBox("원본 NMEA 저장");
    chk_raw->setToolTip("기록하는 동안 받은 바이트를 CSV 옆에 같은 이름의 .nmea 파일로 그대로 저장합니다.");
    path_line->addWidget(chk_raw);
    outer->addLayout(path_line);

    auto* options = new QHBoxLayout;
    options->setContentsMargins(5, 2, 5, 2);
    options->setSpacing(0);
    options->addWidget(new QLabel("기록 간격(초):"));
    add_gap(options, 10);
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
            recording_session.recorder.set_choices(ticked);
        });
        add_gap(options, 10);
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
        row->addWidget(button, 1);
    }
    return frame;
}

QWidget* NMEAReaderApp::create_analysis_frame() {
    auto* group = new TitledGroupBox("데이터 분석");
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
