// The fixture of every window test: the machine and its devices at their start-up state with a
// temporary working folder and the host's messages recorded (DeviceFixture), the ROM save
// dialog answered from the test, and the settings, run controls and debugger state that the
// windows change put back afterwards.
#pragma once

#include <optional>
#include <string>

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include "debugger/Numbers.h"
#include "debugger/Panels.h"
#include "debugger/Symbols.h"
#include "window/Main.h"
#include "frontend/Session.h"
#include "frontend/Typing.h"
#include "support/DeviceFixture.h"

namespace ravo::test {

// What the ROM save dialog answers (nothing: cancelled), and how often it was asked.
inline std::optional<std::string> RomNameAnswer;
inline int RomNameAsks = 0;

inline std::optional<std::string> AnswerRomName() {
    ++RomNameAsks;
    return RomNameAnswer;
}

class WindowFixture : public DeviceFixture {
  protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        ResetWindowState();
        Host.AskRomFileName = &AnswerRomName;
    }
    void TearDown() override {
        ResetWindowState();
        DeviceFixture::TearDown();
    }

    // The working folder and a file in it.
    QString Folder() const { return QString::fromStdString(dir.Path().string()); }
    QString Path(const QString& name) const {
        return QString::fromStdString(dir.File(name.toStdString()));
    }

    void Write(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    void WriteIni(const QByteArray& text) const { Write("ravo.ini", text); }

    // The skin the build drew, as the run folder gets it.
    void CopyBuiltSkin() const {
        for (const char* name : {"face.bmp", "keys.bmp", "overlay.bmp"})
            ASSERT_TRUE(QFile::copy(QString(RAVO_SKIN_DIR "/") + name, Path(name))) << name;
    }

  private:
    static void ResetWindowState() {
        ResetRunControl();
        RomModified = false;
        SaveRom = 0;
        CpuSpeed = DefaultCpuSpeed;
        SetRadix(16);
        EditMode = EditNone;
        BinUnit = 1;
        RomNameAnswer.reset();
        RomNameAsks = 0;
        SessionPaused = false;
        ShowNames(false);
        Names.Clear();
        StopPaste();
        StartZoom = 0;
        QSettings(QStringLiteral("Ravo"), QStringLiteral("ravo")).clear();
    }
};

} // namespace ravo::test
