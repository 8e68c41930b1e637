/*
 * Tests the main window's life from creation to close, with a ROM image and settings written into
 * the test's working folder. Creating the form reads the settings and the ROM. Showing it resets
 * the machine and starts its four timers. Closing it stops them, writes the clock's registers to
 * "rtc.bin" and may offer to save a changed ROM. The MainWindow fixture writes a machine that runs
 * no steps, so register values stay as the reset left them. RomSaveAtClose runs one close per
 * SaveCase. ModalAnswer answers the boxes and the dialog that the window's own Host seams open.
 */
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "window/Main.h"
#include "frontend/Session.h"
#include "machine/Rtc.h"

namespace ravo {
namespace {

// Size of the ROM image file; RomArea reads the same count from machine address 0x8000, so the
// image fills 0x8000 through 0xFEFF.
constexpr std::size_t RomImageBytes = 0x7F00;

using test::HostMessages;
using test::RomNameAnswer;
using test::RomNameAsks;
using Messages = std::vector<std::string>;

// Each byte is i*7+3 cut to eight bits (bytes 0, 1, 2 are 3, 10, 17; byte 37 is 262, kept as 6),
// so a shifted or partial load compares unequal.
QByteArray RomImage() {
    QByteArray bytes(RomImageBytes, '\0');
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

// Copies the machine's ROM back out from address 0x8000, the length of the image, to compare with
// the file or a saved copy.
QByteArray RomArea() {
    return QByteArray(reinterpret_cast<const char*>(&Rom[0x8000 - RomBase]), RomImageBytes);
}

class MainWindow : public test::WindowFixture {
  protected:
    // A ROM image, the skin and settings under which no processor step runs, so that the machine
    // stays exactly as the reset left it while the timers go on.
    void WriteStillMachine(int saveRom = 0) const {
        Write("rom.bin", RomImage());
        // SaveRom decides whether the close may offer to save: in the cases below, 0 means the
        // dialog is never asked for.
        WriteIni(QByteArray("[Settings]\nCpuSpeed=0\n[Debugger]\nSaveRom=") +
                 QByteArray::number(saveRom) + "\n");
        CopyBuiltSkin();
    }
};

TEST_F(MainWindow, StartsShowsAndClosesInItsWorkingFolder) {
    WriteStillMachine();
    // These values differ from what the show's reset sets, so the checks after show() prove that
    // the reset ran.
    Regs[PC] = 0x1234;
    PSW = 0;
    RunStopped = true;
    RunDelay = 5;
    StepCount = 3;
    BreakPoint = 0x100;

    TMainForm form;
    EXPECT_EQ(MainForm, &form);
    EXPECT_EQ(form.windowTitle(), "Ravo");
    EXPECT_EQ(form.size(), QSize(790, 312));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    // The centre may differ from the screen's by one pixel when a width or height difference is
    // odd.
    const QRect screen = form.screen()->availableGeometry();
    EXPECT_LE(std::abs(form.geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(form.geometry().center().y() - screen.center().y()), 1);
    // Created: settings and ROM read, nothing running yet.
    EXPECT_EQ(CpuSpeed, 0);
    // Construction alone already placed rom.bin in the ROM area.
    EXPECT_EQ(RomArea(), RomImage());
    EXPECT_FALSE(form.RunTimer.isEnabled() || form.RtcTimer.isEnabled() ||
                 form.RefreshTimer.isActive() || form.SecTimer.isActive());

    form.show();
    // show() performs the reset, replacing every value set above.
    EXPECT_EQ(Regs[PC], 0xF600);
    EXPECT_EQ(PSW, 0x00E0);
    EXPECT_FALSE(RunStopped);
    EXPECT_EQ(RunDelay, 0);
    EXPECT_EQ(StepCount, -1);
    EXPECT_EQ(BreakPoint, -1);
    EXPECT_TRUE(form.RunTimer.isEnabled() && form.RtcTimer.isEnabled() &&
                form.RefreshTimer.isActive() && form.SecTimer.isActive());
    EXPECT_EQ(form.RunTimer.interval(), 10);
    EXPECT_EQ(form.RtcTimer.interval(), 31);
    EXPECT_EQ(form.RefreshTimer.interval(), 32);
    // The first second ends with the host's.
    EXPECT_GE(form.SecTimer.interval(), 1);
    EXPECT_LE(form.SecTimer.interval(), 1000);

    // Run ticks pass, but CpuSpeed 0 executes nothing.
    QTest::qWait(50);
    EXPECT_EQ(Regs[PC], 0xF600);

    EXPECT_TRUE(form.close());
    // No ROM was marked modified and SaveRom is 0, so the close asks for no file name and reports
    // nothing.
    EXPECT_TRUE(RunStopped);
    EXPECT_FALSE(form.RunTimer.isEnabled() || form.RtcTimer.isEnabled() ||
                 form.RefreshTimer.isActive() || form.SecTimer.isActive());
    EXPECT_EQ(RomNameAsks, 0);
    EXPECT_TRUE(HostMessages.empty());
}

// RtcTimer follows the clock's periodic rate, SecTimer counts the seconds, and the close writes
// the clock's registers to "rtc.bin".
TEST_F(MainWindow, TheTimersDriveTheClockAndTheCloseSavesIt) {
    WriteStillMachine();
    // The host clock is fixed at second 30, so the wait below sees the clock's seconds advance
    // away from it.
    Host.LocalTime = [] { return HostDateTime{2024, 3, 15, 5, 13, 45, 30}; };
    TMainForm form;
    form.show();
    // The reset's register A; RtcTimer takes its interval from this rate at its first tick.
    ASSERT_EQ(RtcRegs[RtcA], 0x7F);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.RtcTimer.interval() == 500; }, 5000))
        << "the first tick finds the 500 ms rate of the reset";
    EXPECT_EQ(RtcRegs[RtcC] & RtcPeriodicFlag, RtcPeriodicFlag);
    // Changing register A while running is picked up by a later tick, which falls back to 31 ms.
    RtcRegs[RtcA] = 0x20;
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.RtcTimer.interval() == 31; }, 5000))
        << "no rate selected";
    EXPECT_TRUE(QTest::qWaitFor([] { return RtcRegs[RtcSeconds] != 30; }, 5000));
    EXPECT_EQ(RtcRegs[RtcC] & RtcUpdateFlag, RtcUpdateFlag);

    EXPECT_TRUE(form.close());
    QFile image(Path("rtc.bin"));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    // rtc.bin holds exactly the 64 clock registers as they stood at the close.
    EXPECT_EQ(image.readAll(), QByteArray(reinterpret_cast<const char*>(RtcRegs), 64));
    EXPECT_TRUE(HostMessages.empty());
}

// No rom.bin is written here: construction reports the failed load once through the warning seam.
TEST_F(MainWindow, MissingRomImageIsOneWarning) {
    TMainForm form;
    EXPECT_EQ(HostMessages, Messages{"warning: Failed to load the file rom.bin"});
}

// ---------------------------------------------------------------------------------------------
// The ROM save offer when the window closes

struct SaveCase {
    const char* name;
    int saveRom;
    bool romModified;
    const char* answer; // the file chosen in the dialog, relative to the working folder
    // How many times the close should ask for a file name.
    int asks;
    // Whether the chosen file should hold the ROM area as it stood before the close.
    bool written;
    bool warned;
};

// Parameterised over SaveCase while keeping MainWindow's WriteStillMachine.
class RomSaveAtClose : public MainWindow, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(RomSaveAtClose, OffersSavesOrWarns) {
    const SaveCase& c = GetParam();
    WriteStillMachine(c.saveRom);
    // With no answer, RomNameAnswer is not set here, and the Cancelled case expects one ask and no
    // file.
    const QString chosen = c.answer ? Path(c.answer) : QString();
    if (c.answer) RomNameAnswer = QFile::encodeName(chosen).toStdString();

    TMainForm form;
    form.show();
    // Changes memory only; RomModified is set on its own line, so NotModified shows that the flag,
    // not the bytes, decides whether the close offers a save.
    Rom[0x8000 - RomBase + 0x10] ^= 0xFF; // what the debugger's assembled store leaves
    RomModified = c.romModified;
    const QByteArray expected = RomArea();
    EXPECT_TRUE(form.close());
    EXPECT_EQ(RomNameAsks, c.asks);

    if (c.written) {
        QFile saved(chosen);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), expected);
    } else if (!chosen.isEmpty()) {
        EXPECT_FALSE(QFile::exists(chosen));
    }
    if (c.warned) {
        // The warning names the path as the dialog returned it, not the relative name.
        EXPECT_EQ(HostMessages, Messages{"warning: Failed to save the file " + *RomNameAnswer});
    } else {
        EXPECT_TRUE(HostMessages.empty());
    }
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RomSaveAtClose,
    ::testing::Values(SaveCase{"Saved", 1, true, "saved.bin", 1, true, false},
                      SaveCase{"OverOriginal", 1, true, "rom.bin", 1, true, false},
                      SaveCase{"FailingPath", 1, true, "no-such-folder/saved.bin", 1, false, true},
                      SaveCase{"Cancelled", 1, true, nullptr, 1, false, false},
                      SaveCase{"NotModified", 1, false, "saved.bin", 0, false, false},
                      SaveCase{"NotWanted", 0, true, "saved.bin", 0, false, false}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// The clock image cannot be written at the close (a folder holds its name): that is one error,
// and the shut-down goes on to save the changed ROM image the user asked for.
TEST_F(MainWindow, AClockImageThatCannotBeWrittenDoesNotCostTheRomSave) {
    WriteStillMachine(1);
    // A folder named rtc.bin makes opening the clock image for writing fail.
    ASSERT_TRUE(QDir(Folder()).mkdir("rtc.bin"));
    RomNameAnswer = QFile::encodeName(Path("saved.bin")).toStdString();
    TMainForm form;
    form.show();
    Rom[0x8000 - RomBase + 0x10] ^= 0xFF;
    RomModified = true;
    const QByteArray expected = RomArea();
    EXPECT_TRUE(form.close());
    ASSERT_EQ(HostMessages.size(), 1u);
    // rfind(..., 0) == 0 checks only the start; the rest of the message is the system's reason.
    EXPECT_EQ(HostMessages[0].rfind("error: Cannot write the file rtc.bin: ", 0), 0u)
        << HostMessages[0];
    EXPECT_EQ(RomNameAsks, 1);
    QFile saved(Path("saved.bin"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), expected);
}

// ---------------------------------------------------------------------------------------------
// The window's own boxes and dialog behind the Host seams

// Answers the next modal box or dialog once it is up, as a user would.
class ModalAnswer {
  public:
    // Polling starts here, before the call that opens the modal; that call blocks in the modal's
    // own event loop, where this timer keeps firing.
    explicit ModalAnswer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        connect();
    }

  private:
    void connect() {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                // Stops before answering, so each ModalAnswer handles one modal even if the answer
                // is slow to close it.
                poll_.stop();
                answer_(modal);
            }
        });
        poll_.start();
    }

    QTimer poll_;
    std::function<void(QWidget*)> answer_;
};

TEST_F(MainWindow, WarningAndErrorBoxesShowTheTextWithOneOkButton) {
    // With these seams, Host.Warning and Host.Error open real message boxes.
    InstallWindowSeams();
    const struct {
        void (*seam)(const std::string&, const std::string&);
        QMessageBox::Icon icon;
    } cases[] = {{Host.Warning, QMessageBox::Warning}, {Host.Error, QMessageBox::Critical}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QAbstractButton*> buttons;
        QMessageBox::StandardButton only = QMessageBox::NoButton;
        ModalAnswer answer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box) {
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                buttons = box->buttons();
                // If there is not exactly one button, only stays NoButton and the Ok check below
                // fails.
                if (buttons.size() == 1) only = box->standardButton(buttons.front());
            }
            // The box is closed in every case; otherwise the seam call would never return.
            static_cast<QDialog*>(modal)->done(0);
        });
        // The seam's second argument, the full path, goes to stderr in parentheses, while the box
        // shows only the text.
        testing::internal::CaptureStderr();
        c.seam("Failed to load the file rom.bin", "/run/folder/rom.bin");
        // The toolkit may add lines of its own after ours.
        EXPECT_EQ(testing::internal::GetCapturedStderr().rfind(
                      "ravo: Failed to load the file rom.bin (/run/folder/rom.bin)\n", 0),
                  0u)
            << "stderr names the full path";
        EXPECT_EQ(title, "Ravo emulator");
        EXPECT_EQ(text, "Failed to load the file rom.bin") << "the box keeps its text";
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(buttons.size(), 1);
        EXPECT_EQ(only, QMessageBox::Ok);
    }
}

TEST_F(MainWindow, RomSaveDialogStartsInTheWorkingFolder) {
    InstallWindowSeams();
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        QString title, folder, file;
        QStringList filters;
        ModalAnswer answer([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // Any other modal is rejected so the test ends; the fields stay empty and the checks
            // fail.
            if (!dialog) return static_cast<QDialog*>(modal)->reject();
            title = dialog->windowTitle();
            folder = dialog->directory().absolutePath();
            // The dialog starts with rom.bin in the working folder selected.
            file = dialog->selectedFiles().value(0);
            filters = dialog->nameFilters();
            if (!confirm) return dialog->reject();
            dialog->selectFile(Path("chosen.bin"));
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides its override
        });
        // Blocks in the dialog's event loop until ModalAnswer accepts or rejects it.
        const std::optional<std::string> path = Host.AskRomFileName();
        EXPECT_EQ(title, "Save the modified ROM image");
        EXPECT_EQ(folder, QDir(Folder()).absolutePath());
        EXPECT_EQ(file, Path("rom.bin"));
        EXPECT_EQ(filters, QStringList{"Binary files (*.bin *.BIN)"});
        if (confirm) {
            // A confirmed choice comes back as the path in local 8-bit encoding; a cancel gives
            // nullopt.
            EXPECT_EQ(path, QFile::encodeName(Path("chosen.bin")).toStdString());
        } else {
            EXPECT_EQ(path, std::nullopt);
        }
    }
}

} // namespace
} // namespace ravo
