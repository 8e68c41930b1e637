// The window's comforts on the offscreen platform: keys that never reach the machine, pause,
// fast-forward, screenshots, paste, zoom with scaled hit testing, the menu and the preferences.
#include <map>

#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "window/Debug.h"
#include "frontend/Commands.h"
#include "frontend/Face.h"
#include "window/Main.h"
#include "frontend/Session.h"
#include "frontend/Typing.h"
#include "machine/Keyboard.h"
#include "machine/Rtc.h"

namespace ravo {
namespace {

// Each test builds its own TMainForm on the offscreen platform, in the folder the base fixture
// prepares.
class Comforts : public test::WindowFixture {
  protected:
    void SetUp() override {
        // The base SetUp runs first, so the files written below land in its folder.
        WindowFixture::SetUp();
        // A machine that runs no steps: only the timers and the test change its state.
        Write("rom.bin", QByteArray(0x7F00, '\xFF'));
        WriteIni("[Settings]\nCpuSpeed=0\n");
        // The skin gives the window its face; the zoom and screenshot tests check sizes taken from
        // it.
        CopyBuiltSkin();
        // A fixed host clock, so the F12 test can expect file names stamped with this moment.
        Host.LocalTime = [] { return HostDateTime{2026, 5, 4, 1, 12, 30, 15}; };
    }
    static void Show(TMainForm& form) {
        // A failed ASSERT here ends only this helper, not the test that called it.
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    static void Key(TMainForm& form, QTest::KeyAction action, Qt::Key key,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        // The text is what the key would type; modifier keys are sent with none.
        QTest::sendKeyEvent(action, &form, key, text, modifiers);
    }
    static void Click(TMainForm& form, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        Key(form, QTest::Press, key, modifiers);
        Key(form, QTest::Release, key, modifiers);
    }
    // All four timers must run here, and all four must stand in RealTimersStand, so a mix of
    // running and stopped timers fails both checks.
    static bool RealTimersRun(TMainForm& form) {
        return form.RunTimer.isEnabled() && form.RtcTimer.isEnabled() && form.SecTimer.isActive() &&
               form.RefreshTimer.isActive();
    }
    static bool RealTimersStand(TMainForm& form) {
        return !form.RunTimer.isEnabled() && !form.RtcTimer.isEnabled() &&
               !form.SecTimer.isActive() && !form.RefreshTimer.isActive();
    }
};

TEST_F(Comforts, KeysWithCtrlOrAltAndTabNeverReachTheMachine) {
    TMainForm form;
    Show(form);
    // The host's A is the machine's key 17; the cases below check that nothing moves it.
    Key(form, QTest::Press, Qt::Key_A, {}, "a");
    ASSERT_EQ(KeyboardKey, 17);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    } cases[] = {
        // QTest sends the modifier's own press and release around a key sent with it.
        {Qt::Key_Control, Qt::NoModifier, ""}, {Qt::Key_Minus, Qt::ControlModifier, "-"},
        {Qt::Key_X, Qt::AltModifier, "x"},     {Qt::Key_Alt, Qt::NoModifier, ""},
        {Qt::Key_Tab, Qt::NoModifier, "\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, so a flag raised by one case cannot make a later one pass or
        // fail.
        IrqC8 = false;
        Key(form, QTest::Press, c.key, c.modifiers, c.text);
        EXPECT_EQ(KeyboardKey, 17) << "the press selects nothing";
        EXPECT_FALSE(IrqC8);
        Key(form, QTest::Release, c.key, c.modifiers, c.text);
        EXPECT_EQ(KeyboardKey, 17) << "nor does its release let go of the key held";
    }
    EXPECT_EQ(form.Zoom(), 1) << "Ctrl+- zoomed out no further than 1";
    // Shift is not filtered, so its release lets go of key 17 and leaves 0; this shows the
    // releases above were held back, not that every release is ignored.
    Key(form, QTest::Press, Qt::Key_Shift, Qt::ShiftModifier);
    Key(form, QTest::Release, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(KeyboardKey, 0) << "other keys going up still let go";
}

TEST_F(Comforts, PauseStopsEverythingAndResumesFromThePhase) {
    TMainForm form;
    Show(form);
    Click(form, Qt::Key_Pause);
    EXPECT_TRUE(SessionPaused);
    EXPECT_TRUE(RealTimersStand(form));
    EXPECT_EQ(form.Notice(), "PAUSED");
    // On a loaded host the second may already be overdue when the pause comes (0): it then
    // falls due at once on resuming.
    const std::uint32_t secondDue = TimerDueIn(SecTimerId);
    EXPECT_LE(secondDue, 1000u);
    QTest::qWait(30);
    EXPECT_EQ(TimerDueIn(SecTimerId), secondDue) << "nothing moves while paused";
    // Tab while paused must not start fast-forward.
    Click(form, Qt::Key_Tab);
    EXPECT_FALSE(form.FastForwarding()) << "a paused machine does not fast-forward";

    Click(form, Qt::Key_Pause);
    EXPECT_FALSE(SessionPaused);
    EXPECT_TRUE(RealTimersRun(form));
    // On resuming, the second timer restarts with the time that was left: if 640 ms were due at
    // the pause, the interval is 640, not 1000.
    EXPECT_EQ(form.SecTimer.interval(), static_cast<int>(secondDue))
        << "the second goes on from where it stood";
    EXPECT_EQ(form.Notice(), "");
}

TEST_F(Comforts, TabHeldFastForwardsEveryTimerAndItsReleaseGoesBackToNormal) {
    TMainForm form;
    Show(form);
    const Byte second = RtcRegs[RtcSeconds];
    Key(form, QTest::Press, Qt::Key_Tab, {}, "\t");
    // A second press with no release between, as auto-repeat sends it, must not toggle
    // fast-forward off.
    Key(form, QTest::Press, Qt::Key_Tab, {}, "\t"); // the host's repeat
    EXPECT_TRUE(form.FastForwarding());
    EXPECT_TRUE(RealTimersStand(form));
    EXPECT_TRUE(form.Notice().startsWith("FAST-FORWARD"));
    // With the real timers standing, only the fast slices can move the clock on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RtcRegs[RtcSeconds] != second; }, 10000));
    // A release the host's repeat follows at once goes unnoticed.
    Key(form, QTest::Release, Qt::Key_Tab, {}, "\t");
    Key(form, QTest::Press, Qt::Key_Tab, {}, "\t");
    // Long enough for a delayed release to act if the press had not cancelled it.
    QTest::qWait(100);
    EXPECT_TRUE(form.FastForwarding());
    Key(form, QTest::Release, Qt::Key_Tab, {}, "\t");
    // A release with no press after it ends fast-forward only after a short delay, so the test
    // waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.FastForwarding(); }));
    EXPECT_FALSE(form.FastTimer.isActive());
    EXPECT_TRUE(RealTimersRun(form));
}

TEST_F(Comforts, F12SavesTheFaceWithANumberWithinTheSameSecond) {
    TMainForm form;
    Show(form);
    Click(form, Qt::Key_F12);
    // Both presses fall in the same second of the fixed clock, so the second picture gets the -1
    // suffix.
    Click(form, Qt::Key_F12);
    const QString first = Path("ravo-20260504-123015.png");
    const QString second = Path("ravo-20260504-123015-1.png");
    ASSERT_TRUE(QFile::exists(first));
    ASSERT_TRUE(QFile::exists(second));
    const QImage saved(first);
    EXPECT_EQ(saved.size(), QSize(790, 312));
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              form.FaceBuffer.convertToFormat(QImage::Format_RGB32));
    // The pattern and Hidden also catch hidden or partly written files that end in something after
    // .png.
    EXPECT_EQ(QDir(Folder()).entryList({"*.png*"}, QDir::Files | QDir::Hidden).size(), 2)
        << "no file left behind but the pictures";
}

TEST_F(Comforts, PasteTypesThroughTheRunTickAndAnyPressStopsIt) {
    TMainForm form;
    Show(form);
    form.PasteText(QStringLiteral("ab~"));
    // The tilde cannot be typed on the machine, so it is dropped and counted in the notice.
    EXPECT_EQ(form.Notice(), "1 character skipped");
    EXPECT_TRUE(Pasting());
    // Pasted characters are pressed from the run tick, not at once, so the test waits for the
    // first one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeyboardKey == KeyOfChar('A'); }, 5000));
    Key(form, QTest::Press, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(Pasting());
    EXPECT_EQ(KeyboardKey, 0) << "the pasted key let go";

    form.PasteText(QStringLiteral("ab"));
    // A mouse press stops pasting just as a key press does; the release follows only to leave the
    // mouse state balanced.
    QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(Pasting());
    QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(10, 10));
}

TEST_F(Comforts, ZoomScalesTheFaceAndItsKeysNeverBeyondTheScreen) {
    TMainForm form;
    Show(form);
    Click(form, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 2);
    EXPECT_EQ(form.size(), QSize(1580, 624));
    // Key 20 lies at (600, 120) of the face.
    QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(1200, 240));
    EXPECT_EQ(MouseKey, 20);
    QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(1200, 240));
    const QImage shown = form.grab().toImage();
    // 1201 / 2 and 241 / 2 round down to 600 and 120, so the shown pixel copies the face pixel
    // without blending.
    EXPECT_EQ(shown.pixel(1201, 241), form.FaceBuffer.pixel(600, 120)) << "nearest neighbour";

    // Three presses ask for zoom 4, but 790 × 4 = 3160 is wider than 2560, while 790 × 3 = 2370
    // and 312 × 3 = 936 fit, so the zoom stops at 3.
    for (int i = 0; i < 3; ++i) Click(form, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form.Zoom(), 3) << "four times would not fit the 2560 x 1440 screen";
    EXPECT_TRUE(form.screen()->availableGeometry().contains(form.frameGeometry()));
    EXPECT_EQ(QSettings("Ravo", "ravo").value("zoom").toInt(), 3) << "kept for the next start";
    // Ctrl+0 returns to zoom 1 and the face's own size.
    Click(form, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 1);
    EXPECT_EQ(form.size(), QSize(790, 312));
}

// --scale is for that start only; a zoom key pressed in it is kept as always.
TEST_F(Comforts, TheZoomKeptStartsTheNextWindowUnlessTheCommandLineSaysOtherwise) {
    QSettings("Ravo", "ravo").setValue("zoom", 2);
    {
        TMainForm form;
        EXPECT_EQ(form.Zoom(), 2);
    }
    // StartZoom overrides the stored zoom for this window only; 0 below means no override.
    StartZoom = 3;
    {
        TMainForm form;
        EXPECT_EQ(form.Zoom(), 3);
    }
    EXPECT_EQ(QSettings("Ravo", "ravo").value("zoom").toInt(), 2) << "--scale is not kept";
    StartZoom = 0;
    {
        TMainForm form;
        EXPECT_EQ(form.Zoom(), 2);
    }
    StartZoom = 3;
    TMainForm form;
    Show(form);
    // Even under StartZoom 3, the zoom keys change the zoom and store it: 3 goes to 2, then to 1,
    // which is saved.
    Click(form, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 2);
    Click(form, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(QSettings("Ravo", "ravo").value("zoom").toInt(), 1) << "the zoom keys are kept";
}

TEST_F(Comforts, TheMenuListsEveryCommandWithItsKeyAndRunsIt) {
    TMainForm form;
    Show(form);
    QMenu* menu = form.CreateContextMenu();
    QStringList texts;
    std::map<QString, QStringList> submenus; // a numbered row's items, and each cartridge slot's
    for (QAction* a : menu->actions()) {
        texts << a->text();
        if (a->menu())
            for (QAction* item : a->menu()->actions()) submenus[a->text()] << item->text();
    }
    // Turns the table's key text into the platform's displayed form, which is how the menu shows
    // it.
    const auto native = [](const std::string& key) {
        return QKeySequence(QString::fromStdString(key)).toString(QKeySequence::NativeText);
    };
    for (const Command& c : Commands) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // Four cases: a numbered row with keys gets its own submenu; a numbered row without keys
        // appears in each cartridge slot's submenu; a keyed command appears once as its name, a
        // tab and its key; any other command appears once by name.
        if (c.count && c.key[0]) {
            // A submenu of the row's name, one item for each number with its own key.
            const QStringList& items = submenus[name];
            ASSERT_EQ(items.size(), c.count);
            for (int n = c.first; n < c.first + c.count; ++n)
                EXPECT_TRUE(items[n - c.first].endsWith('\t' + native(NumberedKey(c, n))));
        } else if (c.count) {
            for (int n = c.first; n < c.first + c.count; ++n)
                EXPECT_TRUE(submenus[QStringLiteral("Cartridge in slot %1").arg(n)].contains(name));
        } else if (c.key[0]) {
            EXPECT_EQ(texts.filter(name + '\t' + native(c.key)).size(), 1);
        } else {
            EXPECT_EQ(texts.count(name), 1);
        }
    }
    // The menu's first action is Pause.
    menu->actions().at(0)->trigger(); // Pause
    EXPECT_TRUE(SessionPaused);
    // The caller owns the menu CreateContextMenu returns; it is rebuilt so the new menu shows the
    // paused state as checked.
    delete menu;
    menu = form.CreateContextMenu();
    EXPECT_TRUE(menu->actions().at(0)->isChecked());
    delete menu;
}

// The toolkit reads each command's key as the one key, with the same modifiers, that the table's
// own reader (and so the page) sees.
TEST(CommandKeys, TheToolkitReadsEachAsTheTableDoes) {
    for (const Command& c : Commands) {
        if (!c.key[0]) continue; // the menu's alone
        // std::max makes an unnumbered command go round once, with n equal to first.
        for (int n = c.first; n < c.first + std::max(c.count, 1); ++n) {
            const std::string key = NumberedKey(c, n);
            SCOPED_TRACE(key);
            KeyChord chord;
            ASSERT_TRUE(ParseCommandKey(key, chord));
            const QKeySequence sequence(QString::fromStdString(key));
            // Each command key must read as exactly one chord, not a sequence of chords.
            ASSERT_EQ(sequence.count(), 1);
            const QKeyCombination k = sequence[0];
            EXPECT_NE(k.key(), Qt::Key_unknown);
            EXPECT_EQ(k.keyboardModifiers().testFlag(Qt::ControlModifier), chord.ctrl);
            EXPECT_EQ(k.keyboardModifiers().testFlag(Qt::AltModifier), chord.alt);
            EXPECT_EQ(k.keyboardModifiers().testFlag(Qt::ShiftModifier), chord.shift);
            // The key alone, without its modifiers, is compared in portable text with the key name
            // the table's reader returns.
            EXPECT_EQ(QKeySequence(k.key()).toString(QKeySequence::PortableText),
                      QString::fromStdString(chord.key));
        }
    }
}

TEST_F(Comforts, HostKeysDrawnPressedIsAPreference) {
    TMainForm form;
    Show(form);
    // With refreshes stopped, the face changes only through the calls under test.
    form.RefreshTimer.stop();
    const QImage face = form.FaceBuffer;
    // Drawing host keys starts on; this first toggle turns it off and stores false.
    form.ToggleDrawHostKeys();
    EXPECT_FALSE(form.DrawHostKeys());
    EXPECT_FALSE(QSettings("Ravo", "ravo").value("drawHostKeys").toBool());
    Key(form, QTest::Press, Qt::Key_A, {}, "a");
    EXPECT_EQ(KeyboardKey, 17);
    EXPECT_EQ(form.FaceBuffer, face);
    form.ToggleDrawHostKeys();
    // Turning drawing back on redraws at once the key already held.
    EXPECT_NE(form.FaceBuffer, face) << "the key held is drawn at once";
    // The pointer on the same key draws it once: letting go of both gives the first look back.
    const KeyPlace a = PlaceOfKey(17);
    // Three pixels inside the key's place, so the press lands on key 17 and not on its edge.
    QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(a.x + 3, a.y + 3));
    Key(form, QTest::Release, Qt::Key_A, {}, "a");
    QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(a.x + 3, a.y + 3));
    EXPECT_EQ(form.FaceBuffer, face);
}

TEST_F(Comforts, TheDebugWindowOpensBesideTheFace) {
    TMainForm main;
    TDebugForm debug;
    // F3 calls this hook, which places the debug window next to the main one.
    Host.ShowDebugger = &ShowDebugWindowBeside;
    Show(main);
    Click(main, Qt::Key_F3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&debug));
    EXPECT_FALSE(debug.frameGeometry().intersects(main.frameGeometry()));
    // Beside the face, yet still wholly inside the screen's available area.
    EXPECT_TRUE(main.screen()->availableGeometry().contains(debug.frameGeometry()));
    debug.close();
}

} // namespace
} // namespace ravo
