// The emulator's command line, run as a program: --help and --version print and end without a
// window (no display at all), mistakes end with status 2, an installed ravo started outside any
// run folder runs in the user's data folder, laid out from its share/ravo, and a kill while a
// start-up warning is open still shuts the machine down.
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Ended {
    int status;
    QString out, err;
};

// The environment of a ravo that opens its window offscreen, with home as the user's home and
// its preferences there.
QProcessEnvironment WindowEnv(const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    return env;
}

// ravo with args in folder, under env (the platform and display taken away unless env gives
// them), for at most the time a start needs.
Ended Ravo(const QStringList& args, const QString& folder = QDir::tempPath(),
           const QString& exe = RAVO_EXE) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(exe, args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

TEST(CommandLine, HelpAndVersionPrintWithoutAWindow) {
    const Ended help = Ravo({"--help"});
    EXPECT_EQ(help.status, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith("Usage: ravo [options] [FOLDER]")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--scale <N>"));
    EXPECT_TRUE(help.out.contains("--script <FILE>"));
    const Ended version = Ravo({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "ravo " RAVO_VERSION "\n");
}

TEST(CommandLine, MistakesEndWithStatus2AndSayWhy) {
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"--scale", "5"}, "--scale takes 1 to 4"},
        {{"--scale", "x"}, "--scale takes 1 to 4"},
        {{"--bogus"}, "Unknown option 'bogus'"},
        {{"/no/such/folder"}, "no such folder: /no/such/folder"},
        {{".", "."}, "one FOLDER at most"},
        {{"--script", "/no/such/script.py"}, "--script cannot read the file \"/no/such/script.py\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Ended run = Ravo(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
    }
}

TEST(CommandLine, AnInstalledRavoRunsInTheUsersDataFolder) {
    QTemporaryDir root, home, work;
    ASSERT_TRUE(QDir(root.path()).mkpath("bin"));
    ASSERT_TRUE(QDir(root.path()).mkpath("share/ravo"));
    const QString exe = root.filePath("bin/ravo");
    ASSERT_TRUE(QFile::copy(RAVO_EXE, exe));
    // What an install puts there: the firmware, the skin, a blank cartridge.
    for (const auto& [name, size] : {std::pair{"rom.bin", 0x7F00}, {"smp0.bin", 8192}}) {
        QFile file(root.filePath(QStringLiteral("share/ravo/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, '\xFF'));
    }
    for (const char* name : {"face.bmp", "keys.bmp", "overlay.bmp"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(RAVO_SKIN_DIR "/") + name,
                                root.filePath(QStringLiteral("share/ravo/") + name)));

    QProcess p;
    QProcessEnvironment env = WindowEnv(home);
    env.remove("XDG_DATA_HOME");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work.path());
    p.start(exe, {});
    ASSERT_TRUE(p.waitForStarted());
    const QString user = home.filePath(".local/share/ravo");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(user + "/rom.bin"); }, 30000));
    QTest::qWait(500); // the window up and running
    p.terminate();     // closes the window as the user would
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        FAIL() << "still running: " << p.readAllStandardError().toStdString();
    }
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(user + "/rtc.bin")) << "the clock saved where the machine ran";
    EXPECT_EQ(QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0)
        << "nothing written in the working directory";
}

// The skin files broken: the first one's warning box is open when the kill comes. The box
// closes, the later warnings go to stderr alone, and the window shuts down as the user's close
// would.
TEST(CommandLine, AKillWhileAWarningIsOpenStillShutsDown) {
    QTemporaryDir home, work;
    QFile rom(work.filePath("rom.bin"));
    ASSERT_TRUE(rom.open(QIODevice::WriteOnly));
    rom.write(QByteArray(0x7F00, '\xFF'));
    rom.close();
    for (const char* name : {"keys.bmp", "overlay.bmp", "face.bmp"}) {
        QFile skin(work.filePath(name));
        ASSERT_TRUE(skin.open(QIODevice::WriteOnly));
        skin.write("not a bitmap");
    }

    QProcess p;
    QProcessEnvironment env = WindowEnv(home);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work.path());
    p.start(RAVO_EXE, {work.path()});
    ASSERT_TRUE(p.waitForStarted());
    // A warning is on stderr as its box opens.
    QByteArray err;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (err += p.readAllStandardError()).contains("Failed to load the file"); },
        30000));
    QTest::qWait(300);
    p.terminate();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        FAIL() << "still running after the kill";
    }
    EXPECT_EQ(p.exitCode(), 0);
    err += p.readAllStandardError();
    EXPECT_TRUE(err.contains("overlay.bmp")) << "the last warning on stderr: " << err.toStdString();
    EXPECT_TRUE(QFile::exists(work.filePath("rtc.bin"))) << "the machine was shut down";
}

// A folder without the machine's files: one box names them and the folder and, for a ravo run
// from a build, the command that makes a run folder; stderr says the same. A kill while it is
// open ends the program before anything starts or is written.
TEST(CommandLine, AFolderWithoutItsFilesSaysWhichAndWhereInOneBox) {
    QTemporaryDir home, work;
    QProcess p;
    QProcessEnvironment env = WindowEnv(home);
    p.setProcessEnvironment(env);
    p.start(RAVO_EXE, {work.path()});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray err;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (err += p.readAllStandardError()).contains("scripts/run.sh"); }, 30000));
    const QString folder = QFileInfo(work.path()).absoluteFilePath();
    EXPECT_TRUE(err.contains(("ravo: Failed to load the file rom.bin. It is not in the folder " +
                              folder + ". Missing too: keys.bmp, overlay.bmp, face.bmp.")
                                 .toUtf8()))
        << err.toStdString();
    p.terminate();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        FAIL() << "still running after the kill";
    }
    EXPECT_EQ(QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0)
        << "nothing written in the folder";
}

} // namespace
