#pragma once
// Every modal dialog of the program goes through this seam, so that tests
// answer them and nothing ever waits on a box nobody can press.

#include <QString>

class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_info(QWidget* parent, const QString& title, const QString& text) = 0;
    // True for OK.
    virtual bool ask_ok_cancel(QWidget* parent, const QString& title, const QString& text) = 0;
    // Empty when cancelled.
    virtual QString choose_directory(QWidget* parent, const QString& start) = 0;
    virtual QString choose_open_file(QWidget* parent, const QString& start, const QString& filter) = 0;
    // The path to write to, empty when cancelled.
    virtual QString choose_save_file(QWidget* parent, const QString& start, const QString& filter) = 0;
};

// The real boxes and choosers of the desktop.
class QtDialogs final : public Dialogs {
public:
    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    void show_info(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_ok_cancel(QWidget* parent, const QString& title, const QString& text) override;
    QString choose_directory(QWidget* parent, const QString& start) override;
    QString choose_open_file(QWidget* parent, const QString& start, const QString& filter) override;
    QString choose_save_file(QWidget* parent, const QString& start, const QString& filter) override;
};
