// Python scripts in the window on the offscreen platform: a script bound to the window's own
// machine prints into the debug window's console; one that raises shows its traceback there and
// ends, the window going on and the next script running; one that would run for ever is stopped
// from the menu while it runs.
#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "debugger/Breakpoints.h"
#include "frontend/Session.h"
#include "window/Debug.h"
#include "window/Main.h"

namespace ravo {
namespace {

// Each test creates a main form and a debug form and runs a script with RunScript, which returns
// only after the script has ended, so the console can be read at once.
class Scripts : public test::WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // A machine that runs no steps: its timers alone pass the script's machine time.
        Write("rom.bin", QByteArray(0x7F00, '\xFF'));
        // CpuSpeed 0: machine time still passes by the ms given to run, as "ran None 30" below
        // shows.
        WriteIni("[Settings]\nCpuSpeed=0\n");
        CopyBuiltSkin();
    }
    static void Show(TMainForm& form) {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // Splitting into whole lines lets contains() match exact lines; a print with end='' joins the
    // next print onto the same line.
    static QStringList ConsoleLines(const TDebugForm& debug) {
        return debug.ConsoleOutput->toPlainText().split('\n');
    }
    // Drops everything from the first tab on, such as a shortcut label, before comparing.
    static QAction* MenuItem(QMenu& menu, const QString& text) {
        for (QAction* a : menu.actions())
            if (a->text().section('\t', 0, 0) == text) return a;
        return nullptr;
    }
};

TEST_F(Scripts, PrintsIntoTheConsoleWithTheWindowsMachine) {
    TMainForm form;
    TDebugForm debug;
    Show(form);
    Write("prints.py", "print('sum', 2 + 3, end='')\n"
                       "print('', 'on one line')\n"
                       "machine.write(0x1000, bytes([1, 2]))\n"
                       "machine.set_reg('r1', 0x1234)\n"
                       "print(machine.read(0x1000, 2).hex())\n"
                       "print('ran', machine.run(ms=30), machine.now)\n"
                       "import beside\n"
                       "print(beside.WORD)\n");
    Write("beside.py", "WORD = 'a module beside the script'\n");
    // The script's prints: "sum 5" with no newline, then print('', 'on one line') adds " on one
    // line", giving "sum 5 on one line". beside.py is importable because it sits next to the
    // script.
    form.RunScript(Path("prints.py"));
    EXPECT_FALSE(form.ScriptRunning());
    const QStringList lines = ConsoleLines(debug);
    // The console frames the script's output with a "runs" line and an "ended" line.
    for (const char* line : {"Script prints.py runs", "sum 5 on one line", "0102", "ran None 30",
                             "a module beside the script", "Script prints.py ended"})
        EXPECT_TRUE(lines.contains(line)) << line << "\n" << lines.join('\n').toStdString();
    // The script's calls reached the window's machine.
    EXPECT_EQ(Ram[0x1000], 1);
    EXPECT_EQ(Ram[0x1001], 2);
    EXPECT_EQ(Regs[1], 0x1234);
}

TEST_F(Scripts, ABreakpointsCallableDecidesWhetherTheRunGoesOn) {
    TMainForm form;
    TDebugForm debug;
    Show(form);
    // 1000 inc r1   1002 br 1000
    Write("hits.py", "machine.write(0x1000, bytes([0x81, 0x0A, 0xFE, 0x01]))\n"
                     "machine.set_reg('pc', 0x1000)\n"
                     "machine.set_reg('r1', 0)\n"
                     "seen = []\n"
                     "def hit(m, what):\n"
                     "    seen.append((m.reg('pc'), m.reg('r1'), what['kind']))\n"
                     "    return len(seen) < 3\n"
                     "machine.break_at(0x1002, on_hit=hit)\n"
                     "print(machine.run(steps=100000))\n"
                     "print(seen)\n");
    // hit returns len(seen) < 3: True, True, then False at the third hit, so the run stops with r1
    // at 3. 4098 is 0x1002 in decimal.
    form.RunScript(Path("hits.py"));
    const QStringList lines = ConsoleLines(debug);
    EXPECT_TRUE(lines.contains("breakpoint 1002")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("[(4098, 1, 'breakpoint'), (4098, 2, 'breakpoint'), "
                               "(4098, 3, 'breakpoint')]"));
    EXPECT_EQ(Regs[PC], 0x1002);
    EXPECT_EQ(Regs[1], 3);
    // Breakpoints live outside the form, so this one is removed before the next test.
    ClearStops();
}

TEST_F(Scripts, AnExceptionShowsItsTracebackAndEndsTheScriptNotTheWindow) {
    TMainForm form;
    TDebugForm debug;
    Show(form);
    Write("raises.py", "import ravo\n"
                       "assert ravo.machine is machine\n"
                       "try:\n"
                       "    ravo.Machine('.')\n"
                       "except ravo.Error as e:\n"
                       "    print('refused:', e)\n"
                       "def deeper():\n"
                       "    raise ValueError('boom')\n"
                       "deeper()\n"
                       "print('never')\n");
    // Inside the script, ravo.machine is the bound machine; asking for a second Machine raises
    // ravo.Error. The ValueError ends the script, but RunScript returns normally and the window
    // stays shown.
    form.RunScript(Path("raises.py"));
    const QString text = debug.ConsoleOutput->toPlainText();
    EXPECT_TRUE(text.contains("refused: a machine is open already")) << text.toStdString();
    EXPECT_TRUE(text.contains("Traceback (most recent call last):"));
    EXPECT_TRUE(text.contains("in deeper"));
    EXPECT_TRUE(text.contains("ValueError: boom"));
    EXPECT_FALSE(text.contains("never"));
    EXPECT_TRUE(text.contains("Script raises.py ended by an error"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.ScriptRunning());

    // The next script runs; the machine the last one held is let go of.
    Write("again.py", "print('again', machine.reg('pc') == machine.regs()['pc'])\n");
    // A second script can bind the machine again once the failed one is over.
    form.RunScript(Path("again.py"));
    EXPECT_TRUE(ConsoleLines(debug).contains("again True"));
}

TEST_F(Scripts, AScriptThatRunsOnIsStoppedFromTheMenu) {
    TMainForm form;
    TDebugForm debug;
    Show(form);
    {
        // The caller owns the returned menu and deletes it.
        QMenu* menu = form.CreateContextMenu();
        QAction* stop = MenuItem(*menu, "Stop script");
        ASSERT_NE(stop, nullptr);
        EXPECT_FALSE(stop->isEnabled()) << "no script runs";
        delete menu;
    }
    Write("forever.py", "print('started')\n"
                        "try:\n"
                        "    machine.run(ms=10**12)\n"
                        "finally:\n"
                        "    print('stopped at', 'a' if machine.now < 10**12 else 'the', 'slice')\n"
                        "print('never')\n");
    // The menu is opened while the script runs, from the events its runs let through.
    bool stopEnabled = false, timersStood = false;
    // A zero-delay shot fires only when events are processed, which first happens inside RunScript
    // while machine.run lets them through, so these checks see the script mid-run.
    QTimer::singleShot(0, &form, [&] {
        // The script holds the machine: the window's timers stand, pause waits.
        timersStood = !form.RunTimer.isEnabled() && !form.RefreshTimer.isActive();
        form.TogglePause();
        QMenu* menu = form.CreateContextMenu();
        QAction* stop = MenuItem(*menu, "Stop script");
        stopEnabled = stop && stop->isEnabled();
        // Stop ends machine.run before 10**12 ms: the finally block prints "stopped at a slice",
        // while the line after the try is never reached.
        if (stop) stop->trigger();
        delete menu;
    });
    form.RunScript(Path("forever.py"));
    EXPECT_TRUE(stopEnabled);
    EXPECT_TRUE(timersStood);
    EXPECT_FALSE(form.Paused());
    // Once the script has ended, the run timer is running again and the pause requested mid-run
    // has not stuck.
    EXPECT_TRUE(form.RunTimer.isEnabled()) << "the window runs on once the script has ended";
    EXPECT_FALSE(form.ScriptRunning());
    const QStringList lines = ConsoleLines(debug);
    EXPECT_TRUE(lines.contains("started"));
    EXPECT_TRUE(lines.contains("stopped at a slice")) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.contains("never"));
    EXPECT_TRUE(lines.contains("Script forever.py stopped"));
    EXPECT_TRUE(form.isVisible());
}

} // namespace
} // namespace ravo
