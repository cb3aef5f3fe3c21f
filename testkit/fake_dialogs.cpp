#include "fake_dialogs.hpp"

#include <gtest/gtest.h>

#include <utility>

void FakeDialogs::show_error(QWidget*, const QString& title, const QString& text) {
    remember({"error", title, text});
}

void FakeDialogs::show_info(QWidget*, const QString& title, const QString& text) {
    remember({"info", title, text});
}

bool FakeDialogs::ask_ok_cancel(QWidget*, const QString& title, const QString& text) {
    remember({"question", title, text});
    return next(answers, false);
}

QString FakeDialogs::choose_directory(QWidget*, const QString& start) {
    remember({"directory", QString(), start});
    return next(directories, QString());
}

QString FakeDialogs::choose_open_file(QWidget*, const QString& start, const QString& filter) {
    remember({"file", filter, start});
    return next(files, QString());
}

QString FakeDialogs::choose_save_file(QWidget*, const QString& start, const QString& filter) {
    remember({"save file", filter, start});
    return next(files, QString());
}

void FakeDialogs::remember(Shown dialog) {
    shown.push_back(std::move(dialog));
    if (on_shown) on_shown(shown.back());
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
