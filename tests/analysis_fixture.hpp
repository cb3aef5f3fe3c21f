#pragma once
// What the analysis window's tests share: a folder of their own, the
// scripted dialogs, a main window, and a log opened as its user opens one.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "analysis_window.hpp"
#include "fake_dialogs.hpp"

struct AnalysisFixture : ::testing::Test {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<QWidget> main_window = std::make_unique<QWidget>();

    QString write(const QString& name, const std::string& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) ADD_FAILURE() << "cannot write " << path.toStdString();
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    // Chooses `path` in the file box and waits for the reading to end: the
    // window, or nullptr when none opened.
    analysis::AnalysisWindow* open(const QString& path) {
        dialogs.files.push_back(path);
        struct Opened {
            bool done = false;
            analysis::AnalysisWindow* window = nullptr;
        };
        auto opened = std::make_shared<Opened>();
        auto* load = analysis::open_analysis_window(main_window.get(), dialogs, dir.path(),
                                                    [opened](analysis::AnalysisWindow* window) {
                                                        opened->done = true;
                                                        opened->window = window;
                                                    });
        if (load == nullptr) return nullptr;
        if (!QTest::qWaitFor([&] { return opened->done; }, 60000)) ADD_FAILURE() << "the file was not read in 60 s";
        return opened->window;
    }
};
