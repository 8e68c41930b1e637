// Scripts in the window: the script runs on the window's thread and holds the machine while it
// runs. The window's timers stand (as while paused) and the debug window opens; the script's
// runs advance the machine in slices (python/ScriptMachine), and between slices the window gets
// its events every few milliseconds: it shows the LCD, takes keys and menus, and "Stop script"
// ends the script at its next slice or call. What the script prints goes to the debug window's
// console.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "frontend/LcdPicture.h"
#include "python/ScriptRunner.h"
#include "window/Debug.h"
#include "window/Main.h"

namespace ravo {

namespace {

constexpr int EventsEveryMs = 15; // how often a running script lets the window have its events

QElapsedTimer SinceEvents;

void SayInConsole(const QString& line) {
    if (DebugForm)
        DebugForm->AppendToConsole(line);
    else
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

} // namespace

void TMainForm::RunScriptFromMenu() {
    if (scriptRunning_) {
        ShowNote(QStringLiteral("A script is running"));
        return;
    }
    if (!AskOpenFile) return;
    const std::optional<QString> path =
        AskOpenFile(QStringLiteral("Run script"), QStringLiteral("Python scripts (*.py);;All files (*)"));
    // From the event loop, not from inside the menu's signal.
    if (path) QTimer::singleShot(0, this, [this, file = *path] { RunScript(file); });
}

void TMainForm::RunScript(const QString& path) {
    if (scriptRunning_) {
        ShowNote(QStringLiteral("A script is running"));
        return;
    }
    const QString name = QFileInfo(path).fileName();
    if (fast_) SetFastForward(false);
    if (RealTimersRunning()) StopRealTimers();
    scriptRunning_ = true;
    scriptStopAsked_ = false;
    ShowDebugWindowBeside();
    SayInConsole(QStringLiteral("Script %1 runs").arg(name));
    SinceEvents.start();
    ScriptHost host;
    host.print = [](const std::string& line) { SayInConsole(QString::fromStdString(line)); };
    host.between = [this] { BetweenScriptSlices(); };
    const ScriptEnd end = RunScriptFile(QFile::encodeName(path).toStdString(), host);
    scriptRunning_ = false;
    scriptStopAsked_ = false;
    if (RealTimersRunning()) StartRealTimers();
    SayInConsole(end == ScriptEnd::Finished  ? QStringLiteral("Script %1 ended").arg(name)
                 : end == ScriptEnd::Stopped ? QStringLiteral("Script %1 stopped").arg(name)
                                             : QStringLiteral("Script %1 ended by an error").arg(name));
    if (DebugForm) DebugForm->AfterConsoleRun();
    LcdChanged = true;
    update();
    if (closeAfterScript_) {
        closeAfterScript_ = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void TMainForm::StopScript() {
    if (scriptRunning_) scriptStopAsked_ = true;
}

void TMainForm::BetweenScriptSlices() {
    if (!scriptStopAsked_ && SinceEvents.elapsed() >= EventsEveryMs) {
        // The window's timers stand; the LCD the runs painted is shown from here.
        if (LcdChanged) UpdateFace(QRect(LcdLeft, LcdTop, LcdWidth, LcdHeight));
        LcdChanged = false;
        QCoreApplication::processEvents();
        SinceEvents.start();
    }
    if (scriptStopAsked_) throw ScriptStopped();
}

bool TMainForm::DeferCloseForScript() {
    if (!scriptRunning_) return false;
    scriptStopAsked_ = true;
    closeAfterScript_ = true;
    return true;
}

} // namespace ravo
