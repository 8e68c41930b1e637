// The window's desktop commands on the offscreen platform: notes for states, state file names,
// numbered slots, the state kept at exit, full screen, the settings dialog, cartridges, files
// dropped on the face and another run folder.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QSpinBox>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "frontend/Comforts.h"
#include "frontend/Face.h"
#include "frontend/Session.h"
#include "machine/Def.h"
#include "machine/IniFile.h"
#include "machine/Keyboard.h"
#include "machine/Smp.h"
#include "window/Main.h"

namespace ravo {
namespace {

using test::HostMessages;

// The lambdas installed in SetUp capture nothing, so they read and write these file-scope values;
// a test sets an answer before the action that asks for it and checks what was recorded
// afterwards.
std::optional<std::string> StateAnswer;
QStringList Questions; // what AskYesNo was asked
bool YesAnswer = true;
std::optional<QString> FileAnswer;
int PlaceAnswer = -1;
// Starts at -2, a value the window never passed in these tests, so a check on it shows whether
// AskImagePlace was called and with what preselection.
int PlacePreselected = -2;
QStringList StartedIn;

// Each test builds its own TMainForm on top of the folder and machine state that WindowFixture
// prepares, with every dialog and the relaunch replaced by the hooks below.
class Desktop : public test::WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The ini begins with a comment and an unknown key, Mine, so the settings test can show
        // that saving rewrites only the changed values and keeps the rest of the text.
        Write("rom.bin", QByteArray(0x7F00, '\x01'));
        WriteIni("; my own notes\n[Settings]\nCpuSpeed=0\nMine=yes\n");
        CopyBuiltSkin();
        // A fixed host clock makes every time-stamped file name predictable, such as the backups
        // and the screenshot checked below.
        Host.LocalTime = [] { return HostDateTime{2026, 12, 16, 3, 2, 3, 4}; };
        // These globals outlive a test, so each one is reset here before the next test reads it.
        StateAnswer.reset();
        Questions.clear();
        YesAnswer = true;
        FileAnswer.reset();
        PlaceAnswer = -1;
        PlacePreselected = -2;
        StartedIn.clear();
        AskStateFileName = [](bool) { return StateAnswer; };
        AskYesNo = [](const QString& q) {
            Questions << q;
            return YesAnswer;
        };
        AskOpenFile = [](const QString&, const QString&) { return FileAnswer; };
        AskFolder = [] { return FileAnswer; };
        AskImagePlace = [](const QString&, int preselected) {
            PlacePreselected = preselected;
            return PlaceAnswer;
        };
        StartRavoIn = [](const QString& folder) {
            StartedIn << folder;
            return true;
        };
    }
    // The hooks are cleared before the base teardown so that none of these lambdas, or the globals
    // they touch, outlives the fixture.
    void TearDown() override {
        AskStateFileName = nullptr;
        AskYesNo = nullptr;
        AskOpenFile = nullptr;
        AskFolder = nullptr;
        AskImagePlace = nullptr;
        StartRavoIn = nullptr;
        WindowFixture::TearDown();
    }
    // ASSERT_TRUE inside a helper only returns from Show, not from the calling test, which then
    // goes on with a window that may not be exposed.
    static void Show(TMainForm& form) {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
};

TEST_F(Desktop, EveryStateOutcomeIsANoteAndANameWithoutAnEndingGetsState) {
    TMainForm form;
    Show(form);
    // F4 loads the quick state; with none saved yet the window shows only a note and no message
    // box.
    QTest::keyClick(&form, Qt::Key_F4);
    EXPECT_EQ(form.Notice(), "No quick state saved yet (F5 saves one)");
    EXPECT_TRUE(HostMessages.empty()) << "no box for a slot never saved";

    Regs[0] = 0x1234;
    // The name has no ending, so saving adds .state and no file called plain "mine" appears;
    // loading later finds the same file from the same bare name.
    StateAnswer = dir.File("mine");
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFile::exists(Path("mine.state")));
    EXPECT_FALSE(QFile::exists(Path("mine")));
    EXPECT_EQ(form.Notice(), "State saved to mine.state");

    Regs[0] = 0;
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier); // "mine" finds mine.state
    EXPECT_EQ(Regs[0], 0x1234);
    EXPECT_EQ(form.Notice(), "State loaded from mine.state");

    StateAnswer = dir.File("keep.bak"); // an ending of its own stays
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFile::exists(Path("keep.bak")));

    // A file that is not a valid state gives both a note and exactly one host message box, unlike
    // the missing quick slot earlier.
    Write("bad.state", "not a state");
    StateAnswer = dir.File("bad.state");
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(form.Notice(), "State not loaded: it is not a Ravo state");
    ASSERT_EQ(HostMessages.size(), 1u);
    form.close();
}

TEST_F(Desktop, NumberedSlotsSaveLoadAndShowTheirTimeInTheMenu) {
    TMainForm form;
    Show(form);
    Regs[0] = 0x3333;
    // Ctrl+digit saves to that numbered slot as ravo-N.state, and Alt+digit loads from it; loading
    // the empty slot 5 leaves the registers at the slot 3 values.
    QTest::keyClick(&form, Qt::Key_3, Qt::ControlModifier);
    ASSERT_TRUE(QFile::exists(Path("ravo-3.state")));
    Regs[0] = 0x9999;
    QTest::keyClick(&form, Qt::Key_9, Qt::ControlModifier);
    Regs[0] = 0;
    QTest::keyClick(&form, Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(Regs[0], 0x3333);
    QTest::keyClick(&form, Qt::Key_5, Qt::AltModifier);
    EXPECT_EQ(Regs[0], 0x3333);
    EXPECT_EQ(form.Notice(), "Slot 5 is empty (Ctrl+5 saves to it)");
    // KeyboardKey stays 0, so the modifier+digit presses were taken as commands and none was
    // passed on to the emulated keyboard.
    EXPECT_EQ(KeyboardKey, 0) << "no digit reached the machine";

    QMenu* menu = form.CreateContextMenu();
    QMenu* save = nullptr;
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == "Save to slot") save = a->menu();
    ASSERT_NE(save, nullptr);
    // The submenu has nine entries, slots 1 to 9, so slot N is at index N-1 and slot 3 is at index
    // 2.
    ASSERT_EQ(save->actions().size(), 9);
    // A saved slot's entry begins with its file's modification time in this format; an unsaved
    // slot reads "empty".
    const QString saved = QFileInfo(Path("ravo-3.state"))
                              .lastModified()
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_TRUE(save->actions().at(2)->text().startsWith("Slot 3: " + saved))
        << save->actions().at(2)->text().toStdString();
    EXPECT_TRUE(save->actions().at(3)->text().startsWith("Slot 4: empty"));
    save->actions().at(3)->trigger();
    EXPECT_TRUE(QFile::exists(Path("ravo-4.state")));
    delete menu;
    form.close();
}

// Each form lives in its own scope and is destroyed before the next one is built, so the third
// form starts fresh and can only get 0x4242 back from ravo-exit.state.
TEST_F(Desktop, ResumeWhereILeftOffKeepsTheMachineAtExitOnlyWhenOn) {
    {
        TMainForm form;
        Show(form);
        form.close();
        EXPECT_FALSE(QFile::exists(Path("ravo-exit.state"))) << "off by default";
    }
    {
        TMainForm form;
        Show(form);
        form.ToggleResumeAtStart();
        EXPECT_TRUE(form.ResumeAtStart());
        Regs[0] = 0x4242;
        form.close();
        EXPECT_TRUE(QFile::exists(Path("ravo-exit.state")));
    }
    Regs[0] = 0;
    TMainForm form;
    Show(form);
    EXPECT_EQ(Regs[0], 0x4242);
    form.close();
}

TEST_F(Desktop, FullScreenScalesTheFaceAndItsKeysAndComesBack) {
    TMainForm form;
    Show(form);
    form.SetZoom(1, false);
    QTest::keyClick(&form, Qt::Key_Return, Qt::AltModifier);
    ASSERT_TRUE(form.FullScreen());
    // The short wait lets the switch to full screen and the resize finish before the size is read.
    QTest::qWait(50);
    ASSERT_GT(form.width(), 0);
    // The face keeps its 790 by 312 shape and is centred in black; on a 1920 by 1080 screen the
    // scale is min(2.43, 3.46) = 2.43, so the face fills the width and starts about 161 pixels
    // down.
    const double scale = std::min(form.width() / 790.0, form.height() / 312.0);
    const QImage shot = form.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(Qt::black)) << "black around the face";
    // A key pressed where the scaled face shows it.
    const KeyPlace a = PlaceOfKey(17);
    const QPointF origin((form.width() - 790 * scale) / 2, (form.height() - 312 * scale) / 2);
    // Adding 5 before scaling aims inside key 17 rather than at its corner, so rounding cannot
    // land the press on a neighbour.
    const QPoint at = (origin + QPointF(a.x + 5, a.y + 5) * scale).toPoint();
    QTest::mousePress(&form, Qt::LeftButton, {}, at);
    EXPECT_EQ(MouseKey, 17);
    QTest::mouseRelease(&form, Qt::LeftButton, {}, at);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.FullScreen());
    // Leaving full screen restores the zoom-1 size set before entering it.
    EXPECT_EQ(form.size(), QSize(790, 312));
    form.close();
}

TEST_F(Desktop, SettingsWriteOnlyTheChangedValuesAndKeepTheRestOfRavoIni) {
    TMainForm form;
    Show(form);
    QDialog* dialog = form.CreateSettingsDialog();
    dialog->findChild<QSpinBox*>("CpuSpeed")->setValue(250);
    dialog->findChild<QCheckBox*>("SaveRom")->setChecked(true);
    dialog->findChild<QSpinBox*>("zoom")->setValue(2);
    dialog->findChild<QCheckBox*>("drawHostKeys")->setChecked(false);
    dialog->accept();
    // Only CpuSpeed changes in place; SaveRom, absent before, goes into a new Debugger section,
    // and the comment and Mine stay.
    EXPECT_EQ(ReadIniText(dir.File("ravo.ini")),
              "; my own notes\n[Settings]\nCpuSpeed=250\nMine=yes\n\n[Debugger]\nSaveRom=1\n");
    EXPECT_EQ(CpuSpeed, 250) << "applies at once";
    EXPECT_EQ(SaveRom, 1);
    // Zoom and drawHostKeys are window preferences kept in QSettings, not in ravo.ini; the zoom
    // asked for is passed through FitZoom with the screen's free area.
    EXPECT_EQ(form.Zoom(), FitZoom(2, 790, 312, form.screen()->availableGeometry().width(),
                                   form.screen()->availableGeometry().height()));
    EXPECT_FALSE(form.DrawHostKeys());
    EXPECT_EQ(QSettings("Ravo", "ravo").value("drawHostKeys").toBool(), false);
    EXPECT_EQ(form.Notice(), "Settings saved");

    dialog = form.CreateSettingsDialog();
    dialog->findChild<QSpinBox*>("RamSize")->setValue(0x8000);
    dialog->accept();
    EXPECT_EQ(IniInteger(ReadIniText(dir.File("ravo.ini")), "Settings", "RamSize", 0), 0x8000);
    // RamSize is written to the ini but not applied, because the machine's RAM is sized only at
    // start.
    EXPECT_EQ(RamSize, 0x4000) << "the RAM stays as it is until the next start";
    EXPECT_EQ(form.Notice(), "Settings saved; RamSize at the next start");
    form.close();
}

TEST_F(Desktop, CartridgesGoInAtTheNextResetAndTheOldImageIsKept) {
    Write("smp0.bin", QByteArray(8192, '\x11'));
    TMainForm form;
    Show(form);
    const std::uint32_t old = CartridgeHash(0);
    YesAnswer = false;
    // Answering no to the reset question keeps the old image running while the file is already
    // replaced: the previous contents go to a time-stamped backup and smp0.bin is refilled with
    // zeros of the same size.
    form.NewCartridge(0);
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_TRUE(Questions[0].endsWith("Reset now?"));
    EXPECT_EQ(QFile(Path("smp0-20261216-020304.bin")).size(), 8192);
    QFile blank(Path("smp0.bin"));
    ASSERT_TRUE(blank.open(QIODevice::ReadOnly));
    EXPECT_EQ(blank.readAll(), QByteArray(8192, '\0'));
    EXPECT_EQ(CartridgeHash(0), old) << "the machine keeps the old image until a reset";

    Write("game.bin", QByteArray(100, '\x22'));
    FileAnswer = Path("game.bin");
    YesAnswer = true;
    // Inserting copies the chosen file into the slot's smpN.bin, and answering yes resets at once,
    // so the slot shows as present.
    form.InsertCartridge(1);
    EXPECT_TRUE(QFile::exists(Path("smp1.bin")));
    EXPECT_TRUE(SmpSlots[1].present) << "reset at once";

    form.EjectCartridge(1);
    EXPECT_FALSE(QFile::exists(Path("smp1.bin")));
    EXPECT_FALSE(SmpSlots[1].present);
    form.close();
}

TEST_F(Desktop, ADroppedImageGoesWhereThePersonSaysPreselectedByItsName) {
    TMainForm form;
    Show(form);
    Write("smp1-saved.bin", QByteArray(512, '\x33'));
    PlaceAnswer = -1;
    // The image's name makes the window preselect place 2; answering -1 cancels, and no file is
    // copied.
    form.DropFile(Path("smp1-saved.bin"));
    EXPECT_EQ(PlacePreselected, 2);
    EXPECT_FALSE(QFile::exists(Path("smp1.bin"))) << "cancelled";
    PlaceAnswer = 0;
    YesAnswer = true;
    // Place 0 replaces the ROM: the old rom.bin is kept under a time-stamped name, and the reset
    // then reads the new image into Rom.
    form.DropFile(Path("smp1-saved.bin"));
    EXPECT_TRUE(QFile::exists(Path("rom-20261216-020304.bin"))) << "the old ROM kept";
    EXPECT_EQ(Rom[0x8000 - RomBase], 0x33) << "the reset read the new ROM";

    // A state dropped as the toolkit delivers it: accepted on entering, loaded on the drop.
    Regs[0] = 0x5151;
    // F5 writes the quick state ravo.state, which the drag below then carries.
    QTest::keyClick(&form, Qt::Key_F5);
    Regs[0] = 0;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Path("ravo.state"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    // The drop event is only meaningful after the enter event has been accepted, so enter is sent
    // and checked first, as in a real drag.
    QApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&form, &drop);
    EXPECT_EQ(Regs[0], 0x5151);
    QMimeData text;
    text.setUrls({QUrl::fromLocalFile(Path("notes.txt"))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
    // A file that is neither .state nor .bin is refused on entering, so no drop would follow.
    QApplication::sendEvent(&form, &refused);
    EXPECT_FALSE(refused.isAccepted()) << "only a .state or a .bin";
    form.close();
}

TEST_F(Desktop, OpenFolderStartsRavoThereAndRemembersIt) {
    TMainForm form;
    Show(form);
    const QString other = QDir(Folder()).filePath("other");
    ASSERT_TRUE(QDir().mkpath(other));
    FileAnswer = other;
    // OpenFolder hands the chosen folder to StartRavoIn, closes this window and adds the folder to
    // the recent list.
    form.OpenFolder();
    EXPECT_EQ(StartedIn, QStringList{other});
    EXPECT_FALSE(form.isVisible()) << "this window closed";
    EXPECT_EQ(form.RecentFolders(), QStringList{other});
    TMainForm next;
    // A new form, never shown, sees the folder in its Recent folders submenu, so the list was
    // stored beyond the first window.
    QMenu* menu = next.CreateContextMenu();
    bool listed = false;
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == "Recent folders")
            listed = a->menu()->actions().size() == 1 && a->menu()->actions()[0]->text() == other;
    EXPECT_TRUE(listed);
    delete menu;
}

TEST_F(Desktop, AScreenshotOfAnInstalledRavoGoesToThePicturesFolderWithItsWholePath) {
    const QString pictures = QDir(Folder()).filePath("Pictures/ravo");
    // The folder is set before the form is built and cleared right after F12, so later tests save
    // screenshots in the default place again.
    ScreenshotFolder = pictures.toStdString();
    TMainForm form;
    Show(form);
    QTest::keyClick(&form, Qt::Key_F12);
    ScreenshotFolder.clear();
    // The picture goes into the nested folder, created because it did not exist, and the note
    // gives its whole path rather than only the file name.
    const QString shot = pictures + "/ravo-20261216-020304.png";
    EXPECT_TRUE(QFile::exists(shot)) << "the folder made when missing";
    EXPECT_EQ(form.Notice(), "Screenshot saved as " + shot);
    EXPECT_FALSE(QFile::exists(Path("ravo-20261216-020304.png")));
    form.close();
}

} // namespace
} // namespace ravo
