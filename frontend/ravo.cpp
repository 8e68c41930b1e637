// The emulator's entry: the application, the main window, the message loop.
#include <QApplication>

#include "frontend/Main.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ravo emulator"));

    ravo::InstallWindowSeams();
    ravo::TMainForm mainForm; // FormCreate: settings and ROM images
    // The hidden debug window is created here once it exists.
    mainForm.show();          // FormShow: machine reset, timers on
    return app.exec();
}
