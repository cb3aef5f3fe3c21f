// Shared main of the GUI test programs: one QApplication, offscreen unless a
// display platform is chosen explicitly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <string_view>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application-data folder (where running recordings keep their
    // journals) is one of this run's own, never the user's. A death test's
    // child runs this main again with its parent's environment and ends with
    // _exit, which would leave a folder of its own behind: it uses the
    // parent's.
    const bool death_test_child = std::any_of(argv + 1, argv + argc, [](const char* arg) {
        return std::string_view(arg).starts_with("--gtest_internal_run_death_test");
    });
    std::optional<QTemporaryDir> data_home;
    if (!death_test_child) {
        data_home.emplace();
        qputenv("XDG_DATA_HOME", data_home->path().toLocal8Bit());
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
