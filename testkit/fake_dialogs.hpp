#pragma once
// Answers the program's dialogs from a script and remembers what was shown.

#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "dialogs.hpp"

struct FakeDialogs final : Dialogs {
    struct Shown {
        QString kind;  // "error", "info", "question", "directory", "file", "save file"
        QString title;
        QString text;
    };
    std::vector<Shown> shown;
    std::deque<bool> answers;         // for questions: true is OK
    std::deque<QString> directories;  // for the folder chooser: empty is cancel
    std::deque<QString> files;        // for the file choosers, to open and to save

    // A question or chooser with no scripted answer gets Cancel. In a test
    // that is a failure (the test did not expect the dialog); long runs and
    // benchmarks turn this off and read `shown` instead.
    bool strict = true;

    // Called as each dialog is shown, with the window as it then stands.
    std::function<void(const Shown&)> on_shown;

    void show_error(QWidget*, const QString& title, const QString& text) override;
    void show_info(QWidget*, const QString& title, const QString& text) override;
    bool ask_ok_cancel(QWidget*, const QString& title, const QString& text) override;
    QString choose_directory(QWidget*, const QString& start) override;
    QString choose_open_file(QWidget*, const QString& start, const QString& filter) override;
    QString choose_save_file(QWidget*, const QString& start, const QString& filter) override;

    std::vector<Shown> of_kind(const QString& kind) const;

private:
    void remember(Shown dialog);
    template <class T>
    T next(std::deque<T>& queue, T cancel);
};
