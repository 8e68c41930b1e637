// The emulator's entry: the command line, the run folder, the application, the main window,
// the message loop.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include "window/Debug.h"
#include "window/Main.h"
#include "frontend/RunFolder.h"
#include "frontend/Driver.h"

namespace {

int SignalPipe[2] = {-1, -1};

// Why the folder for the user's files could not be laid out at the first start, for the box.
std::string LayOutError;

// --script: the Python script run once the window is shown (absolute: the run folder may differ).
QString ScriptFile;

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &byte, 1);
}

void PrintMessage(const std::string& text, const std::string& path) {
    std::fprintf(stderr, "ravo: %s\n", ravo::MessageLine(text, path).c_str());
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
        if (!ravo::MainForm || !ravo::MainForm->isVisible()) ::_exit(1);
        // A message box open now (a warning while the window starts) runs an event loop of its
        // own, and whatever opened it goes on once it closes. So from here on messages go to
        // stderr alone, the box closes, and the window closes from the main loop once that
        // code is done.
        ravo::ArmMessages(&PrintMessage, &PrintMessage);
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
            QTimer::singleShot(0, ravo::MainForm, [] { ravo::MainForm->close(); });
            return;
        }
        ravo::MainForm->close();
    });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

// The folder this program's file lies in, for finding an installed ravo's files.
std::string ExeDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

// What `xdg-user-dir PICTURES` prints; empty when it cannot be run.
std::string XdgPictures() {
    QProcess process;
    process.start(QStringLiteral("xdg-user-dir"), {QStringLiteral("PICTURES")});
    if (!process.waitForFinished(2000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput().toStdString();
}

// The command line, read before any window exists, so that --help and --version, and a
// mistake, need no display. Returns the exit status to end with, or -1 to run.
int ReadCommandLine(int argc, char* argv[]) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Ravo emulator: runs the machine in FOLDER (default: the working "
                       "directory), which holds its ROM, skin, cartridges and clock image."));
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("The run folder."),
                                 QStringLiteral("[FOLDER]"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Print this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Print the version and exit."));
    const QCommandLineOption scale(QStringLiteral("scale"),
                                   QStringLiteral("Start with the face zoomed N times (1 to 4)."),
                                   QStringLiteral("N"));
    const QCommandLineOption script(
        QStringLiteral("script"),
        QStringLiteral("Run the Python script FILE with the window's machine once the window is "
                       "shown; what it prints goes to the debug window's console."),
        QStringLiteral("FILE"));
    parser.addOptions({help, version, scale, script});
    const auto fail = [](const QString& message) {
        std::fprintf(stderr, "ravo: %s\nTry 'ravo --help'.\n", message.toLocal8Bit().constData());
        return 2;
    };
    if (!parser.parse(args)) return fail(parser.errorText());
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("ravo"));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        std::fputs("\nKeys: F1 lists them in the window; a right-click opens the menu.\n", stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("ravo %s\n", RAVO_VERSION);
        return 0;
    }
    if (parser.isSet(scale)) {
        bool ok = false;
        const int n = parser.value(scale).toInt(&ok);
        if (!ok || n < 1 || n > 4) return fail(QStringLiteral("--scale takes 1 to 4"));
        ravo::StartZoom = n;
    }
    if (parser.isSet(script)) {
        const QFileInfo file(parser.value(script));
        if (!file.isFile() || !file.isReadable())
            return fail(QStringLiteral("--script cannot read the file \"%1\"").arg(parser.value(script)));
        ScriptFile = file.absoluteFilePath();
    }
    const QStringList folders = parser.positionalArguments();
    if (folders.size() > 1) return fail(QStringLiteral("one FOLDER at most"));
    std::string error;
    const std::optional<std::string> folder = ravo::ChooseRunFolder(
        folders.isEmpty() ? std::string() : folders.first().toLocal8Bit().toStdString(), ".",
        ExeDir(), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), error);
    if (!folder) {
        std::fprintf(stderr, "ravo: %s\n", error.c_str());
        if (!folders.isEmpty()) return 2;
        // A start from the desktop shows no stderr: the box below says it too.
        LayOutError = error;
        return 1;
    }
    ravo::UseRunFolder(*folder);
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    const int status = ReadCommandLine(argc, argv);
    if (status >= 0 && LayOutError.empty()) return status;
    QApplication app(argc, argv);
    if (!LayOutError.empty()) {
        QMessageBox::critical(nullptr, QStringLiteral("Ravo emulator"),
                              QString::fromStdString("The folder for your files could not be "
                                                     "made ready: " +
                                                     LayOutError));
        return status;
    }
    // The application's title. Set as its name, not as a display name, which the platform
    // would append to the window's caption "Ravo".
    QApplication::setApplicationName(QStringLiteral("Ravo emulator"));
    CloseOnTermination(app);

    // An installed ravo keeps screenshots with the person's pictures; one run from a build, in
    // its run folder.
    const std::string installed = ravo::InstalledDataDir(ExeDir());
    if (!installed.empty())
        ravo::ScreenshotFolder = ravo::PicturesFolder(XdgPictures(), std::getenv("HOME"));
    ravo::OfferMissingFiles(installed);

    ravo::InstallWindowSeams();
    ravo::TMainForm mainForm;   // FormCreate: settings and ROM images
    ravo::TDebugForm debugForm; // DebugCreate: Radix; stays hidden until F3
    ravo::ArmDebugger(&ravo::ShowDebugWindowBeside);
    mainForm.show(); // FormShow: machine reset, timers on
    if (!ScriptFile.isEmpty())
        QTimer::singleShot(0, &mainForm, [&mainForm] { mainForm.RunScript(ScriptFile); });
    return app.exec();
}
