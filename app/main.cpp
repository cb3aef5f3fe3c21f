// nmea_reader_final: watch, record and chart an NMEA 0183 GNSS receiver.
#include <QApplication>
#include <QMainWindow>

#include "dialogs.hpp"
#include "large_blocks.hpp"
#include "nmea_reader_app.hpp"

int main(int argc, char* argv[]) {
    memory::give_large_blocks_back();
    QApplication application(argc, argv);
    // Names the application-data folder that keeps the journals of running
    // recordings, whatever the executable is called.
    QCoreApplication::setOrganizationName("ZELTRA");
    QCoreApplication::setApplicationName("NMEA Reader");
    // Declared before the window: analysis windows (the window's children)
    // use the dialogs until the window is gone.
    QtDialogs dialogs;
    QMainWindow root;
    NMEAReaderApp app(&root, dialogs);
    // Closing the main window ends the program, analysis windows included.
    QObject::connect(&app, &NMEAReaderApp::closed, &application, &QApplication::quit, Qt::QueuedConnection);
    root.show();
    app.recover_journals();
    return application.exec();
}
