// The debug window's tools for taking a program apart, as a person uses them: the Condition,
// Count and Log cells of the stop lists (a bad expression refused with its message, the good
// ones saved and obeyed), log lines arriving in the console while the machine runs, Ctrl+F in
// the binary editor going from match to match, the narrowing search's panel, and the call stack
// in the strip following single steps.
#include <cstring>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "debugger/Breakpoints.h"
#include "debugger/CallStack.h"
#include "debugger/Search.h"
#include "debugger/Symbols.h"
#include "frontend/Session.h"
#include "machine/Def.h"
#include "machine/SysCon.h"
#include "processor/cpu.h"
#include "window/Debug.h"

namespace ravo {
namespace {

// 1000 jsr pc,@#1100   1004 inc r0   1006 br 1000
// 1100 jsr pc,@#1200   1104 rts pc   1200 inc r1   1202 rts pc
class StudyWindow : public test::WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        SysConReset();
        ClearStops();
        const Word code[] = {0x09DF, 0x1100, 0x0A80, 0x01FC};
        for (std::size_t i = 0; i < std::size(code); ++i) PutWord(&Ram[0x1000 + 2 * i], code[i]);
        PutWord(&Ram[0x1100], 0x09DF);
        PutWord(&Ram[0x1102], 0x1200);
        PutWord(&Ram[0x1104], 0x0087);
        PutWord(&Ram[0x1200], 0x0A81);
        PutWord(&Ram[0x1202], 0x0087);
        Regs[PC] = 0x1000;
        Regs[SP] = 0x3000;
        PSW = 0x00E0;
    }
    void TearDown() override {
        ClearStops();
        WindowFixture::TearDown();
    }

    static void Open(TDebugForm& form) {
        ShowDebugForm();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QApplication::processEvents();
    }

    static QString Saved(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    static QStringList Rows(const QListWidget* list) {
        QStringList rows;
        for (int i = 0; i < list->count(); ++i) rows.append(list->item(i)->text());
        return rows;
    }
};

TEST_F(StudyWindow, ConditionCountAndLogAreEditedInTheStopRows) {
    TDebugForm form;
    Open(form);
    for (const char* line : {"break 1004", "watch 0200 w"}) {
        QTest::keyClicks(form.ConsoleInput, line);
        QTest::keyClick(form.ConsoleInput, Qt::Key_Return);
    }
    QTableWidget* breaks = form.BreakList;
    ASSERT_EQ(breaks->rowCount(), 1);
    ASSERT_EQ(breaks->columnCount(), 4);
    EXPECT_EQ(breaks->horizontalHeaderItem(1)->text(), "Condition");
    EXPECT_EQ(breaks->horizontalHeaderItem(2)->text(), "Count");
    EXPECT_EQ(breaks->horizontalHeaderItem(3)->text(), "Log");

    // Typed in the cell's own editor: a bad expression is refused with its one message.
    breaks->editItem(breaks->item(0, 1));
    auto* editor = breaks->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "r0 =");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(form.StopLabel->text().startsWith("condition \"r0 =\": at character 4: "))
        << form.StopLabel->text().toStdString();
    EXPECT_FALSE(Breakpoints[0].action.condition);
    EXPECT_EQ(breaks->item(0, 1)->text(), "");

    // The good ones are taken, shown and saved as version 2; a bad count is refused too.
    const struct {
        int row, column;
        QTableWidget* table;
        const char* typed;
        const char* shown;
        const char* error;
    } cells[] = {
        {0, 1, breaks, "r0>2", "r0>2", ""},
        {0, 2, breaks, "x", "", "not a count from 1 to 1000000000: \"x\""},
        {0, 2, breaks, "2", "2", ""},
        {0, 3, form.WatchList, "w={w[200]", "", "log text: \"{\" without \"}\" at character 3"},
        {0, 3, form.WatchList, "w={w[200]}", "w={w[200]}", ""},
        {0, 3, form.WatchList, "", "", ""},
    };
    for (const auto& c : cells) {
        c.table->item(c.row, c.column)->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(c.table->item(c.row, c.column)->text(), c.shown) << c.typed;
        EXPECT_EQ(form.StopLabel->text(), c.error) << c.typed;
    }
    EXPECT_EQ(Saved(Path("ravo-breakpoints.txt")),
              "ravo-breakpoints 2\nbreak 1004 if r0>2 count 2\nwatch 0200 w\n");

    std::string error;
    // The run obeys them: the second hit with r0 above 2 stops it, at r0 = 4.
    QTest::keyClicks(form.ConsoleInput, "go");
    QTest::keyClick(form.ConsoleInput, Qt::Key_Return);
    EXPECT_EQ(Regs[PC], 0x1004);
    EXPECT_EQ(Regs[0], 4);

    // A log text: the hits print instead of stopping, into the console as the machine runs
    // (the window hidden, as after F10), until another breakpoint stops it.
    breaks->item(0, 3)->setText("r0={r0}");
    ASSERT_TRUE(Breakpoints[0].action.log);
    SetBreakpoint(0x1006, {});
    ASSERT_TRUE(SetStopField(Breakpoints[1].action, StopField::Condition, "r0==9", error));
    form.hide();
    for (int i = 0; i < 200 && !form.isVisible(); ++i) OnRunTimer();
    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(Regs[0], 9);
    QTRY_VERIFY_WITH_TIMEOUT(form.ConsoleOutput->toPlainText().endsWith("log: r0=0006\nlog: r0=0008"),
                             10000);
}

// Log lines of a console command come between its echo and its own output.
TEST_F(StudyWindow, TheConsoleShowsACommandsLogLinesAfterItsEcho) {
    TDebugForm form;
    Open(form);
    for (const char* line : {"break 1004 log \"r0={r0}\"", "break 1006 if r0==2", "go"}) {
        QTest::keyClicks(form.ConsoleInput, line);
        QTest::keyClick(form.ConsoleInput, Qt::Key_Return);
    }
    const QString text = form.ConsoleOutput->toPlainText();
    EXPECT_TRUE(text.contains("> go\nlog: r0=0000\nlog: r0=0001\nstopped: breakpoint 1006\n"
                              "at 1006"))
        << text.toStdString();
}

TEST_F(StudyWindow, CtrlFGoesFromMatchToMatchInTheBinaryEditor) {
    std::memcpy(&Ram[0x0300], "RAVO!", 5);
    std::memcpy(&Ram[0x0A00], "RAVO!", 5);
    PutWord(&Ram[0x0600], 0x1234);
    Ram[0x0501] = 0x34; // at an odd address: no word's match
    Ram[0x0502] = 0x12;
    TDebugForm form;
    Open(form);
    BinTop = 0;
    QTest::keyClick(form.ListEdit, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(form.focusWidget(), form.FindEdit);

    const struct {
        const char* typed; // empty: Enter again
        Word top;
        const char* said;
    } steps[] = {
        {"\"RAVO!\"", 0x0300, "0300, 2 in RAM"},
        {"", 0x0A00, "0A00, 2 in RAM"},
        {"", 0x0300, "0300, 2 in RAM (from the start)"},
        {"w1234", 0x0600, "0600, 1 in RAM"},
        {"52 41 56", 0x0A00, "0A00, 2 in RAM"}, // a new pattern starts at the page shown
        {"zz", 0x0A00, "not bytes (pairs of hexadecimal digits), wWORD or \"TEXT\": \"zz\""},
        {"77 66 55", 0x0A00, "Not in RAM"},
    };
    for (const auto& s : steps) {
        if (*s.typed) {
            form.FindEdit->selectAll();
            QTest::keyClicks(form.FindEdit, QString::fromLatin1(s.typed));
        }
        QTest::keyClick(form.FindEdit, Qt::Key_Return);
        EXPECT_EQ(BinTop, s.top) << s.typed;
        EXPECT_EQ(form.FindLabel->text(), s.said) << s.typed;
    }

    // A match on RAM's last page: the page stays within RAM, the match on its last row.
    std::memcpy(&Ram[RamTop - 3], "END!", 4);
    form.FindEdit->selectAll();
    QTest::keyClicks(form.FindEdit, "\"END!\"");
    QTest::keyClick(form.FindEdit, Qt::Key_Return);
    const int rows = form.BinPaintBox->Rows();
    EXPECT_EQ(BinTop, RamSize - 16 * rows);
    ASSERT_FALSE(BinMarkPlaces(rows).empty());
    EXPECT_EQ(BinMarkPlaces(rows)[0].row, rows - 1);

    // A match is framed where it shows: its bytes' cells and characters.
    form.FindEdit->selectAll();
    QTest::keyClicks(form.FindEdit, "\"RAVO!\"");
    QTest::keyClick(form.FindEdit, Qt::Key_Return);
    const auto marks = BinMarkPlaces(form.BinPaintBox->Rows());
    ASSERT_EQ(marks.size(), 10u);
    EXPECT_EQ(marks[0].row, 0);
    EXPECT_EQ(marks[0].column, WordDigits + 2);
    EXPECT_EQ(marks[4].column, WordDigits + 2 + 4 * (ByteDigits + 1));
    EXPECT_EQ(marks[5].length, 1);
}

TEST_F(StudyWindow, TheNarrowingSearchPanelKeepsAndGoesToAnAddress) {
    TDebugForm form;
    Open(form);
    QTest::mouseClick(form.NarrowButton, Qt::LeftButton);
    ASSERT_TRUE(form.NarrowPanel && form.NarrowPanel->isVisible());
    EXPECT_FALSE(form.KeepButtons[0]->isEnabled());

    Ram[0x0660] = 5;
    Ram[0x0700] = 9;
    QTest::mouseClick(form.SnapButton, Qt::LeftButton);
    EXPECT_EQ(form.NarrowLabel->text(),
              QStringLiteral("%1 kept, the first 1000 shown").arg(static_cast<int>(RamSize)));
    EXPECT_EQ(form.KeptList->count(), 1000);

    // changed, then increased, then == 07: as a counter that goes up would be found.
    Ram[0x0660] = 6;
    Ram[0x0700] = 8;
    QTest::mouseClick(form.KeepButtons[0], Qt::LeftButton);
    EXPECT_EQ(Rows(form.KeptList), QStringList({"0660: 06", "0700: 08"}));
    Ram[0x0660] = 7;
    Ram[0x0700] = 7;
    QTest::mouseClick(form.KeepButtons[2], Qt::LeftButton);
    EXPECT_EQ(Rows(form.KeptList), QStringList({"0660: 07"}));
    QTest::keyClicks(form.KeepValueEdit, "8");
    QTest::mouseClick(form.KeepEqualButton, Qt::LeftButton);
    EXPECT_EQ(form.NarrowLabel->text(), "0 kept");
    QTest::mouseClick(form.SnapButton, Qt::LeftButton);
    Ram[0x0660] = 0x5A;
    Ram[0x0700] = 0x5A;
    form.KeepValueEdit->clear();
    QTest::keyClicks(form.KeepValueEdit, "5a");
    QTest::keyClick(form.KeepValueEdit, Qt::Key_Return);
    EXPECT_EQ(Rows(form.KeptList), QStringList({"0660: 5A", "0700: 5A"}));

    // The values are the ones now, after the console changed one; a double click shows it.
    QTest::keyClicks(form.ConsoleInput, "set 0700 0A");
    QTest::keyClick(form.ConsoleInput, Qt::Key_Return);
    EXPECT_EQ(Rows(form.KeptList), QStringList({"0660: 5A", "0700: 0A"}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.NarrowPanel));
    QListWidgetItem* item = form.KeptList->item(1);
    const QPoint at = form.KeptList->visualItemRect(item).center();
    QTest::mouseClick(form.KeptList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(form.KeptList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(BinTop, 0x0700);
    EXPECT_EQ(BinMarkLow, 0x0700);
    EXPECT_EQ(BinMarkLength, 1);
}

TEST_F(StudyWindow, TheCallStackFollowsTheStepsWhileTheWindowIsOpen) {
    TDebugForm form;
    Open(form);
    EXPECT_TRUE(CallsTracked());
    EXPECT_EQ(Rows(form.CallList), QStringList({"(no frames)"}));
    QTest::keyClick(form.ListEdit, Qt::Key_F11);
    EXPECT_EQ(Rows(form.CallList), QStringList({"1100  from 1000  sp 2FFE"}));
    QTest::keyClick(form.ListEdit, Qt::Key_F11);
    EXPECT_EQ(Rows(form.CallList),
              QStringList({"1200  from 1100  sp 2FFC", "1100  from 1000  sp 2FFE"}));
    Names.Add({"Inner", 0x1200, SymbolKind::Code});
    Names.Add({"Outer", 0x10FC, SymbolKind::Code});
    ShowNames(true);
    QTest::keyClick(form.ListEdit, Qt::Key_F11); // inc r1
    EXPECT_EQ(Rows(form.CallList),
              QStringList({"Inner  from 1100  sp 2FFC", "Outer+4  from 1000  sp 2FFE"}));
    QTest::keyClick(form.ListEdit, Qt::Key_F11); // rts pc
    EXPECT_EQ(Rows(form.CallList), QStringList({"Outer+4  from 1000  sp 2FFE"}));

    // Closed by the person, the window stops following them; the console's own bt on stays.
    form.close();
    EXPECT_FALSE(CallsTracked());
    TrackCalls(true);
    Open(form);
    form.close();
    EXPECT_TRUE(CallsTracked());
    TrackCalls(false);
}

} // namespace
} // namespace ravo
