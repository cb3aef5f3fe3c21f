#include "window_driver.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "elided_label.hpp"
#include "replay_controls.hpp"

bool WindowDriver::connect_to(const QString& port, const QString& baud) {
    app_.port_combo->setEditText(port);
    app_.baud_combo->setEditText(baud);
    app_.btn_connect->click();
    return connected();
}

void WindowDriver::press_connect() {
    app_.btn_connect->click();
}

QString WindowDriver::link_status() const {
    return app_.lbl_link_status->text();
}

bool WindowDriver::start_recording(const QString& interval, bool keep_raw) {
    app_.interval_var->setText(interval);
    app_.chk_raw->setChecked(keep_raw);
    app_.btn_start->click();
    return recording();
}

void WindowDriver::stop_recording() {
    app_.btn_stop->click();
}

bool WindowDriver::wait_for_rows(std::size_t count, int ms) const {
    return QTest::qWaitFor([&] { return rows() == count; }, ms);
}

QString WindowDriver::shown(std::string_view key) const {
    return app_.dash_labels.at(key)->text();
}

bool WindowDriver::wait_for_shown(std::string_view key, const QString& text, int ms) const {
    return QTest::qWaitFor([&] { return shown(key) == text; }, ms);
}

bool WindowDriver::all_blank() const {
    for (const auto& [key, label] : app_.dash_labels) {
        if (label->text() != "-") return false;
    }
    return true;
}

bool WindowDriver::values_grey() const {
    for (const auto& [key, label] : app_.dash_labels) {
        if (!label->styleSheet().contains("gray")) return false;
    }
    return true;
}

bool WindowDriver::start_replay(const QString& speed, bool paused) {
    if (!choose_speed(speed)) return false;
    set_paused(paused);
    press_replay();
    return replaying();
}

void WindowDriver::press_replay() {
    app_.btn_replay->click();
}

bool WindowDriver::choose_speed(const QString& speed) {
    const int index = app_.replay_controls->speed_combo->findText(speed);
    if (index < 0) return false;
    app_.replay_controls->speed_combo->setCurrentIndex(index);
    return true;
}

void WindowDriver::set_paused(bool paused) {
    if (app_.replay_controls->btn_pause->isChecked() != paused) app_.replay_controls->btn_pause->click();
}

void WindowDriver::seek_to(double fraction) {
    QSlider* slider = app_.replay_controls->slider_position;
    slider->setValue(static_cast<int>(fraction * (slider->maximum() - slider->minimum())) + slider->minimum());
}

QString WindowDriver::replay_position() const {
    return app_.replay_controls->lbl_position->text();
}

bool WindowDriver::can_connect() const {
    return app_.btn_connect->isEnabled();
}

bool WindowDriver::can_replay() const {
    return app_.btn_replay->isEnabled();
}
