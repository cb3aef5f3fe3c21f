#pragma once
// The small panel that steers a replay: the button that starts and stops it, the speed, pause and resume, the
// position in the file (a slider to jump with), and which file at which
// receiver time. It only shows and asks; the player does the playing.

#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <string_view>

#include "playback.hpp"

class ElidedLabel;
class QComboBox;
class QPushButton;
class QSlider;

namespace replay {

struct SpeedChoice {
    std::string_view label;
    double speed;  // seconds of the log per second; 0 as fast as possible
};
inline constexpr std::array<SpeedChoice, 5> speed_choices = {{
    {"1×", 1},
    {"2×", 2},
    {"5×", 5},
    {"10×", 10},
    {"최대", 0},
}};

// "15:11:10.5 UTC" for a receiver's time of day in seconds; "-" for none.
QString clock_text(std::optional<double> time_s);
// What the status line says of a replay: "파일 재생 중 (10×)", "재생 일시 정지", "재생 끝".
QString status_text(const Progress& progress, double speed);

class ReplayControls : public QWidget {
    Q_OBJECT
public:
    explicit ReplayControls(QWidget* parent = nullptr);

    double speed() const;
    bool paused() const;

    // Between replays: the slider at rest; the speed and the pause stay
    // choosable (a replay started paused waits at its first line).
    void show_idle();
    // A replay of `file_name` as far as `progress`.
    void show_progress(const QString& file_name, const Progress& progress);

    QPushButton* btn_replay = nullptr;  // "파일 재생", "재생 중지" while a file plays
    QComboBox* speed_combo = nullptr;
    QPushButton* btn_pause = nullptr;     // checked: paused ("계속" resumes)
    QSlider* slider_position = nullptr;   // 0 to slider_steps over the file
    ElidedLabel* lbl_position = nullptr;  // the receiver time reached and the file
    static constexpr int slider_steps = 1000;

signals:
    void speed_chosen(double speed);
    void pause_toggled(bool paused);
    // A share of the file, 0 to 1.
    void seek_requested(double fraction);
};

}  // namespace replay
