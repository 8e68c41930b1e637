// The debug window as a person uses it: clicks on its panels and groups, typing into its fields,
// its buttons, and the run loop that hides and shows it. What each panel's clicks and keys do is
// tested in full without the window (tests/debugger/PanelsTest.cpp); here a few of each show
// that the window hands them over and shows the result.
#include <cstring>
#include <functional>
#include <string>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "debugger/Breakpoints.h"
#include "window/Debug.h"
#include "debugger/History.h"
#include "debugger/Numbers.h"
#include "debugger/Symbols.h"
#include "window/Main.h"
#include "frontend/Session.h"
#include "machine/Def.h"
#include "machine/SysCon.h"
#include "processor/cpu.h"

namespace ravo {
namespace {

class DebugWindow : public test::WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        PSW = 0x00E0;
        SysConReset(); // the memory map of a reset machine: ROM visible
    }

    // Shows the window as the run loop would and waits until it can take keys.
    static void Open(TDebugForm& form) {
        ShowDebugForm();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QApplication::processEvents();
    }

    // The text of one row of a panel as it was last painted.
    static std::string Row(DebugPaintBox* box, int row) {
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
        Click(box, column * form.CellWidth() + 2, row * form.CellHeight() + 2);
    }

    // Types into the control that has the window's keyboard focus, as a person would.
    static QWidget* Focus() { return DebugForm ? DebugForm->focusWidget() : nullptr; }

    static void Type(const QString& text) {
        QWidget* focus = Focus();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, text);
    }

    static void Key(Qt::Key key) {
        QWidget* focus = Focus();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key);
    }

    static bool Open(const QLineEdit* edit) { return edit->width() > 0; }

    // 1000 jsr pc,@#1100   1004 br 1000   1100 rts pc; PC at 1000, no stops.
    static void PutCallProgram() {
        const Word code[] = {0x09DF, 0x1100, 0x01FD};
        for (std::size_t i = 0; i < std::size(code); ++i) PutWord(&Ram[0x1000 + 2 * i], code[i]);
        PutWord(&Ram[0x1100], 0x0087);
        Regs[PC] = 0x1000;
        ClearStops();
    }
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
    EXPECT_EQ(Regs[PC], 0xF600);
    EXPECT_EQ(Row(form.ListPaintBox, 0).substr(0, 5), "F600:");
    EXPECT_EQ(Focus(), form.ListEdit);
    EXPECT_EQ(form.ListGroupBox->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_NE(form.RegGroupBox->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(form.windowTitle(), "Debug Window");

    form.close(); // the close box: the machine runs again after the delay
    EXPECT_FALSE(RunStopped);
    EXPECT_EQ(RunDelay, 30);
    EXPECT_EQ(StepCount, -1);
    EXPECT_EQ(BreakPoint, -1);
}

TEST_F(DebugWindow, AnInstructionStoredIntoRomIsOfferedForSavingAtExit) {
    WriteIni("[Settings]\nCpuSpeed=0\n[Debugger]\nSaveRom=1\n");
    Write("rom.bin", QByteArray(0x7F00, '\xFF'));
    test::RomNameAnswer = QFile::encodeName(Path("saved.bin")).toStdString();
    TMainForm main;
    TDebugForm form;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QTest::keyClick(&main, Qt::Key_F3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ClickCell(form, form.ListPaintBox, 0, 0);
    Type("F000");
    Key(Qt::Key_Return);
    ClickCell(form, form.ListPaintBox, 7, 0);
    Type("nop");
    Key(Qt::Key_Return);
    EXPECT_TRUE(RomModified);
    main.close();
    EXPECT_EQ(test::RomNameAsks, 1);
    QFile saved(Path("saved.bin"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    ASSERT_EQ(bytes.size(), 0x7F00);
    EXPECT_EQ(bytes.mid(0xF000 - 0x8000, 4), QByteArray("\xA0\x00\xFF\xFF", 4));
}

TEST_F(DebugWindow, SingleStepsAfterWaitChangeNothing) {
    TDebugForm form;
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
    while (!form.isVisible() && ticks < 100) {
        RunTick(&CpuStep);
        ++ticks;
    }
    EXPECT_EQ(ticks, 31) << "30 ticks of delay, then one step";
    EXPECT_EQ(Regs[PC], 0x1002);
    EXPECT_EQ(Row(form.ListPaintBox, 0).substr(0, 5), "1002:");
    EXPECT_TRUE(RunStopped);

    Click(form.BpEdit, 5, 5);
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
    QTest::mouseClick(form.TraceButton, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
}

// The panels' clicks, keys and scroll bars reach their logic (tested in full without the
// window in tests/debugger/PanelsTest.cpp): a field opens over the cell clicked, takes what is
// typed, applies it with Enter and closes; Escape closes it unapplied.
TEST_F(DebugWindow, RegisterPanel) {
    TDebugForm form;
    Open(form);
    Regs[1] = 0x5555;
    ClickCell(form, form.RegPaintBox, 5, 1);
    ASSERT_TRUE(Open(form.RegEdit));
    EXPECT_EQ(Focus(), form.RegEdit);
    EXPECT_EQ(form.RegEdit->geometry(), QRect(form.RegPaintBox->x() + 4 * form.CellWidth(),
                                              form.RegPaintBox->y() + form.CellHeight(),
                                              4 * form.CellWidth(), form.CellHeight()));
    Type("1235");
    Key(Qt::Key_Return);
    EXPECT_EQ(static_cast<Word>(Regs[1]), 0x1235);
    EXPECT_FALSE(Open(form.RegEdit));
    EXPECT_EQ(Row(form.RegPaintBox, 1), "R1: 1235");
    PSW = 0x0019;
    EXPECT_EQ(Row(form.RegPaintBox, 9), "TN--C");
    EXPECT_EQ(form.RegScrollBar->maximum(), 0) << "all ten rows show";

    Regs[3] = 7;
    ClickCell(form, form.RegPaintBox, 4, 3);
    Type("99");
    Key(Qt::Key_Escape);
    EXPECT_EQ(static_cast<Word>(Regs[3]), 7);
    EXPECT_FALSE(Open(form.RegEdit));
}

TEST_F(DebugWindow, BinaryEditor) {
    TDebugForm form;
    Ram[0x100] = 0x41;
    Ram[0x101] = 0x42;
    Open(form);
    EXPECT_EQ(form.BinScrollBar->maximum(), 1014);

    ClickCell(form, form.BinPaintBox, 1, 0);
    ASSERT_TRUE(Open(form.BinEdit));
    Type("105");
    Key(Qt::Key_Return);
    EXPECT_EQ(BinTop, 0x100);
    EXPECT_EQ(Row(form.BinPaintBox, 0),
              "0100: 41 42 00 00 00 00 00 00 00 00 00 00 00 00 00 00 AB..............");
    EXPECT_EQ(form.BinScrollBar->value(), 0x10);
    Key(Qt::Key_End); // closed field: keys scroll
    EXPECT_EQ(BinTop, 1014 * 16);
    Row(form.BinPaintBox, 0); // the bar shows where the page is
    EXPECT_EQ(form.BinScrollBar->value(), 1014);
    form.BinScrollBar->setValue(0x10);
    EXPECT_EQ(BinTop, 0x100);

    ClickCell(form, form.BinPaintBox, 6 + 3 * 2 + 1, 0);
    ASSERT_TRUE(Open(form.BinEdit));
    Type("7g7");
    Key(Qt::Key_Return);
    EXPECT_EQ(Ram[0x102], 0x77);

    QTest::mouseClick(form.RadioButtonWord, Qt::LeftButton);
    EXPECT_EQ(BinUnit, 2);
    EXPECT_EQ(Row(form.BinPaintBox, 0).substr(0, 22), "0100: 4241  0077  0000");
    ClickCell(form, form.BinPaintBox, 6, 0);
    ASSERT_TRUE(Open(form.BinEdit));
    EXPECT_EQ(form.BinEdit->width(), 4 * form.CellWidth());
    QTest::mouseClick(form.RadioButtonByte, Qt::LeftButton);
    EXPECT_FALSE(Open(form.BinEdit)) << "switching the unit closes the field";
    EXPECT_EQ(BinUnit, 1);

    ClickCell(form, form.BinPaintBox, 54 + 4, 1);
    ASSERT_TRUE(Open(form.BinEdit));
    Type("z");
    Key(Qt::Key_Return);
    EXPECT_EQ(Ram[0x114], 'z');
}

TEST_F(DebugWindow, DisassemblyPanel) {
    TDebugForm form;
    Regs[PC] = 0x1000;
    Open(form);
    EXPECT_EQ(ListLow, 0);
    EXPECT_EQ(ListHigh, RamTop);

    ClickCell(form, form.ListPaintBox, 0, 0);
    ASSERT_TRUE(Open(form.ListEdit));
    Type("5000");
    Key(Qt::Key_Return);
    EXPECT_EQ(ListTop, 0x5000);
    EXPECT_EQ(Row(form.ListPaintBox, 0).substr(0, 5), "5000:");
    EXPECT_EQ(form.ListScrollBar->maximum(), (0xFEFF - 0x4000) / 2);
    EXPECT_EQ(form.ListScrollBar->value(), 0x800);
    Key(Qt::Key_Down);
    EXPECT_EQ(ListTop, 0x5002);
    form.ListScrollBar->setValue(0);
    EXPECT_EQ(ListTop, 0x4000);
    ClickCell(form, form.ListPaintBox, 0, 0);
    Type("1000");
    Key(Qt::Key_Return);

    // A line that does not assemble keeps the field open with the caret at the fault.
    ClickCell(form, form.ListPaintBox, 20, 1);
    ASSERT_TRUE(Open(form.ListEdit));
    EXPECT_EQ(EditTarget, 0x1002);
    Type("mov r1,q0");
    Key(Qt::Key_Return);
    EXPECT_TRUE(Open(form.ListEdit));
    EXPECT_EQ(form.ListEdit->cursorPosition(), 7);
    EXPECT_FALSE(RomModified);
    Key(Qt::Key_Delete);
    Type("r");
    Key(Qt::Key_Return);
    EXPECT_FALSE(Open(form.ListEdit));
    EXPECT_EQ(Ram[0x1002] | Ram[0x1003] << 8, 0x1040);
    EXPECT_TRUE(RomModified);
    EXPECT_EQ(Row(form.ListPaintBox, 1), "1002: mov   r1,r0");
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

TEST_F(DebugWindow, TheStripsKeysAndControls) {
    // 1000 jsr pc,@#1100   1004 inc r0   1006 br 1006      1100 inc r2   1102 rts pc
    const Word code[] = {0x09DF, 0x1100, 0x0A80, 0x01FF};
    for (std::size_t i = 0; i < std::size(code); ++i) PutWord(&Ram[0x1000 + 2 * i], code[i]);
    PutWord(&Ram[0x1100], 0x0A82);
    PutWord(&Ram[0x1102], 0x0087);
    Regs[PC] = 0x1000;
    Regs[SP] = 0x3000;
    ClearStops();
    TDebugForm form;
    Open(form);
    const auto runUntilShown = [&form] {
        for (int i = 0; i < 100 && !form.isVisible(); ++i) OnRunTimer();
        QApplication::processEvents();
        return form.isVisible();
    };

    // F9 at the cursor (the row of PC), Ctrl+Down, F9 again: two breakpoints, listed and saved.
    QTest::keyClick(form.ListEdit, Qt::Key_F9);
    QTest::keyClick(form.ListEdit, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(CursorRow, 1);
    EXPECT_EQ(ListTop, 0x1000) << "Ctrl+Down moves the cursor, not the listing";
    QTest::keyClick(form.ListEdit, Qt::Key_F9);
    ASSERT_EQ(form.BreakList->rowCount(), 2);
    EXPECT_EQ(form.BreakList->item(0, 0)->text().left(4), "1000");
    QFile saved(Path("ravo-breakpoints.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "ravo-breakpoints 1\nbreak 1000\nbreak 1004\n");

    // Unticked in the list: disabled. F10 steps over the call, past the subroutine.
    form.BreakList->item(1, 0)->setCheckState(Qt::Unchecked);
    QTest::keyClick(form.ListEdit, Qt::Key_F10);
    EXPECT_FALSE(form.isVisible());
    ASSERT_TRUE(runUntilShown());
    EXPECT_EQ(Regs[PC], 0x1004);
    EXPECT_EQ(Regs[2], 1);
    EXPECT_EQ(form.StopLabel->text(), "Stopped: step over");

    // Ctrl+F10 runs to the cursor row, which opened on the row of PC.
    EXPECT_EQ(CursorRow, 0);
    QTest::keyClick(form.ListEdit, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(form.ListEdit, Qt::Key_F10, Qt::ControlModifier);
    ASSERT_TRUE(runUntilShown());
    EXPECT_EQ(Regs[PC], 0x1006);
    EXPECT_EQ(form.StopLabel->text(), "Stopped: run to 1006");

    // F11 is the single step; a watchpoint added in the strip reports the store that hits it.
    PutWord(&Ram[0x1006], 0x105F); // mov r1,@#0200
    PutWord(&Ram[0x1008], 0x0200);
    Regs[1] = 0x0042;
    QTest::keyClicks(form.WatchEdit, "200");
    QTest::mouseClick(form.WatchAdd, Qt::LeftButton);
    ASSERT_EQ(form.WatchList->rowCount(), 1);
    QTest::keyClick(form.ListEdit, Qt::Key_F11);
    EXPECT_EQ(Regs[PC], 0x100A);
    EXPECT_EQ(form.StopLabel->text(), "Stopped: watchpoint 0200 write 0000->0042 at PC 1006");

    // An interrupt entered in place of the instruction at 100A pushes PSW onto a watched word;
    // the line says so, and the label shows all of it.
    Regs[SP] = 0x3000;
    PutWord(&Ram[0x2FFE], 0x1111);
    PSW = 0;
    PutWord(&Ram[0x0040], 0x100A);
    PutWord(&Ram[0x0042], 0x00E0);
    Irq40 = true;
    form.WatchEdit->clear();
    QTest::keyClicks(form.WatchEdit, "2FFE");
    QTest::mouseClick(form.WatchAdd, Qt::LeftButton);
    QTest::keyClick(form.ListEdit, Qt::Key_F11);
    EXPECT_EQ(form.StopLabel->text(),
              "Stopped: watchpoint 2FFE write 1111->0000 by the interrupt through 0040 at PC 100A");
    EXPECT_LE(form.StopLabel->heightForWidth(form.StopLabel->width()), form.StopLabel->height());

    // A Ctrl+click in the margin toggles; the history holds what ran.
    QTest::mouseClick(form.ListMargin, Qt::LeftButton, Qt::ControlModifier, QPoint(3, 2));
    EXPECT_TRUE(BreakpointAt(0x100A));
    EXPECT_GE(HistoryLines().size(), 4u);
    EXPECT_EQ(form.height() - form.Strip->height(), form.Strip->y());
    ClearStops();
    ClearHistory();
}

// The listing grows with the window (the binary editor keeps its rows below it), and after the
// History dialog closes the keys work in the listing again, wherever the focus was before.
TEST_F(DebugWindow, ATallerWindowListsMoreRowsAndKeysComeBackAfterADialog) {
    for (Word a = 0x1000; a < 0x1100; a += 2) PutWord(&Ram[a], 0x0A80); // inc r0
    Regs[PC] = 0x1004;
    ClearStops();
    TDebugForm form;
    Open(form);
    EXPECT_EQ(form.ListPaintBox->Rows(), 10);
    form.resize(form.width(), form.height() + 20 * form.CellHeight());
    QApplication::processEvents();
    EXPECT_EQ(form.ListPaintBox->Rows(), 20);
    EXPECT_EQ(form.ListMargin->height(), form.ListPaintBox->height());
    EXPECT_GE(form.BinPaintBox->Rows(), 10);
    EXPECT_GE(form.BinGroupBox->y(), form.ListGroupBox->y() + form.ListGroupBox->height());
    EXPECT_EQ(Row(form.ListPaintBox, 19), "102A: inc   r0");

    QTest::mouseClick(form.WatchEdit, Qt::LeftButton);
    ASSERT_EQ(Focus(), form.WatchEdit);
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    });
    QTest::mouseClick(form.HistoryButton, Qt::LeftButton);
    EXPECT_EQ(Focus(), form.ListEdit);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    const int row = CursorRow;
    QTest::keyClick(Focus(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(CursorRow, row + 1);
    ClearStops();
}

// Names from the folder's files: shown by default, the switch gives the plain text back, Ctrl+G
// lists from a name, Ctrl+N names the cursor row into user.sym, and the strip's field takes
// names for breakpoints and watchpoints.
// A breakpoints file that could not be read is a person's: the debugger says so when it opens,
// and again when a breakpoint is set, which then leaves the file as it was.
TEST_F(DebugWindow, ABreakpointsFileThatCannotBeReadIsKeptAndTheStripSaysSo) {
    const QByteArray damaged = "ravo-breakpoints 1\nbreak 1000\nbreak 10000";
    Write("ravo-breakpoints.txt", damaged);
    Regs[PC] = 0x1000;
    ClearStops();
    TDebugForm form;
    Open(form);
    ASSERT_EQ(test::HostMessages.size(), 1u);
    EXPECT_EQ(test::HostMessages[0], "warning: The file ravo-breakpoints.txt is not a list of breakpoints "
                               "(line 3: not an address); it is kept as it is");
    QTest::keyClick(form.ListEdit, Qt::Key_F9);
    EXPECT_EQ(form.BreakList->rowCount(), 1);
    EXPECT_EQ(form.StopLabel->text(), "Cannot write ravo-breakpoints.txt: it could not be read and "
                                      "is kept as it is (mend or remove it)");
    QFile file(Path("ravo-breakpoints.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    ClearStops();
}

// A listing row's context menu: References lists the instructions that refer to its address,
// in the code followed from the names marked code.
TEST_F(DebugWindow, TheListingsContextMenuListsTheReferencesToARow) {
    PutCallProgram();
    Write("rom.sym", "; ravo symbols 1\nMain 1000 code\n");
    TDebugForm form;
    Open(form);
    // Chooses the menu's one entry once the menu is up.
    std::function<void()> choose = [&choose] {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) {
            QTimer::singleShot(0, choose);
            return;
        }
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    };
    QTimer::singleShot(0, choose);
    emit form.ListPaintBox->customContextMenuRequested(QPoint(2, 2)); // row 0: 1000
    ASSERT_NE(form.ReferencesBox, nullptr);
    EXPECT_TRUE(form.ReferencesBox->isVisible());
    EXPECT_EQ(form.ReferencesBox->windowTitle(), "References to 1000");
    EXPECT_EQ(form.ReferencesBox->text(), "; jumped to from 1004");
    form.ReferencesBox->close();
}

TEST_F(DebugWindow, NamesInTheListingAndTheStrip) {
    PutCallProgram();
    Write("rom.sym", "; ravo symbols 1\nMain 1000 code\nSubroutine 1100 code\n");
    TDebugForm form;
    Open(form);
    EXPECT_TRUE(form.NamesCheck->isChecked());
    EXPECT_EQ(Row(form.ListPaintBox, 0), "1000: Main:       jsr   pc,@#Subroutine");
    EXPECT_EQ(Row(form.ListPaintBox, 1), "1004:             br    Main");
    // The listing widens by the names' column: its instructions keep the room they have without.
    const int textColumns = form.ListPaintBox->Columns() - ListTextColumn();
    EXPECT_GT(form.width(), 625);
    EXPECT_GE(form.RegGroupBox->x(), form.ListGroupBox->x() + form.ListGroupBox->width());
    form.NamesCheck->click();
    EXPECT_EQ(Row(form.ListPaintBox, 0), "1000: jsr   pc,@#1100");
    EXPECT_EQ(form.ListPaintBox->Columns() - ListTextColumn(), textColumns);
    EXPECT_EQ(form.width(), 625);
    form.NamesCheck->click();

    // Ctrl+G: the prompt completes a name; Enter lists from it.
    QTest::keyClick(form.ListEdit, Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.NameDialog->isVisible(); }));
    QTest::keyClicks(form.NameEdit, "subr");
    ASSERT_NE(form.NameEdit->completer(), nullptr);
    EXPECT_EQ(form.NameEdit->completer()->currentCompletion(), "Subroutine");
    form.NameEdit->completer()->popup()->hide();
    form.NameEdit->setText("subroutine");
    QTest::keyClick(form.NameEdit, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.NameDialog->isVisible(); }));
    EXPECT_EQ(ListTop, 0x1100);
    EXPECT_EQ(Row(form.ListPaintBox, 0), "1100: Subroutine: rts   pc");

    // Ctrl+N names the cursor row's address; the name goes to user.sym and wins.
    QTest::keyClick(form.ListEdit, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.NameDialog->isVisible(); }));
    EXPECT_EQ(form.NameEdit->text(), "Subroutine");
    form.NameEdit->setText("Helper");
    QTest::keyClick(form.NameEdit, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.NameDialog->isVisible(); }));
    EXPECT_EQ(Row(form.ListPaintBox, 0), "1100: Helper:     rts   pc");
    QFile user(Path("user.sym"));
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    EXPECT_EQ(user.readAll(), "; ravo symbols 1\nHelper 1100 code\n");

    // An unknown name says so and leaves the listing where it is.
    QTest::keyClick(form.ListEdit, Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.NameDialog->isVisible(); }));
    form.NameEdit->setText("Nowhere");
    QTest::keyClick(form.NameEdit, Qt::Key_Return);
    EXPECT_EQ(ListTop, 0x1100);
    EXPECT_EQ(form.StopLabel->text(), "No name \"Nowhere\"");

    // A breakpoint and a watchpoint by name from the strip's field.
    QTest::keyClicks(form.WatchEdit, "main");
    QTest::mouseClick(form.BreakAdd, Qt::LeftButton);
    EXPECT_TRUE(BreakpointAt(0x1000));
    QTest::keyClicks(form.WatchEdit, "Main-helper");
    QTest::mouseClick(form.WatchAdd, Qt::LeftButton);
    ASSERT_EQ(Watchpoints.size(), 1u);
    EXPECT_EQ(Watchpoints[0].low, 0x1000);
    EXPECT_EQ(Watchpoints[0].high, 0x1100);
    ClearStops();
}

} // namespace
} // namespace ravo
