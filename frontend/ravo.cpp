// The emulator's entry: the application, the main window, the message loop.
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include "debugger/Debug.h"
#include "frontend/Main.h"

namespace {

int SignalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &byte, 1);
}

// A session that ends, or a kill from the terminal, closes the window as the user would, so the
// shut-down still closes the cartridges, writes the clock image and offers the ROM save.
void CloseOnTermination(QApplication& app) {
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        while (::read(SignalPipe[0], &byte, 1) > 0) {
        }
        // Before the window is first shown nothing is open that a shut-down would save.
        if (ravo::MainForm && ravo::MainForm->isVisible())
            ravo::MainForm->close();
        else
            ::_exit(1);
    });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The application's title. Set as its name, not as a display name, which the platform
    // would append to the window's caption "Ravo".
    QApplication::setApplicationName(QStringLiteral("Ravo emulator"));
    CloseOnTermination(app);

    ravo::InstallWindowSeams();
    ravo::TMainForm mainForm;   // FormCreate: settings and ROM images
    ravo::TDebugForm debugForm; // DebugCreate: Radix; stays hidden until F3
    mainForm.show();            // FormShow: machine reset, timers on
    return app.exec();
}
