// The debug window as a person uses it: clicks on its panels and groups, typing into its fields,
// its buttons, and the run loop that hides and shows it.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "debugger/Debug.h"
#include "debugger/Numbers.h"
#include "frontend/Main.h"
#include "frontend/Session.h"
#include "machine/Def.h"
#include "machine/SysCon.h"
#include "processor/cpu.h"

namespace ravo {
namespace {

// This is the path AnswerSavedRomPath hands back whenever the session asks where to save the ROM.
std::string SavedRomPath;
std::optional<std::string> AnswerSavedRomPath() { return SavedRomPath; }

class DebugWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Each test gets its own temporary folder, so the ravo.ini and rom.bin written there are
        // the only ones the forms find.
        WorkDir = QFile::encodeName(dir_.path()).toStdString();
        ResetHostSeams();
        // Warnings are dropped, so none reaches the host's own handler while a test runs.
        Host.Warning = [](const std::string&, const std::string&) {};
        ResetRunControl();
        RomModified = false;
        // SetRamSize gives 16 KB of RAM. The binary editor's numbers follow from it: 0x4000 / 16 =
        // 1024 rows, less the 10 shown, gives a scroll maximum of 1014.
        SetRamSize(0x4000);
        std::memset(Ram, 0, sizeof Ram);
        std::fill(std::begin(Regs), std::end(Regs), 0);
        PSW = 0x00E0;
        WaitFlag = false;
        Irq40 = IrqC0 = IrqC4 = IrqC8 = false;
        // The tests below count on this reset map, for example the ROM at 0xF000 and the panel
        // regions.
        SysConReset(); // the memory map of a reset machine: ROM visible
        BinUnit = 1;
    }

    void TearDown() override {
        ResetHostSeams();
        WorkDir.clear();
        ResetRunControl();
        RomModified = false;
        // CpuSpeed, SaveRom and the radix may have been changed by a test's ini. They are put back
        // so later tests see the defaults, with the radix back at 16.
        CpuSpeed = DefaultCpuSpeed;
        SaveRom = 0;
        SetRadix(16);
    }

    // The tests write the file before constructing the forms, since the settings are taken from
    // it.
    void WriteIni(const QByteArray& text) const {
        QFile file(dir_.filePath("ravo.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Shows the window as the run loop would and waits until it can take keys.
    static void Open(TDebugForm& form) {
        ShowDebugForm();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Pending events are processed so focus and painting have settled before any click or key
        // is sent.
        QApplication::processEvents();
    }

    // The text of one row of a panel as it was last painted.
    static std::string Row(DebugPaintBox* box, int row) {
        // grab paints the box at once, which refills drawn. Each cell's text is then laid at its
        // column, and gaps are padded with spaces: cells "R0:" at 0 and "0012" at 4 give "R0:
        // 0012".
        box->grab(); // paints now
        std::string line;
        for (const Cell& c : box->drawn) {
            if (c.row != row) continue;
            if (line.size() < static_cast<std::size_t>(c.column)) line.resize(c.column, ' ');
            line.replace(c.column, c.text.size(), c.text);
        }
        return line;
    }

    static void Click(QWidget* w, int x, int y) {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }

    static void ClickCell(TDebugForm& form, DebugPaintBox* box, int column, int row) {
        // The +2 puts the click inside the cell rather than on its edge.
        Click(box, column * form.CellWidth() + 2, row * form.CellHeight() + 2);
    }

    // Types into the control that has the window's keyboard focus, as a person would.
    static QWidget* Focus() { return DebugForm ? DebugForm->focusWidget() : nullptr; }

    static void Type(const QString& text) {
        // Keys go to whatever has focus, so if a click opens no field the keys land elsewhere and
        // the expectations catch it.
        QWidget* focus = Focus();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, text);
    }

    static void Key(Qt::Key key) {
        QWidget* focus = Focus();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key);
    }

    // The tests take a field of zero width to be closed.
    static bool Open(const QLineEdit* edit) { return edit->width() > 0; }

    QTemporaryDir dir_;
};

TEST_F(DebugWindow, F3OnTheMainWindowStopsTheMachineAndListsFromPc) {
    WriteIni("[Settings]\nCpuSpeed=0\n");
    TMainForm main;
    TDebugForm form;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_FALSE(form.isVisible());
    QTest::keyClick(&main, Qt::Key_F3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(RunStopped);
    // The F3 stop must leave PC where the reset machine's start put it, and the listing must begin
    // there.
    EXPECT_EQ(Regs[PC], 0xF600);
    EXPECT_EQ(Row(form.ListPaintBox, 0).substr(0, 5), "F600:");
    EXPECT_EQ(Focus(), form.ListEdit);
    EXPECT_EQ(form.ListGroupBox->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_NE(form.RegGroupBox->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(form.windowTitle(), "Debug Window");

    // After the window closes, the run controls are expected to read RunDelay 30 and StepCount and
    // BreakPoint -1.
    form.close(); // the close box: the machine runs again after the delay
    EXPECT_FALSE(RunStopped);
    EXPECT_EQ(RunDelay, 30);
    EXPECT_EQ(StepCount, -1);
    EXPECT_EQ(BreakPoint, -1);
}

TEST_F(DebugWindow, AnInstructionStoredIntoRomIsOfferedForSavingAtExit) {
    WriteIni("[Settings]\nCpuSpeed=0\n[Debugger]\nSaveRom=1\n");
    {
        QFile rom(dir_.filePath("rom.bin"));
        ASSERT_TRUE(rom.open(QIODevice::WriteOnly));
        // The ROM file is 0x7F00 bytes of 0xFF. Offset 0x7000 holds the word at 0xF000, so the
        // saved copy shows A0 00 from nop and FF FF after it.
        rom.write(QByteArray(0x7F00, '\xFF'));
    }
    SavedRomPath = QFile::encodeName(dir_.filePath("saved.bin")).toStdString();
    // With SaveRom=1 and this answer, closing the main window writes the ROM to saved.bin.
    Host.AskRomFileName = &AnswerSavedRomPath;
    TMainForm main;
    TDebugForm form;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QTest::keyClick(&main, Qt::Key_F3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Column 0 of row 0 opens the address field, and column 7 opens the instruction field of that
    // row.
    ClickCell(form, form.ListPaintBox, 0, 0);
    Type("F000");
    Key(Qt::Key_Return);
    ClickCell(form, form.ListPaintBox, 7, 0);
    Type("nop");
    Key(Qt::Key_Return);
    EXPECT_TRUE(RomModified);
    main.close();
    QFile saved(dir_.filePath("saved.bin"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    ASSERT_EQ(bytes.size(), 0x7F00);
    EXPECT_EQ(bytes.mid(0xF000 - 0x8000, 4), QByteArray("\xA0\x00\xFF\xFF", 4));
}

TEST_F(DebugWindow, SingleStepsAfterWaitChangeNothing) {
    TDebugForm form;
    // The instruction at 0x1000 is the wait: the first step runs it and moves PC to 0x1002. The
    // next three steps must leave PC and PSW as they were.
    Ram[0x1000] = 0x01; // wait
    Regs[PC] = 0x1000;
    Open(form);
    QTest::mouseClick(form.StepButton, Qt::LeftButton);
    ASSERT_EQ(Regs[PC], 0x1002);
    EXPECT_EQ(Row(form.ListPaintBox, 0).substr(0, 5), "1002:");
    const Word psw = PSW;
    for (int i = 0; i < 3; ++i) QTest::mouseClick(form.StepButton, Qt::LeftButton);
    EXPECT_EQ(Regs[PC], 0x1002);
    EXPECT_EQ(PSW, psw);
    EXPECT_EQ(Row(form.ListPaintBox, 0).substr(0, 5), "1002:");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Focus(), form.StepGroupBox);
}

TEST_F(DebugWindow, TraceAndBreakpointShowTheWindowAgainAtTheRightPc) {
    TDebugForm form;
    // The area 0x1000 to 0x103E is filled with nops, so the trace and the breakpoint each reach
    // their target one word per step.
    for (Word a = 0x1000; a < 0x1040; a += 2) Ram[a] = 0xA0; // nop
    Regs[PC] = 0x1000;
    Open(form);

    Click(form.TraceEdit, 5, 5);
    EXPECT_EQ(Focus(), form.TraceEdit);
    Type("1");
    QTest::mouseClick(form.TraceButton, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(StepCount, 1);
    int ticks = 0;
    // The loop is capped at 100 ticks, so a window that never comes back fails the test instead of
    // hanging it.
    while (!form.isVisible() && ticks < 100) {
        RunTick(&CpuStep);
        ++ticks;
    }
    EXPECT_EQ(ticks, 31) << "30 ticks of delay, then one step";
    EXPECT_EQ(Regs[PC], 0x1002);
    EXPECT_EQ(Row(form.ListPaintBox, 0).substr(0, 5), "1002:");
    EXPECT_TRUE(RunStopped);

    Click(form.BpEdit, 5, 5);
    // From 0x1002 the run takes three nops to reach 0x1008, where the breakpoint shows the window
    // again.
    Type("1008");
    QTest::mouseClick(form.BpButton, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    for (ticks = 0; !form.isVisible() && ticks < 100; ++ticks) RunTick(&CpuStep);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Regs[PC], 0x1008);
    EXPECT_EQ(Row(form.ListPaintBox, 0).substr(0, 5), "1008:");
    EXPECT_EQ(form.TraceEdit->text(), "1") << "the fields keep their texts";
    EXPECT_EQ(form.BpEdit->text(), "1008");

    // An empty count leaves the window where it is.
    form.TraceEdit->clear();
    // With the count field emptied, the trace button leaves the window shown.
    QTest::mouseClick(form.TraceButton, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(DebugWindow, RegisterEdits) {
    struct Case {
        int row;
        const char* typed;
        int index; // 8: PSW
        Word expected;
    };
    // Rows 6 and 7 keep even values: 1235 becomes 1234 and ffff becomes FFFE. Row 8 is PSW. An
    // empty entry gives 0. In "12G4" the G is filtered out while typing, leaving 124.
    const Case cases[] = {
        {1, "1235", 1, 0x1235}, {7, "1235", 7, 0x1234}, {6, "ffff", 6, 0xFFFE},
        {8, "FFFF", 8, 0xFFFF}, {0, "", 0, 0},          {2, "12G4", 2, 0x0124},
    };
    TDebugForm form;
    Open(form);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Regs[c.index < 8 ? c.index : 0] = 0x5555;
        // Column 5 is inside the four-digit value, which occupies columns 4 to 7 after the
        // three-character label.
        ClickCell(form, form.RegPaintBox, 5, c.row);
        ASSERT_TRUE(Open(form.RegEdit));
        ASSERT_EQ(Focus(), form.RegEdit);
        Type(c.typed);
        Key(Qt::Key_Return);
        EXPECT_EQ(c.index == 8 ? PSW : Regs[c.index], c.expected);
        EXPECT_FALSE(Open(form.RegEdit));
    }
    EXPECT_EQ(Row(form.RegPaintBox, 8), "PSW:FFFF");
    EXPECT_EQ(Row(form.RegPaintBox, 9), "TNZVC");
    PSW = 0x0019;
    EXPECT_EQ(Row(form.RegPaintBox, 9), "TN--C");
    Regs[0] = 0x12;
    EXPECT_EQ(Row(form.RegPaintBox, 0), "R0: 0012");
    // All ten rows fit in the panel, so there is nothing to scroll.
    EXPECT_EQ(form.RegScrollBar->maximum(), 0) << "all ten rows show";

    // Labels, the flag row and the right of the values open nothing.
    for (const auto& [column, row] : {std::pair{1, 0}, {5, 9}, {8, 3}}) {
        ClickCell(form, form.RegPaintBox, column, row);
        EXPECT_FALSE(Open(form.RegEdit)) << column << "," << row;
    }
    // Escape closes a field unapplied.
    Regs[3] = 7;
    ClickCell(form, form.RegPaintBox, 4, 3);
    Type("99");
    Key(Qt::Key_Escape);
    EXPECT_EQ(Regs[3], 7);
    EXPECT_FALSE(Open(form.RegEdit));
}

TEST_F(DebugWindow, BinaryEditor) {
    TDebugForm form;
    Ram[0x100] = 0x41;
    Ram[0x101] = 0x42;
    Open(form);
    EXPECT_EQ(form.BinScrollBar->maximum(), 1014);

    // Address field: a page that would end beyond RamTop is refused; the last whole page, the
    // one the scroll bar ends at, is taken.
    ClickCell(form, form.BinPaintBox, 0, 0);
    ASSERT_TRUE(Open(form.BinEdit));
    Type("3f70");
    EXPECT_EQ(form.BinEdit->text(), "3F70");
    Key(Qt::Key_Return);
    EXPECT_EQ(BinTop, 0);
    ClickCell(form, form.BinPaintBox, 0, 0);
    Type("3F6F");
    Key(Qt::Key_Return);
    EXPECT_EQ(BinTop, 0x3F60);
    EXPECT_EQ(Row(form.BinPaintBox, 9).substr(0, 5), "3FF0:");
    EXPECT_EQ(form.BinScrollBar->value(), 1014);
    // Column 1 still opens the address field. 0x105 rounds down to the row 0x100, so the bar
    // stands at 0x100 / 16 = 0x10.
    ClickCell(form, form.BinPaintBox, 1, 0);
    Type("105");
    Key(Qt::Key_Return);
    EXPECT_EQ(BinTop, 0x100);
    EXPECT_EQ(Row(form.BinPaintBox, 0),
              "0100: 41 42 00 00 00 00 00 00 00 00 00 00 00 00 00 00 AB..............");
    EXPECT_EQ(form.BinScrollBar->value(), 0x10);
    Key(Qt::Key_End); // closed field: keys scroll
    EXPECT_EQ(BinTop, 1014 * 16);
    Key(Qt::Key_Home);
    EXPECT_EQ(BinTop, 0);
    Key(Qt::Key_PageDown);
    // PageDown moves one page of ten rows. Up moves one row, so the top goes from 160 to 144.
    EXPECT_EQ(BinTop, 10 * 16);
    Key(Qt::Key_Up);
    EXPECT_EQ(BinTop, 9 * 16);
    Row(form.BinPaintBox, 0); // the bar shows where the page is
    form.BinScrollBar->setValue(0x10);
    EXPECT_EQ(BinTop, 0x100);

    // Byte mode: a value's digits open the field, the blank after it does not.
    ClickCell(form, form.BinPaintBox, 6 + 3 * 2 + 2, 0);
    EXPECT_FALSE(Open(form.BinEdit));
    ClickCell(form, form.BinPaintBox, 6 + 3 * 2 + 1, 0);
    ASSERT_TRUE(Open(form.BinEdit));
    Type("7g7");
    Key(Qt::Key_Return);
    EXPECT_EQ(Ram[0x102], 0x77);

    // Word mode.
    QTest::mouseClick(form.RadioButtonWord, Qt::LeftButton);
    EXPECT_EQ(BinUnit, 2);
    Ram[0x100] = 0x34;
    Ram[0x101] = 0x12;
    EXPECT_EQ(Row(form.BinPaintBox, 0).substr(0, 22), "0100: 1234  0077  0000");
    // In word mode the words start at columns 6, 12 and 18. "1ff" is stored as the word 0x01FF,
    // low byte first: FF then 01.
    ClickCell(form, form.BinPaintBox, 6, 0);
    ASSERT_TRUE(Open(form.BinEdit));
    EXPECT_EQ(form.BinEdit->width(), 4 * form.CellWidth());
    Type("1ff");
    Key(Qt::Key_Return);
    EXPECT_EQ(Ram[0x100], 0xFF);
    EXPECT_EQ(Ram[0x101], 0x01);

    // The character field takes any character; an empty one stores nothing.
    ClickCell(form, form.BinPaintBox, 54 + 4, 1);
    ASSERT_TRUE(Open(form.BinEdit));
    Type("z");
    Key(Qt::Key_Return);
    EXPECT_EQ(Ram[0x114], 'z');
    ClickCell(form, form.BinPaintBox, 54 + 4, 1);
    Key(Qt::Key_Return);
    EXPECT_EQ(Ram[0x114], 'z');

    // Switching the unit closes an open field.
    ClickCell(form, form.BinPaintBox, 6, 0);
    ASSERT_TRUE(Open(form.BinEdit));
    QTest::mouseClick(form.RadioButtonByte, Qt::LeftButton);
    EXPECT_FALSE(Open(form.BinEdit));
    EXPECT_EQ(BinUnit, 1);
}

TEST_F(DebugWindow, DisassemblyPanel) {
    TDebugForm form;
    Regs[PC] = 0x1000;
    Open(form);
    EXPECT_EQ(ListLow, 0);
    EXPECT_EQ(ListHigh, RamTop);

    // The address field moves between the regions.
    ClickCell(form, form.ListPaintBox, 0, 0);
    ASSERT_TRUE(Open(form.ListEdit));
    Type("5000");
    Key(Qt::Key_Return);
    EXPECT_EQ(ListTop, 0x5000);
    EXPECT_EQ(Row(form.ListPaintBox, 0).substr(0, 5), "5000:");
    // 0x5000 lies in the region above RAM. Its bar runs from 0x4000 in words, so the maximum is
    // (0xFEFF - 0x4000) / 2 and the value is (0x5000 - 0x4000) / 2 = 0x800.
    EXPECT_EQ(form.ListScrollBar->maximum(), (0xFEFF - 0x4000) / 2);
    EXPECT_EQ(form.ListScrollBar->value(), 0x800);
    Key(Qt::Key_Down);
    EXPECT_EQ(ListTop, 0x5002);
    ClickCell(form, form.ListPaintBox, 2, 0);
    Type("3FFF");
    Key(Qt::Key_Return);
    // Odd addresses round down to a word. 0x3FFE is back in RAM, whose region starts at 0 and
    // whose bar ends at RamTop / 2.
    EXPECT_EQ(ListTop, 0x3FFE);
    EXPECT_EQ(ListLow, 0);
    EXPECT_EQ(Row(form.ListPaintBox, 0).substr(0, 5), "3FFE:");
    EXPECT_EQ(form.ListScrollBar->maximum(), RamTop / 2);
    ClickCell(form, form.ListPaintBox, 0, 0);
    Type("1000");
    Key(Qt::Key_Return);

    // An instruction typed over row 0 is stored there and listed.
    ClickCell(form, form.ListPaintBox, 7, 0);
    ASSERT_TRUE(Open(form.ListEdit));
    EXPECT_EQ(EditTarget, 0x1000);
    Type("mov #1,r0");
    Key(Qt::Key_Return);
    EXPECT_FALSE(Open(form.ListEdit));
    // "mov #1,r0" takes two words, 0x15C0 and its immediate 0x0001, so the next row lists 0x1004.
    // The test expects RomModified to be set even though this store went into RAM.
    EXPECT_EQ(Ram[0x1000] | Ram[0x1001] << 8, 0x15C0);
    EXPECT_EQ(Ram[0x1002] | Ram[0x1003] << 8, 0x0001);
    EXPECT_TRUE(RomModified);
    EXPECT_EQ(Row(form.ListPaintBox, 0), "1000: mov   #1,r0");
    EXPECT_EQ(Row(form.ListPaintBox, 1).substr(0, 5), "1004:");

    // A line that does not assemble keeps the field open with the caret at the fault.
    RomModified = false;
    ClickCell(form, form.ListPaintBox, 20, 1);
    ASSERT_TRUE(Open(form.ListEdit));
    EXPECT_EQ(EditTarget, 0x1004) << "the row below a two-word instruction";
    Type("mov r1,q0");
    Key(Qt::Key_Return);
    EXPECT_TRUE(Open(form.ListEdit));
    // The caret is put at index 7, the 'q' of "mov r1,q0". Delete removes the q and the typed r
    // completes "mov r1,r0" (0x1040).
    EXPECT_EQ(form.ListEdit->cursorPosition(), 7);
    EXPECT_EQ(Ram[0x1004], 0);
    EXPECT_FALSE(RomModified);
    Key(Qt::Key_Delete);
    Type("r");
    Key(Qt::Key_Return);
    EXPECT_FALSE(Open(form.ListEdit));
    EXPECT_EQ(Ram[0x1004] | Ram[0x1005] << 8, 0x1040);
    EXPECT_TRUE(RomModified);

    // Into ROM where the map shows it, through the debugger's store.
    RomModified = false;
    ClickCell(form, form.ListPaintBox, 0, 0);
    Type("F000");
    Key(Qt::Key_Return);
    ClickCell(form, form.ListPaintBox, 7, 0);
    Type("nop");
    Key(Qt::Key_Return);
    // With the reset map showing ROM at 0xF000, the store lands in Rom at offset 0xF000 - RomBase.
    EXPECT_EQ(Rom[0xF000 - RomBase], 0xA0);
    EXPECT_EQ(Rom[0xF001 - RomBase], 0x00);
    EXPECT_TRUE(RomModified);
    EXPECT_EQ(Row(form.ListPaintBox, 0).substr(0, 9), "F000: nop");
}

TEST_F(DebugWindow, ClicksInAnyGroupCloseAnOpenFieldUnapplied) {
    TDebugForm form;
    Open(form);
    const auto groups = {form.ListGroupBox, form.RegGroupBox,   form.BinGroupBox,
                         form.StepGroupBox, form.TraceGroupBox, form.BpGroupBox};
    for (DebugGroup* g : groups) {
        SCOPED_TRACE(g->title().toStdString());
        Regs[1] = 0x1111;
        ClickCell(form, form.RegPaintBox, 4, 1);
        ASSERT_TRUE(Open(form.RegEdit));
        Type("2222");
        // The click lands near each group's lower left. It must close the register field without
        // applying 2222, leave EditMode at EditNone and colour that group's title blue. The Return
        // after it must not apply the typed text either.
        Click(g, 3, g->height() - 4);
        EXPECT_FALSE(Open(form.RegEdit));
        EXPECT_EQ(EditMode, EditNone);
        EXPECT_EQ(Regs[1], 0x1111);
        EXPECT_EQ(g->palette().color(QPalette::WindowText), QColor(Qt::blue));
        Key(Qt::Key_Return);
        EXPECT_EQ(Regs[1], 0x1111);
    }
}

TEST_F(DebugWindow, DigitFilteringByRadix) {
    struct Case {
        const char* radix;
        const char* typed;
        const char* kept;
    };
    // Only digits of the radix survive: hex keeps 1, 2 and F in upper case, octal drops 8 and 9,
    // and decimal drops a. The caret stays at the end of what is kept.
    const Case cases[] = {{"16", "1g2fx", "12F"}, {"8", "18293", "123"}, {"10", "9a9", "99"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radix);
        WriteIni(QByteArray("[Debugger]\nRadix=") + c.radix + "\n");
        TDebugForm form;
        Open(form);
        Click(form.BpEdit, 5, 5);
        Type(c.typed);
        EXPECT_EQ(form.BpEdit->text().toStdString(), c.kept);
        EXPECT_EQ(form.BpEdit->cursorPosition(), static_cast<int>(std::strlen(c.kept)));
        ClickCell(form, form.RegPaintBox, 4, 0);
        Type(c.typed);
        EXPECT_EQ(form.RegEdit->text().toStdString(), c.kept);
        // Trace counts are always decimal.
        Click(form.TraceEdit, 5, 5);
        form.TraceEdit->clear();
        Type("12x3");
        EXPECT_EQ(form.TraceEdit->text(), "123");
        EXPECT_EQ(form.TraceEdit->cursorPosition(), 3);
        form.close();
    }
}

TEST_F(DebugWindow, WidthFollowsTheRadix) {
    struct Case {
        const char* ini;
        int width;
    };
    // As the cases expect, Radix=9 gets the octal width, while 2, 20 and no radix at all get the
    // hexadecimal one.
    const Case cases[] = {{"", 625},         {"Radix=16", 625}, {"Radix=8", 769}, {"Radix=9", 769},
                          {"Radix=10", 761}, {"Radix=2", 625},  {"Radix=20", 625}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteIni(QByteArray("[Debugger]\n") + c.ini + "\n");
        TDebugForm form;
        EXPECT_EQ(form.width(), c.width);
        EXPECT_EQ(form.BinGroupBox->width(), c.width - 24);
        EXPECT_EQ(form.BpEdit->maxLength(), WordDigits);
        // A row of the binary editor fits its surface.
        EXPECT_GE(form.BinPaintBox->width(),
                  (WordDigits + 16 * ByteDigits + 34) * form.CellWidth());
        EXPECT_EQ(form.CellWidth(), 8);
        EXPECT_EQ(form.RegPaintBox->Rows(), 10);
        EXPECT_EQ(form.BinPaintBox->Rows(), 10);
    }
}

} // namespace
} // namespace ravo
