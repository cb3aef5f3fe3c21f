#include "window_driver.hpp"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "elided_label.hpp"
#include "file_replay.hpp"
#include "replay_controls.hpp"

bool WindowDriver::connect_to(const QString& port, const QString& baud) {
    app_.port_combo->setEditText(port);
    app_.baud_combo->setEditText(baud);
    app_.btn_connect->click();
    return connected();
}

std::vector<WindowDriver::ListedPort> WindowDriver::listed_ports() const {
    std::vector<ListedPort> listed;
    for (int i = 0; i < app_.port_combo->count(); ++i) {
        const QModelIndex index = app_.port_combo->model()->index(i, app_.port_combo->modelColumn());
        listed.push_back({app_.port_combo->itemText(i), index.data(Qt::DisplayRole).toString(),
                          index.data(Qt::FontRole).value<QFont>().bold()});
    }
    return listed;
}

void WindowDriver::press_refresh() {
    app_.btn_refresh->click();
}

bool WindowDriver::choose_port(const QString& name) {
    QComboBox& box = *app_.port_combo;
    for (int i = 0; i < box.count(); ++i) {
        if (box.itemText(i) != name) continue;
        box.showPopup();
        QAbstractItemView* list = box.view();
        const QRect entry = list->visualRect(box.model()->index(i, box.modelColumn()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
        return QTest::qWaitFor([&] { return !list->isVisible(); }, 2000) && box.currentIndex() == i;
    }
    return false;
}

QString WindowDriver::port_text() const {
    return app_.port_combo->currentText();
}

void WindowDriver::type_port(const QString& name) {
    app_.port_combo->lineEdit()->clear();
    QTest::keyClicks(app_.port_combo->lineEdit(), name);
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

bool WindowDriver::health_grey() const {
    return app_.lbl_health->styleSheet().contains("#a0a0a0");
}

bool WindowDriver::replaying() const {
    return app_.file_replay->player() != nullptr;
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
