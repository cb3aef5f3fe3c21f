#include "replay_controls.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>

#include "elided_label.hpp"

namespace replay {

QString clock_text(std::optional<double> time_s) {
    if (!time_s) return "-";
    // Tenths, as a 10 Hz receiver steps; a whole second without them.
    const auto tenths = static_cast<long long>(std::llround(*time_s * 10));
    const long long seconds = tenths / 10;
    QString text = QString("%1:%2:%3")
                       .arg(seconds / 3600 % 24, 2, 10, QChar('0'))
                       .arg(seconds / 60 % 60, 2, 10, QChar('0'))
                       .arg(seconds % 60, 2, 10, QChar('0'));
    if (tenths % 10 != 0) text += QString(".%1").arg(tenths % 10);
    return text + " UTC";
}

QString status_text(const Progress& progress, double speed) {
    if (progress.ended) return "재생 끝";
    if (progress.paused) return "재생 일시 정지";
    for (const SpeedChoice& choice : speed_choices) {
        if (choice.speed == speed) {
            return QString("파일 재생 중 (%1)")
                .arg(QString::fromUtf8(choice.label.data(), static_cast<qsizetype>(choice.label.size())));
        }
    }
    return "파일 재생 중";
}

ReplayControls::ReplayControls(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(5);
    btn_replay = new QPushButton("파일 재생");
    btn_replay->setToolTip("NMEA 로그 파일을 포트 대신 재생합니다 (수신기 시각 기준 속도).");
    speed_combo = new QComboBox;
    for (const SpeedChoice& choice : speed_choices) {
        speed_combo->addItem(QString::fromUtf8(choice.label.data(), static_cast<qsizetype>(choice.label.size())),
                             choice.speed);
    }
    speed_combo->setToolTip("재생 속도: 기록된 수신기 시각의 몇 배로 재생할지");
    btn_pause = new QPushButton("일시 정지");
    btn_pause->setCheckable(true);
    btn_pause->setToolTip("눌러 두고 재생하면 첫 줄 앞에서 기다립니다.");
    slider_position = new QSlider(Qt::Horizontal);
    slider_position->setRange(0, slider_steps);
    slider_position->setPageStep(slider_steps / 10);
    // Dragging jumps when let go, not at every step on the way.
    slider_position->setTracking(false);
    slider_position->setToolTip("파일 위치");
    // Sized for the time; a long file name is cut, and whole in its tool tip.
    lbl_position = new ElidedLabel({}, "00:00:00.0 UTC");
    QFont small = lbl_position->font();
    small.setPointSize(9);
    lbl_position->setFont(small);
    grid->addWidget(btn_replay, 0, 0, 1, 2);
    grid->addWidget(speed_combo, 1, 0);
    grid->addWidget(btn_pause, 1, 1);
    grid->addWidget(slider_position, 2, 0, 1, 2);
    grid->addWidget(lbl_position, 3, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    connect(speed_combo, &QComboBox::currentIndexChanged, this, [this] { emit speed_chosen(speed()); });
    connect(btn_pause, &QPushButton::toggled, this, [this](bool checked) {
        btn_pause->setText(checked ? "계속" : "일시 정지");
        emit pause_toggled(checked);
    });
    connect(slider_position, &QSlider::valueChanged, this,
            [this](int value) { emit seek_requested(static_cast<double>(value) / slider_steps); });
    show_idle();
}

double ReplayControls::speed() const {
    return speed_combo->currentData().toDouble();
}

bool ReplayControls::paused() const {
    return btn_pause->isChecked();
}

void ReplayControls::show_idle() {
    const QSignalBlocker quiet(slider_position);
    slider_position->setValue(0);
    slider_position->setEnabled(false);
}

void ReplayControls::show_progress(const QString& file_name, const Progress& progress) {
    slider_position->setEnabled(!progress.ended);
    // Not while its user holds it.
    if (!slider_position->isSliderDown() && progress.size > 0) {
        const QSignalBlocker quiet(slider_position);
        slider_position->setValue(static_cast<int>(static_cast<double>(progress.position) * slider_steps /
                                                   static_cast<double>(progress.size)));
    }
    // The time first: a long file name is what gets cut.
    lbl_position->setText(clock_text(progress.time_s) + " · " + file_name);
}

}  // namespace replay
