/*
 * Forwards each request to Qt's static message boxes and file choosers, which block until the user
 * answers, so no state is kept between calls.
 */
#include "dialogs.hpp"

#include <QFileDialog>
#include <QMessageBox>

void QtDialogs::show_error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

void QtDialogs::show_info(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

bool QtDialogs::ask_ok_cancel(QWidget* parent, const QString& title, const QString& text) {
    // The last argument makes Cancel the default button, so a stray Enter declines; Escape also
    // counts as Cancel and gives false.
    return QMessageBox::question(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

QString QtDialogs::choose_directory(QWidget* parent, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, QString(), start);
}

QString QtDialogs::choose_open_file(QWidget* parent, const QString& start, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), start, filter);
}

QString QtDialogs::choose_save_file(QWidget* parent, const QString& start, const QString& filter) {
    // The chooser itself confirms replacing an existing file, since DontConfirmOverwrite is not
    // passed.
    return QFileDialog::getSaveFileName(parent, QString(), start, filter);
}
