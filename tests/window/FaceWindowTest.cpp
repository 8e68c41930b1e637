// The face on the real window: keys pressed and released with the mouse and the host keyboard,
// the close and reset keys, dragging, the F2 label strips, missing skin files, the LCD painter
// and the skin the build draws.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "frontend/Face.h"
#include "frontend/KeyHold.h"
#include "frontend/LcdPicture.h"
#include "window/Main.h"
#include "frontend/Session.h"
#include "machine/IoSystem.h"
#include "machine/Keyboard.h"
#include "machine/Lcd.h"

namespace ravo {
namespace {

using test::HostMessages;
using Messages = std::vector<std::string>;

// The test skin: a face whose every pixel differs from its neighbours, so a moved label shows;
// key frames two pixels wide, red when pressed and blue when raised, lime inside; overlay bands
// of one colour each.
const QRgb PressedFrame = qRgb(200, 0, 0);
const QRgb RaisedFrame = qRgb(0, 0, 200);
const QRgb Lime = qRgb(0, 255, 0);

// Red is the low byte of x, green the low byte of y and blue steps by 0x40 for each 256 columns,
// so no pixel matches its neighbours; for example (300, 10) gives red 44, green 10, blue 0x80.
QRgb FacePixel(int x, int y) { return qRgb(x & 0xFF, y & 0xFF, 0x40 + (x >> 8) * 0x40); }
// Each band gets its own red, so band 3 is (70, 100, 200), and a swapped strip shows which band it
// came from.
QRgb BandColour(int band) { return qRgb(10 + 20 * band, 100, 200); }

// Fills the whole face with the neighbour-distinct pattern, so any copied, shifted or swapped
// region can be checked against the pixels the pattern gives at its place.
QImage TestFace() {
    QImage face(FaceWidth, FaceHeight, QImage::Format_RGB32);
    for (int y = 0; y < FaceHeight; ++y)
        for (int x = 0; x < FaceWidth; ++x) face.setPixel(x, y, FacePixel(x, y));
    return face;
}

// Lays out the keys sheet as the tests expect it: for each block the pressed picture sits at
// sourceX and the raised picture one block width to its right, on the same rows. Each picture is a
// two-pixel frame around the lime ground left by the fill, so a key 40 wide has frame columns 0,
// 1, 38 and 39.
QImage TestKeys() {
    QImage keys(KeysWidth, KeysHeight, QImage::Format_RGB32);
    keys.fill(Lime);
    for (const KeyBlock& b : KeyBlocks) {
        for (const bool pressed : {true, false}) {
            // The pressed picture starts at sourceX and the raised one at sourceX + width.
            const int x0 = b.sourceX + (pressed ? 0 : b.width);
            for (int y = 0; y < b.height; ++y)
                for (int x = 0; x < b.width; ++x)
                    if (x < 2 || y < 2 || x >= b.width - 2 || y >= b.height - 2)
                        keys.setPixel(x0 + x, b.sourceY + y, pressed ? PressedFrame : RaisedFrame);
        }
    }
    return keys;
}

// Band i covers rows LabelStripHeight * i up to the next band, all in one colour, so a swapped
// strip can be told apart from its neighbours.
QImage TestOverlay() {
    QImage overlay(OverlayWidth, OverlayHeight, QImage::Format_RGB32);
    for (int band = 0; band < LabelStrips; ++band)
        for (int y = 0; y < LabelStripHeight; ++y)
            for (int x = 0; x < OverlayWidth; ++x)
                overlay.setPixel(x, LabelStripHeight * band + y, BandColour(band));
    return overlay;
}

// Counts the window's paint events and where they paint.
class PaintCounter : public QObject {
  public:
    // Only records the rectangle; returning false lets the paint event reach the window, so
    // counting changes nothing that is drawn.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            rects.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
    std::vector<QRect> rects;
};

// Each test builds its own TMainForm after SetUp has written the ROM and settings files, and most
// tests also write the test skin before the form is made, so the form loads what the test chose.
class FaceWindow : public test::WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // A machine that runs no steps, so nothing but the test changes its state.
        Write("rom.bin", QByteArray(0x7F00, '\xFF'));
        WriteIni("[Settings]\nCpuSpeed=0\n");
    }

    // The three files are saved under the names the form loads the skin from, always as BMP; a
    // test that wants another format or a broken file overwrites one of them afterwards.
    void WriteTestSkin() const {
        ASSERT_TRUE(TestFace().save(Path(FaceFileName), "BMP"));
        ASSERT_TRUE(TestKeys().save(Path(KeysFileName), "BMP"));
        ASSERT_TRUE(TestOverlay().save(Path(OverlayFileName), "BMP"));
    }

    // Shown, with the timers still so that only the test paints.
    static void Show(TMainForm& form) {
        // The timers are stopped only after the window is exposed; processEvents then handles any
        // events already queued before the test starts looking.
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.RefreshTimer.stop();
        form.RunTimer.setEnabled(false);
        form.RtcTimer.setEnabled(false);
        form.SecTimer.stop();
        QCoreApplication::processEvents();
    }

    // Renders the widget as it paints itself, so tests compare what the window shows with
    // FaceBuffer rather than trusting the buffer alone.
    static QImage OnWindow(TMainForm& form) { return form.grab().toImage(); }

    static void Press(TMainForm& form, QPoint p) {
        QTest::mousePress(&form, Qt::LeftButton, {}, p);
    }
    static void Release(TMainForm& form, QPoint p) {
        QTest::mouseRelease(&form, Qt::LeftButton, {}, p);
    }
    static void Move(TMainForm& form, QPoint p) { QTest::mouseMove(&form, p); }

    // Samples the key's leftmost column, five rows down. It lies in the two-pixel frame in both
    // pictures and does not move with the one-pixel label shift, so it reads red when pressed and
    // blue when raised.
    static QRgb FrameOf(const QImage& face, int key) {
        const KeyPlace place = PlaceOfKey(key);
        return face.pixel(place.x, place.y + 5);
    }
};

// ---------------------------------------------------------------------------------------------
// Keys under the mouse

struct MouseCase {
    const char* name;
    QPoint at;
    int key; // 0: a gap
};

// Points in the form's coordinates and the key each should hit. The grid cases are points inside
// one block's area that must still resolve to a key of block 2.
const MouseCase MouseCases[] = {
    {"block 2, column 3", {600, 120}, 20},
    {"block 1's grid, block 2's key", {526, 134}, 26},
    {"block 0's grid, block 2's key", {500, 103}, 17},
    {"the wide key", {650, 270}, 60},
    {"the taller keys of block 1", {552, 56}, 3},
    {"the last key", {762, 275}, 63},
    {"a gap in block 2", {518, 103}, 0},
    {"between two rows", {500, 121}, 0},
};

TEST_F(FaceWindow, KeysGoDownAndUpUnderTheMouse) {
    WriteTestSkin();
    TMainForm form;
    Show(form);
    for (const MouseCase& c : MouseCases) {
        SCOPED_TRACE(c.name);
        // A copy taken before the press, so a gap can be checked to draw nothing and a released
        // key to restore its label exactly.
        const QImage before = form.FaceBuffer;
        // Cleared before each press so that each case sees only its own interrupt.
        IrqC8 = false;
        Press(form, c.at);
        EXPECT_EQ(MouseKey, c.key);
        EXPECT_EQ(IrqC8, c.key != 0) << "the machine hears of a machine key";
        if (c.key == 0) {
            EXPECT_EQ(form.FaceBuffer, before) << "nothing drawn";
            Release(form, c.at);
            continue;
        }
        const KeyPlace place = PlaceOfKey(c.key);
        const KeyBlock& b = KeyBlocks[place.block];
        // The label area is inset four pixels from each edge, which keeps it clear of the
        // two-pixel frame even after it moves one pixel.
        const QRect label(place.x + 4, place.y + 4, b.width - 8, b.height - 8);
        EXPECT_EQ(FrameOf(form.FaceBuffer, c.key), PressedFrame);
        // A pressed key's label is the raised label shifted by (1, 1); for a key whose label
        // starts at x + 4, that pixel now shows at x + 5.
        EXPECT_EQ(form.FaceBuffer.copy(label.translated(1, 1)), before.copy(label))
            << "the label moved one pixel right and down";
        EXPECT_EQ(OnWindow(form).copy(place.x, place.y, b.width, b.height),
                  form.FaceBuffer.copy(place.x, place.y, b.width, b.height))
            << "the window shows the pressed key";

        // The pointer key drops to 0 at once on release, but MouseKey keeps the key until
        // MinKeyHoldMs has been advanced, so a quick click still lasts long enough for the
        // machine.
        IrqC8 = false;
        Release(form, c.at);
        EXPECT_EQ(PointerKey, 0);
        EXPECT_EQ(MouseKey, c.key) << "the machine sees the key its least hold";
        AdvanceKeyHolds(MinKeyHoldMs);
        EXPECT_EQ(MouseKey, 0);
        EXPECT_FALSE(IrqC8) << "a release tells the machine nothing";
        EXPECT_EQ(FrameOf(form.FaceBuffer, c.key), RaisedFrame);
        EXPECT_EQ(form.FaceBuffer.copy(label), before.copy(label)) << "the label moved back";
        EXPECT_EQ(OnWindow(form).pixel(place.x, place.y + 5), RaisedFrame);
    }
    EXPECT_TRUE(form.isVisible());
}

// A right-button press must neither select a key nor redraw the face.
TEST_F(FaceWindow, OnlyTheLeftButtonPressesKeys) {
    WriteTestSkin();
    TMainForm form;
    Show(form);
    const QImage face = form.FaceBuffer;
    QTest::mousePress(&form, Qt::RightButton, {}, {600, 120});
    EXPECT_EQ(MouseKey, 0);
    EXPECT_EQ(form.FaceBuffer, face);
    QTest::mouseRelease(&form, Qt::RightButton, {}, {600, 120});
}

TEST_F(FaceWindow, TheCloseKeyClosesOnlyWhenReleasedOnIt) {
    WriteTestSkin();
    TMainForm form;
    Show(form);
    // The close key raises no interrupt when pressed. Its action waits for a release on the key,
    // and moving off the key first cancels it.
    Press(form, {500, 40});
    EXPECT_EQ(MouseKey, CloseKey);
    EXPECT_FALSE(IrqC8);
    EXPECT_EQ(FrameOf(form.FaceBuffer, CloseKey), PressedFrame);
    Move(form, {500, 100});
    EXPECT_EQ(MouseKey, 0) << "the key pops up as the pointer leaves it";
    EXPECT_EQ(FrameOf(form.FaceBuffer, CloseKey), RaisedFrame);
    Release(form, {500, 40});
    EXPECT_TRUE(form.isVisible());

    Press(form, {500, 40});
    // A move that stays inside the key keeps it pressed, so the release still counts as on the
    // key.
    Move(form, {517, 54}); // still on the key
    EXPECT_EQ(MouseKey, CloseKey);
    Release(form, {517, 54});
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(RunStopped) << "the window's shut-down ran";
    EXPECT_TRUE(QFile::exists(Path("rtc.bin")));
}

TEST_F(FaceWindow, TheResetKeyResetsTheMachineWhenReleasedOnIt) {
    WriteTestSkin();
    TMainForm form;
    Show(form);
    // The PC left by start-up, which ran the machine reset, is what a reset must give back.
    const Word resetPc = Regs[PC];
    for (const bool leaveFirst : {true, false}) {
        SCOPED_TRACE(leaveFirst ? "pointer left the key" : "released on the key");
        // PC and RAM are set to marks before each round, so the round shows whether a reset
        // happened and whether it left RAM alone.
        Regs[PC] = 0x1234;
        Ram[0x100] = 0x5A;
        Press(form, {500, 75});
        EXPECT_EQ(MouseKey, ResetKey);
        EXPECT_FALSE(IrqC8);
        if (leaveFirst) Move(form, {480, 75});
        Release(form, {500, 75});
        EXPECT_EQ(MouseKey, 0);
        EXPECT_EQ(Regs[PC], leaveFirst ? 0x1234 : resetPc);
        EXPECT_EQ(Ram[0x100], 0x5A) << "RAM is not cleared";
        EXPECT_EQ(FrameOf(form.FaceBuffer, ResetKey), RaisedFrame);
    }
    EXPECT_TRUE(form.isVisible());
}

// A press while another key is still drawn pressed (the button went up elsewhere, for one) pops
// the old key up first; losing the focus lets go of both key sources.
TEST_F(FaceWindow, ANewPressOrLosingTheFocusPopsTheKeyUp) {
    WriteTestSkin();
    TMainForm form;
    Show(form);
    // A second press without a release in between, as when the button went up outside the window.
    Press(form, {600, 120});
    Press(form, {526, 134});
    EXPECT_EQ(PointerKey, 26);
    EXPECT_EQ(MouseKey, 20) << "the first key has its least hold first";
    AdvanceKeyHolds(MinKeyHoldMs);
    // Once the first key's minimum hold has run out, MouseKey moves on to the key still under the
    // pointer.
    AdvanceKeyHolds(10);
    EXPECT_EQ(MouseKey, 26);
    EXPECT_EQ(FrameOf(form.FaceBuffer, 20), RaisedFrame);
    EXPECT_EQ(FrameOf(form.FaceBuffer, 26), PressedFrame);

    // A host key held at the same time, so that losing the focus can be seen to release both
    // sources.
    QTest::sendKeyEvent(QTest::Press, &form, Qt::Key_A, QStringLiteral("a"), Qt::NoModifier);
    EXPECT_EQ(KeyboardKey, 17);

    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Activating another window takes the focus from the form; the key sources clear at once,
    // while MouseKey still waits out its minimum hold.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(PointerKey, 0);
    EXPECT_EQ(KeyboardKey, 0);
    AdvanceKeyHolds(MinKeyHoldMs);
    EXPECT_EQ(MouseKey, 0);
    EXPECT_EQ(FrameOf(form.FaceBuffer, 26), RaisedFrame);
    Release(form, {526, 134});
}

// A press off the keys moves the window with the pointer (here the platform has no window
// manager to hand the move to).
TEST_F(FaceWindow, APressOffTheKeysDragsTheWindow) {
    WriteTestSkin();
    TMainForm form;
    Show(form);
    const QPoint start = form.pos();
    const QImage before = form.FaceBuffer;
    // The point is one of the gaps listed above, so the press starts a drag instead of a key.
    Press(form, {518, 103});
    Move(form, {538, 113});
    // The window moves by the pointer's travel: from (518, 103) to (538, 113) is (20, 10).
    EXPECT_EQ(form.pos(), start + QPoint(20, 10));
    Release(form, {538, 113});
    // With no button held a move neither drags nor presses the key under the pointer.
    Move(form, {600, 120}); // no button: no move, no key
    EXPECT_EQ(form.pos(), start + QPoint(20, 10));
    EXPECT_EQ(MouseKey, 0);
    EXPECT_EQ(form.FaceBuffer, before);
}

// ---------------------------------------------------------------------------------------------
// Host keyboard

struct HostKeyCase {
    Qt::Key qtKey;
    const char* text;
    int key; // KeyboardKey while held
};

// Upper- and lower-case letters select the same machine key. Keys with no text (arrows, page keys,
// F6 to F9) are matched by key code, while 0 marks host keys that select nothing, such as Home,
// End, F3, tilde and an accented letter.
const HostKeyCase HostKeyCases[] = {
    {Qt::Key_A, "a", 17},       {Qt::Key_A, "A", 17},          {Qt::Key_Q, "q", 48},
    {Qt::Key_W, "w", 19},       {Qt::Key_1, "1", 3},           {Qt::Key_Minus, "-", 16},
    {Qt::Key_Period, ".", 53},  {Qt::Key_Backslash, "\\", 46}, {Qt::Key_AsciiTilde, "~", 0},
    {Qt::Key_Eacute, "é", 0},  {Qt::Key_Left, "", 51},        {Qt::Key_Up, "", 50},
    {Qt::Key_Right, "", 54},    {Qt::Key_Down, "", 58},        {Qt::Key_Backspace, "\b", 55},
    {Qt::Key_Return, "\r", 56}, {Qt::Key_Enter, "\r", 56},     {Qt::Key_Space, " ", 60},
    {Qt::Key_PageUp, "", 61},   {Qt::Key_PageDown, "", 59},    {Qt::Key_F6, "", 49},
    {Qt::Key_F7, "", 57},       {Qt::Key_F8, "", 62},          {Qt::Key_F9, "", 63},
    {Qt::Key_Home, "", 0},      {Qt::Key_End, "", 0},          {Qt::Key_F3, "", 0},
};

TEST_F(FaceWindow, HostKeysSelectMachineKeys) {
    WriteTestSkin();
    TMainForm form;
    Show(form);
    for (const HostKeyCase& c : HostKeyCases) {
        SCOPED_TRACE(testing::Message()
                     << "Qt key 0x" << std::hex << c.qtKey << " \"" << c.text << "\"");
        const QImage face = form.FaceBuffer;
        IrqC8 = false;
        const QString text = QString::fromUtf8(c.text);
        // The press drives both KeyboardKey and KeyCode(); KeyCodeTable is indexed by machine key,
        // so entry 0 is what KeyCode() must give for no key.
        QTest::sendKeyEvent(QTest::Press, &form, c.qtKey, text, Qt::NoModifier);
        EXPECT_EQ(KeyboardKey, c.key);
        EXPECT_EQ(KeyCode(), KeyCodeTable[c.key]);
        EXPECT_EQ(IrqC8, c.key != 0);
        if (c.key) {
            EXPECT_EQ(FrameOf(form.FaceBuffer, c.key), PressedFrame) << "drawn pressed";
        }
        QTest::sendKeyEvent(QTest::Release, &form, c.qtKey, text, Qt::NoModifier);
        EXPECT_EQ(KeyboardKey, 0);
        if (c.key) {
            EXPECT_EQ(FrameOf(form.FaceBuffer, c.key), RaisedFrame) << "and raised again";
        } else {
            EXPECT_EQ(form.FaceBuffer, face) << "no machine key, nothing drawn";
        }
    }
    EXPECT_EQ(MouseKey, 0);
}

// Any key going up lets go; the host's repeats of a held key press it again without letting go.
TEST_F(FaceWindow, AnyReleaseLetsGoButRepeatsDoNot) {
    WriteTestSkin();
    TMainForm form;
    Show(form);
    // Shift selects no machine key, so it leaves the held arrow in place; its release still lets
    // go.
    QTest::sendKeyEvent(QTest::Press, &form, Qt::Key_Left, QString(), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Press, &form, Qt::Key_Shift, QString(), Qt::ShiftModifier);
    EXPECT_EQ(KeyboardKey, 51) << "Shift selects nothing";
    QTest::sendKeyEvent(QTest::Release, &form, Qt::Key_Shift, QString(), Qt::NoModifier);
    EXPECT_EQ(KeyboardKey, 0) << "the arrow is still held, but a key went up";

    QTest::sendKeyEvent(QTest::Press, &form, Qt::Key_A, QStringLiteral("a"), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Press, &form, Qt::Key_1, QStringLiteral("1"), Qt::NoModifier);
    EXPECT_EQ(KeyboardKey, 3) << "the later press wins";
    QTest::sendKeyEvent(QTest::Release, &form, Qt::Key_A, QStringLiteral("a"), Qt::NoModifier);
    EXPECT_EQ(KeyboardKey, 0) << "the first release lets go";

    QTest::sendKeyEvent(QTest::Press, &form, Qt::Key_A, QStringLiteral("a"), Qt::NoModifier);
    // The last constructor argument marks the event as an auto-repeat, and a repeated release must
    // not let go of the held key.
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    QApplication::sendEvent(&form, &repeatUp);
    EXPECT_EQ(KeyboardKey, 17);
    IrqC8 = false;
    QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    QApplication::sendEvent(&form, &repeatDown);
    EXPECT_TRUE(IrqC8) << "every repeat is a press";
    QTest::sendKeyEvent(QTest::Release, &form, Qt::Key_A, QStringLiteral("a"), Qt::NoModifier);
    EXPECT_EQ(KeyboardKey, 0);
}

TEST_F(FaceWindow, F2SwapsTheLabelStripsAndASecondF2SwapsThemBack) {
    WriteTestSkin();
    TMainForm form;
    Show(form);
    const QImage face = form.FaceBuffer;
    const QImage overlay = form.OverlayBitmap;

    // F2 is taken by the window itself and selects no machine key.
    QTest::keyClick(&form, Qt::Key_F2);
    EXPECT_EQ(KeyboardKey, 0);
    const QImage swappedOnWindow = OnWindow(form);
    // Each face strip and its overlay band trade places: the face shows band i, and the overlay
    // now holds the face pixels the band replaced.
    for (int i = 0; i < LabelStrips; ++i) {
        SCOPED_TRACE(testing::Message() << "strip " << i);
        const QRect strip(LabelStripX, LabelStripY[i], LabelStripWidth, LabelStripHeight);
        const QRect band(0, LabelStripHeight * i, LabelStripWidth, LabelStripHeight);
        EXPECT_EQ(form.FaceBuffer.copy(strip), overlay.copy(band));
        EXPECT_EQ(swappedOnWindow.copy(strip), overlay.copy(band));
        EXPECT_EQ(form.OverlayBitmap.copy(band), face.copy(strip));
    }
    // The first row of strip 3 shows its band colour, and the row just above it still shows the
    // face pattern.
    EXPECT_EQ(swappedOnWindow.pixel(LabelStripX, LabelStripY[3]), BandColour(3));
    EXPECT_EQ(swappedOnWindow.pixel(LabelStripX, LabelStripY[3] - 1),
              FacePixel(LabelStripX, LabelStripY[3] - 1))
        << "nothing outside the strips changes";

    // Swapping twice restores both buffers and the window to their pixels before the first F2.
    QTest::keyClick(&form, Qt::Key_F2);
    EXPECT_EQ(form.FaceBuffer, face);
    EXPECT_EQ(form.OverlayBitmap, overlay);
    EXPECT_EQ(OnWindow(form).copy(LabelStripX, 0, LabelStripWidth, FaceHeight),
              face.copy(LabelStripX, 0, LabelStripWidth, FaceHeight));
}

// ---------------------------------------------------------------------------------------------
// Missing skin files

TEST_F(FaceWindow, AMissingOrBrokenSkinFileIsAWarningAndTheEmulatorGoesOn) {
    // The warnings are listed in the order the form reports them, keys first and face last, which
    // differs from the order the files are written.
    const struct {
        const char* name;
        std::vector<std::string> missing;
        bool brokenFace;
        std::vector<std::string> warnings;
    } cases[] = {
        {"no skin",
         {FaceFileName, KeysFileName, OverlayFileName},
         false,
         {"warning: Failed to load the file keys.bmp",
          "warning: Failed to load the file overlay.bmp",
          "warning: Failed to load the file face.bmp"}},
        {"no keys", {KeysFileName}, false, {"warning: Failed to load the file keys.bmp"}},
        {"a broken face", {}, true, {"warning: Failed to load the file face.bmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostMessages.clear();
        WriteTestSkin();
        // Each round rewrites the whole skin first, so a file removed or broken in one round does
        // not carry into the next.
        for (const std::string& name : c.missing) QFile::remove(Path(QString::fromStdString(name)));
        if (c.brokenFace) Write(FaceFileName, "BM not really a picture");

        TMainForm form;
        Show(form);
        EXPECT_EQ(HostMessages, c.warnings);
        EXPECT_EQ(Regs[PC], 0xF600) << "start-up went on to the machine reset";
        // Even without a skin, key places, the key state and the F2 swap still work, and the face
        // buffer is unchanged after two swaps.
        Press(form, {600, 120});
        EXPECT_EQ(MouseKey, 20);
        Release(form, {600, 120});
        EXPECT_EQ(PointerKey, 0);
        const QImage face = form.FaceBuffer;
        QTest::keyClick(&form, Qt::Key_F2);
        QTest::keyClick(&form, Qt::Key_F2);
        EXPECT_EQ(form.FaceBuffer, face);
        EXPECT_TRUE(form.close());
    }
}

// Encodes the image into memory through a QBuffer, so a test can write bytes of any format under
// the skin's BMP file names.
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A bitmap file header that claims a picture of width x height pixels, with no pixels after it.
QByteArray BmpHeaderOnly(int width, int height) {
    // 54 bytes hold the 14-byte file header and the 40-byte info header; the file size written is
    // also 54, so the header claims pixels that are absent. Fields left zero include compression,
    // meaning none.
    QByteArray bytes(54, '\0');
    const auto put = [&](int at, quint32 value, int size) {
        // Writes the value little-endian, low byte first; width 790 (0x316) at offset 18 becomes
        // 0x16, 0x03, 0, 0.
        for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, 54, 4);  // file size
    put(10, 54, 4); // where the pixels start
    put(14, 40, 4); // the info header's size
    put(18, static_cast<quint32>(width), 4);
    put(22, static_cast<quint32>(height), 4);
    put(26, 1, 2);  // planes
    put(28, 24, 2); // bits per pixel
    return bytes;
}

// Skin files that are not the pictures they should be. What does not read as a picture is a
// warning, as a missing file is; a picture in another format serves; a picture of another size
// serves as far as it reaches, without a message. Whatever they hold, the face stays 790 x 312
// and is painted, keys go down and up, F2 swaps, and the window closes.
TEST_F(FaceWindow, SkinFilesOfTheWrongKindOrSize) {
    const QByteArray faceBmp = Encoded(TestFace(), "BMP");
    // Larger than the face in both directions but drawn with the same pattern, so its top-left
    // part matches the test face pixel for pixel.
    QImage largeFace(1600, 700, QImage::Format_RGB32);
    for (int y = 0; y < largeFace.height(); ++y)
        for (int x = 0; x < largeFace.width(); ++x) largeFace.setPixel(x, y, FacePixel(x, y));
    struct Case {
        const char* name;
        // An empty QByteArray writes an empty file, which is not the same as nullopt, where the
        // test skin's file is left in place.
        std::optional<QByteArray> face, keys, overlay; // nothing: the test skin's picture
        std::vector<std::string> warnings;
        // A 100 x 50 face covers (0, 0) but not (789, 311), so that case expects the origin shown
        // and the corner not shown.
        bool originShown, cornerShown; // the face file's pixels at (0, 0) and (789, 311)
    };
    const Case cases[] = {
        {"empty files",
         QByteArray(),
         QByteArray(),
         QByteArray(),
         {"warning: Failed to load the file keys.bmp",
          "warning: Failed to load the file overlay.bmp",
          "warning: Failed to load the file face.bmp"},
         false,
         false},
        {"pictures in another format",
         Encoded(TestFace(), "PNG"),
         Encoded(TestKeys(), "PNG"),
         Encoded(TestOverlay(), "PNG"),
         {},
         true,
         true},
        {"a bitmap cut off in the middle",
         faceBmp.left(faceBmp.size() / 2),
         {},
         {},
         {"warning: Failed to load the file face.bmp"},
         false,
         false},
        {"a bitmap header without its pixels",
         BmpHeaderOnly(FaceWidth, FaceHeight),
         {},
         {},
         {"warning: Failed to load the file face.bmp"},
         false,
         false},
        {"a bitmap that claims 30000 x 30000 pixels",
         BmpHeaderOnly(30000, 30000),
         {},
         {},
         {"warning: Failed to load the file face.bmp"},
         false,
         false},
        {"pictures too small",
         Encoded(TestFace().copy(0, 0, 100, 50), "BMP"),
         Encoded(TestKeys().copy(0, 0, 10, 10), "BMP"),
         Encoded(TestOverlay().copy(0, 0, 20, 5), "BMP"),
         {},
         true,
         false},
        {"pictures too large",
         Encoded(largeFace, "BMP"),
         Encoded(TestKeys().copy(0, 0, 400, 100), "BMP"),
         Encoded(TestOverlay().copy(0, 0, 600, 200), "BMP"),
         {},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostMessages.clear();
        WriteTestSkin();
        // Only the files a case names are overwritten; the rest stay as WriteTestSkin wrote them.
        if (c.face) Write(FaceFileName, *c.face);
        if (c.keys) Write(KeysFileName, *c.keys);
        if (c.overlay) Write(OverlayFileName, *c.overlay);

        TMainForm form;
        Show(form);
        EXPECT_EQ(HostMessages, c.warnings);
        EXPECT_EQ(form.FaceBuffer.size(), QSize(FaceWidth, FaceHeight));
        // Set the corner's expectation against the fixed 790 x 312 buffer, whatever size the
        // loaded picture had.
        EXPECT_EQ(form.FaceBuffer.pixel(0, 0) == FacePixel(0, 0), c.originShown);
        EXPECT_EQ(form.FaceBuffer.pixel(789, 311) == FacePixel(789, 311), c.cornerShown);
        Press(form, {600, 120});
        EXPECT_EQ(MouseKey, 20);
        Release(form, {600, 120});
        EXPECT_EQ(PointerKey, 0);
        QTest::keyClick(&form, Qt::Key_F2);
        QTest::keyClick(&form, Qt::Key_F2);
        EXPECT_EQ(form.FaceBuffer.size(), QSize(FaceWidth, FaceHeight));
        EXPECT_EQ(OnWindow(form).size(), QSize(FaceWidth, FaceHeight));
        EXPECT_TRUE(form.close());
    }
}

// ---------------------------------------------------------------------------------------------
// The LCD picture

TEST_F(FaceWindow, TheRefreshPaintsChangedDotsOntoTheFace) {
    WriteTestSkin();
    TMainForm form;
    Show(form);
    // Points the display at RAM 0x200, where the dots below are written.
    LcdRegs[0] = 0x0200;
    Ram[0x200 + 0] = 0x80;   // dot (0, 0)
    Ram[0x200 + 1] = 0x80;   // dot (0, 32): the top of the bottom half
    Ram[0x200 + 958] = 0x01; // dot (119, 31): the last byte of a row
    Ram[0x200 + 959] = 0x01; // dot (119, 63)
    // Called directly because Show stopped the refresh timer; processEvents then delivers the
    // paint it asks for.
    form.OnRefreshTimer();
    QCoreApplication::processEvents();

    // Each dot is a 3 x 3 block in the picture, so dot (119, 31) covers x 357 to 359 and y 93 to
    // 95. The bytes alternate between the top and bottom halves, 15 pairs to a row: offset 958 is
    // pair 479, row 31, byte 14, top half.
    const struct {
        int x, y; // in the picture
        bool dark;
    } pixels[] = {
        {0, 0, true},     {2, 2, true},     {3, 0, false},     {0, 3, false},
        {0, 96, true},    {2, 98, true},    {0, 95, false},    {0, 99, false},
        {357, 93, true},  {359, 95, true},  {356, 93, false},  {359, 96, false},
        {357, 189, true}, {359, 191, true}, {356, 191, false}, {180, 100, false},
    };
    const QImage window = OnWindow(form);
    for (const auto& p : pixels) {
        SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
        const QRgb expected = p.dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        EXPECT_EQ(form.LcdBitmap.pixel(p.x, p.y), expected);
        EXPECT_EQ(form.FaceBuffer.pixel(LcdLeft + p.x, LcdTop + p.y), expected);
        EXPECT_EQ(window.pixel(LcdLeft + p.x, LcdTop + p.y), expected);
    }
    // The pixels just outside the LCD rectangle still show the face, so the picture is painted
    // only inside LcdLeft, LcdTop, LcdWidth and LcdHeight.
    EXPECT_EQ(window.pixel(LcdLeft - 1, LcdTop), FacePixel(LcdLeft - 1, LcdTop));
    EXPECT_EQ(window.pixel(LcdLeft + LcdWidth, LcdTop + LcdHeight),
              FacePixel(LcdLeft + LcdWidth, LcdTop + LcdHeight));
}

TEST_F(FaceWindow, ARefreshWithNothingChangedDrawsNothing) {
    WriteTestSkin();
    TMainForm form;
    Show(form);
    // Installed after Show and the first refresh setup, so only paints caused from here on are
    // counted.
    PaintCounter paints;
    form.installEventFilter(&paints);
    form.OnRefreshTimer();
    QCoreApplication::processEvents();
    EXPECT_FALSE(paints.rects.empty()) << "the first refresh puts the picture on the window";
    // The refresh clears LcdChanged once it has drawn.
    EXPECT_FALSE(LcdChanged);

    paints.rects.clear();
    form.OnRefreshTimer();
    QCoreApplication::processEvents();
    // A second refresh with unchanged memory queues no paint at all.
    EXPECT_TRUE(paints.rects.empty());
    EXPECT_FALSE(LcdChanged);

    // A byte just past display memory must not trigger a repaint.
    Ram[0x3C0] = 0xFF; // display memory (at 0) ends at 0x3BF
    form.OnRefreshTimer();
    QCoreApplication::processEvents();
    EXPECT_TRUE(paints.rects.empty());

    // A byte inside display memory changes the picture, and every paint it causes stays inside the
    // LCD rectangle.
    Ram[0x100] = 0x01;
    form.OnRefreshTimer();
    QCoreApplication::processEvents();
    ASSERT_FALSE(paints.rects.empty());
    for (const QRect& r : paints.rects)
        EXPECT_TRUE(QRect(LcdLeft, LcdTop, LcdWidth, LcdHeight).contains(r)) << "only the LCD";
    form.removeEventFilter(&paints);
}

// ---------------------------------------------------------------------------------------------
// The skin the build draws

QByteArray ReadAll(const QString& path) {
    // A file that cannot be opened reads as empty, so the comparison and size checks fail instead
    // of the test stopping.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(BuiltSkin, SizesFormatAndTransparentKeyInsides) {
    const struct {
        const char* name;
        int width, height;
    } files[] = {{FaceFileName, FaceWidth, FaceHeight},
                 {KeysFileName, KeysWidth, KeysHeight},
                 {OverlayFileName, OverlayWidth, OverlayHeight}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QByteArray bytes = ReadAll(QString(RAVO_SKIN_DIR "/") + f.name);
        // More than the 54 header bytes, so the bits-per-pixel field at offset 28 can be read.
        ASSERT_GT(bytes.size(), 54);
        EXPECT_EQ(bytes.left(2), "BM");
        EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24) << "24 bits per pixel";
        QImage image;
        ASSERT_TRUE(image.loadFromData(bytes, "BMP"));
        EXPECT_EQ(image.size(), QSize(f.width, f.height));
    }
    QImage keys(QString(RAVO_SKIN_DIR "/") + KeysFileName);
    for (const KeyBlock& b : KeyBlocks) {
        // Both pictures of each key are checked: the pressed one at sourceX and the raised one a
        // width to its right.
        for (const int x : {b.sourceX, b.sourceX + b.width}) {
            SCOPED_TRACE(testing::Message() << "key picture at " << x << ", " << b.sourceY);
            // OR-ing in the alpha byte makes a picture loaded without alpha compare equal to the
            // opaque Lime.
            EXPECT_EQ(keys.pixel(x + b.width / 2, b.sourceY + b.height / 2) | 0xFF000000u, Lime);
            EXPECT_EQ(keys.pixel(x + 4, b.sourceY + 4) | 0xFF000000u, Lime) << "the label shows";
            // Column 1 lies inside the two-pixel frame, so it must not be lime.
            EXPECT_NE(keys.pixel(x + 1, b.sourceY + b.height / 2) | 0xFF000000u, Lime) << "a frame";
        }
    }
}

TEST(BuiltSkin, TheDrawerGivesTheSameBytesAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Paths are wrapped in single quotes for the shell, and the drawer's error output is
    // discarded.
    const std::string command = std::string("'" RAVO_SKIN_EXE "' '") +
                                QFile::encodeName(dir.path()).toStdString() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, so WIFEXITED and WEXITSTATUS are needed to read the exit
    // code.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    for (const char* name : {FaceFileName, KeysFileName, OverlayFileName}) {
        SCOPED_TRACE(name);
        // Drawing into a fresh folder must give byte-for-byte the files the build put in
        // RAVO_SKIN_DIR.
        EXPECT_EQ(ReadAll(dir.filePath(name)), ReadAll(QString(RAVO_SKIN_DIR "/") + name));
    }
}

// --help prints the usage and draws nothing (no folder named "--help" appears); an option it
// does not know is refused.
TEST(BuiltSkin, TheDrawerTakesHelpAsAnOption) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The drawer runs inside the empty temporary folder, so out.txt lands there and any folder it
    // made would appear in the listing.
    const std::string in = "cd '" + QFile::encodeName(dir.path()).toStdString() + "' && '";
    // --help writes the usage to standard output and exits 0; an unknown option writes it to
    // standard error and exits 2.
    for (const auto& [args, expected] : {std::pair{"--help >out.txt", 0}, {"-x 2>out.txt", 2}}) {
        SCOPED_TRACE(args);
        const int status = std::system((in + RAVO_SKIN_EXE "' " + args).c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), expected);
        EXPECT_TRUE(ReadAll(dir.filePath("out.txt")).startsWith("usage: ravo-skin FOLDER"));
        // out.txt is the only entry, so neither run drew anything into the folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList{"out.txt"});
    }
}

// With the real skin, pressing any key and letting it go gives the face back exactly: the key
// pictures and the labels keep clear of what the label shift moves.
TEST_F(FaceWindow, TheBuiltSkinComesBackExactlyAfterEveryKey) {
    CopyBuiltSkin();
    TMainForm form;
    Show(form);
    EXPECT_TRUE(HostMessages.empty());
    const QImage face = form.FaceBuffer;
    // Every key from 1 to FaceKeys is pressed at its centre, taken from its block's width and
    // height.
    for (int key = 1; key <= FaceKeys; ++key) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        const KeyPlace place = PlaceOfKey(key);
        const KeyBlock& b = KeyBlocks[place.block];
        const QPoint centre(place.x + b.width / 2, place.y + b.height / 2);
        Press(form, centre);
        ASSERT_EQ(PointerKey, key);
        EXPECT_NE(form.FaceBuffer, face) << "the key looks pressed";
        // Moving off the key before letting go pops it up without the key's release action.
        Move(form, {5, 5});
        Release(form, {5, 5});
        EXPECT_EQ(form.FaceBuffer, face) << "the pointer left the key";
        // For keys numbered up to ResetKey only the move-away path is tried; releasing on the
        // reset key would reset the machine, as the reset test shows.
        if (key <= ResetKey) continue;
        Press(form, centre);
        Release(form, centre);
        EXPECT_EQ(form.FaceBuffer, face) << "released on the key";
    }
}

} // namespace
} // namespace ravo
