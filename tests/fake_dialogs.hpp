/*
 * Lets a test run code that opens dialogs without a user. The test fills the queues first, runs
 * the code, then looks through `shown` or of_kind(). Each override records its call before it
 * takes an answer, so even a dialog nobody scripted is on record. Questions, folders and files
 * have separate queues, so only the order within one kind matters.
 */
#pragma once
// Answers the program's dialogs from a script and remembers what was shown.

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "app/dialogs.hpp"

struct FakeDialogs final : Dialogs {
    struct Shown {
        QString kind;  // "error", "info", "question", "directory", "file"
        QString title;
        QString text;
    };
    std::vector<Shown> shown;
    std::deque<bool> answers;         // for questions: true is OK
    std::deque<QString> directories;  // for the folder chooser: empty is cancel
    std::deque<QString> files;        // for the file chooser

    void show_error(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"error", title, text});
    }
    void show_info(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"info", title, text});
    }
    bool ask_ok_cancel(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"question", title, text});
        return next(answers, false);
    }
    QString choose_directory(QWidget*, const QString& start) override {
        shown.push_back({"directory", QString(), start});
        return next(directories, QString());
    }
    QString choose_open_file(QWidget*, const QString& start, const QString& filter) override {
        // The file chooser has no title to record, so the filter goes in `title` and the start
        // path in `text`.
        shown.push_back({"file", filter, start});
        return next(files, QString());
    }

    std::vector<Shown> of_kind(const QString& kind) const {
        std::vector<Shown> out;
        for (const auto& s : shown) {
            if (s.kind == kind) out.push_back(s);
        }
        return out;
    }

private:
    template <class T>
    static T next(std::deque<T>& queue, T fallback) {
        // ADD_FAILURE marks the test failed but does not stop it, so a value must still be
        // returned; the fallbacks passed in, false and an empty string, act as cancel.
        if (queue.empty()) {
            ADD_FAILURE() << "a dialog was shown that the test did not expect";
            return fallback;
        }
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};
