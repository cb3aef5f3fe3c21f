#include "fake_dialogs.hpp"

#include <gtest/gtest.h>

void FakeDialogs::show_error(QWidget*, const QString& title, const QString& text) {
    shown.push_back({"error", title, text});
}

void FakeDialogs::show_info(QWidget*, const QString& title, const QString& text) {
    shown.push_back({"info", title, text});
}

bool FakeDialogs::ask_ok_cancel(QWidget*, const QString& title, const QString& text) {
    shown.push_back({"question", title, text});
    return next(answers, false);
}

QString FakeDialogs::choose_directory(QWidget*, const QString& start) {
    shown.push_back({"directory", QString(), start});
    return next(directories, QString());
}

QString FakeDialogs::choose_open_file(QWidget*, const QString& start, const QString& filter) {
    shown.push_back({"file", filter, start});
    return next(files, QString());
}

QString FakeDialogs::choose_save_file(QWidget*, const QString& start, const QString& filter) {
    shown.push_back({"save file", filter, start});
    return next(files, QString());
}

std::vector<FakeDialogs::Shown> FakeDialogs::of_kind(const QString& kind) const {
    std::vector<Shown> out;
    for (const auto& s : shown) {
        if (s.kind == kind) out.push_back(s);
    }
    return out;
}

template <class T>
T FakeDialogs::next(std::deque<T>& queue, T cancel) {
    if (queue.empty()) {
        if (strict)
            ADD_FAILURE() << "a dialog was shown that the test did not expect: " << shown.back().title.toStdString();
        return cancel;
    }
    T value = queue.front();
    queue.pop_front();
    return value;
}
