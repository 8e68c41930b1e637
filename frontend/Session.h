// One run of the emulator, whoever drives it: the settings and ROM images, the machine reset, the
// four timers that drive the machine, and the shut-down of the devices with the ROM save. The main
// window wires the timers to its own, the headless runner to its virtual clock; both open and
// close the machine only through here.
#pragma once

#include <cstdint>
#include <string>

#include "debugger/Breakpoints.h"
#include "frontend/LcdPicture.h"
#include "machine/Def.h"
#include "machine/Host.h"
#include "machine/Past.h"
#include "machine/RunControl.h"
#include "processor/cpu.h"

namespace ravo {

// ---------------------------------------------------------------------------------------------
// Settings ("ravo.ini"), read once when the session opens

inline constexpr int DefaultCpuSpeed = 400;
inline constexpr int DefaultRamSize = 0x4000;

inline int CpuSpeed = DefaultCpuSpeed; // CpuStep calls per run tick; 0 or less runs nothing
inline int SaveRom = 0;                // non-zero: offer to save a modified ROM image at exit

// RamSize as the settings give it: the value's low 16 bits, raised to 0x4000, lowered to 0x8000,
// rounded up to a multiple of 16.
Word AdjustRamSize(Word value);

// Reads CpuSpeed, RamSize (unadjusted) and SaveRom from "ravo.ini" of the working folder.
void LoadSettings();

// The image LoadRoms reads for 0x8000..0xFEFF in place of the folder's "rom.bin" (empty: that).
inline std::string RomImageFile;

// Fills Rom with 0xFF and loads "romt.bin" (0x4000..0x7FFF) and "rom.bin" (0x8000..0xFEFF).
// A missing "rom.bin" is a warning; an image that exists but cannot be read is an error that
// ends the loading there. Returns false after an error.
bool LoadRoms();

// ---------------------------------------------------------------------------------------------
// Opening

// What the window does when it is created: settings, RAM size, ROM images.
void SessionLoad();

// What the window does when it is first shown: keys let go, the run controls reset, the LCD
// picture dark and primed, the machine reset and every timer at the start of its interval.
void SessionStart();

// Both, as the headless runner opens a session.
void SessionOpen();

// Display controller, serial interface and cartridges, configuration registers, clock, then the
// processor. Ram is not cleared. What the devices report (a cartridge that cannot be opened)
// reaches the host once the reset is whole, so that no run tick meets a machine half reset.
void MachineReset();

// ---------------------------------------------------------------------------------------------
// Running

// The step the run tick runs in place of CpuStep when set: the runner's trace wraps the step
// here. None: CpuStep itself, taken in.
inline int (*TickStep)();

// A limit on the steps of a timed run (ravo-run --ms with --steps): while it is not
// NoStepBudget, each step spends one, and the run ends at the step that spends the last, even
// inside a run tick. TickStepsLeft then holds the steps that tick still had to take, and the next
// run finishes them (FinishRunTick) before time goes on; a saved state keeps them.
inline constexpr std::int64_t NoStepBudget = -1;
inline std::int64_t StepBudget = NoStepBudget;
inline int TickStepsLeft;

// The kept past hears of the run tick that starts at step n of its CpuSpeed (the timers'
// phases as the tick leaves them), before its first step.
void NotePastRun(int n);

// A new timeline of the kept past from the session as it stands (a reset, a loaded state, the
// switch turned on), with a snapshot spacing of a second of machine time.
void BeginPast();

// The timers' phases and the tick's steps left as they were at the kept past's present, after
// a step back (TickStepsLeft from the run tick that the moment lies in).
void ApplyPastRunInfo(const PastRunInfo& info);

// Whether the run tick may take the rest of a tick in which the processor only waits in one
// move (on), or is to step through each wait (off: the tests compare the two).
inline bool TakeWaitsAtOnce = true;

// Every step left in the tick would only wait (OnlyWaiting), and the tick's step is CpuStep or
// the history's, neither of which notes a waiting step.
inline bool OnlyWaitsLeft() { return TakeWaitsAtOnce && TickStep == nullptr && OnlyWaiting(); }

// The steps of a run tick from step n on, stopping for the trace count, the breakpoint, the
// step budget and the debugger's other stops (breakpoints, watchpoints, step over and out, run to
// here).
template <class StepProc>
void RunTickSteps(StepProc step, int n) {
    // Steps change none of the run controls, so without a trace count, a breakpoint, a stop or a
    // budget that ends in this tick nothing can end the tick early: only the count of steps is
    // kept.
    if (PastRecording) NotePastRun(n);
    if (StepCount <= 0 && BreakPoint < 0 && !StopsArmed &&
        (StepBudget < 0 || StepBudget >= CpuSpeed - n)) {
        const int first = n;
        while (n < CpuSpeed) {
            n += step();
            // Once the processor waits with no request pending, nothing inside this loop can
            // raise one (only the timers between ticks and the host's events do), so every step
            // left would only wait: they are counted in one move.
            if (WaitFlag) [[unlikely]]
                if (OnlyWaitsLeft()) n = std::max(n, CpuSpeed);
        }
        MachineSteps += static_cast<unsigned>(n - first);
        if (StepBudget > 0 && n > first) StepBudget -= n - first;
        return;
    }
    const WatchArming armed;
    for (; n < CpuSpeed;) {
        if (RunStopped) return;
        if (StepBudget == 0) {
            TickStepsLeft = CpuSpeed - n;
            return;
        }
        if (StopsArmed) BeforeStep();
        n += step();
        ++MachineSteps;
        if (StepBudget > 0) --StepBudget;
        if (StopsArmed && StopAfterStep()) {
            Host.ShowDebugger();
            return;
        }
        if (StepCount > 0 && --StepCount == 0) {
            Host.ShowDebugger();
            return;
        }
        if (BreakPoint >= 0 && static_cast<WideWord>(BreakPoint) == Regs[PC]) {
            Host.ShowDebugger();
            return;
        }
    }
}

// One run tick with step standing for CpuStep: up to CpuSpeed steps, stopping for the trace
// count and the breakpoint, which show the debug window.
template <class StepProc>
void RunTick(StepProc step) {
    if (RunDelay > 0) {
        --RunDelay;
        return;
    }
    if (RunStopped) return;
    RunTickSteps(step, 0);
}

// Takes the steps a run tick that a step budget cut short still had to take (none: nothing).
void FinishRunTick();

// The run tick of RunTimer (every 10 ms), with TickStep or CpuStep.
void OnRunTimer();

// The LCD picture as the refresh timer last painted it; the window shows it.
extern LcdPixels SessionLcd;

// ---------------------------------------------------------------------------------------------
// Timers

// The four timers, in the order they start. Each fires at its interval and starts its next
// interval when its handler has returned; the handler returns the interval to run at from then
// on (the clock's periodic tick follows the rate the machine selects).
enum SessionTimerId : int { RtcTimerId, SecTimerId, RunTimerId, RefreshTimerId, SessionTimerCount };

struct SessionTimer {
    const char* name;
    std::uint32_t intervalMs; // at the start
    std::uint32_t (*handler)();
};

extern const SessionTimer SessionTimers[SessionTimerCount];

// Each timer's interval now, and how far it is into it (its phase), in milliseconds. A driver of
// real timers keeps them (KeepTimerPhase) before a save; AdvanceTimers keeps them on virtual time. A saved
// machine reads and sets them here.
inline std::uint32_t TimerInterval[SessionTimerCount];
inline std::uint32_t TimerElapsed[SessionTimerCount];

// Every timer at its first interval, at the start of it.
void StartTimers();

// The state sections of the run controls and of the timers (StateArchive.h; StateFile.h lists
// them).
void RunState(StateArchive& a);
void TimeState(StateArchive& a);

// Fires one timer: runs its handler and starts its next interval, which it returns.
std::uint32_t FireTimer(int timer);

// Virtual time passes by ms: every timer that falls due before its end fires, in the order they
// fall due (the table's order for timers due at the same moment). A timer due exactly at the end
// is left due, so that what happens at that moment (a key pressed) may go first; the next
// AdvanceTimers or FireDueTimers fires it.
void AdvanceTimers(std::uint64_t ms);

// Fires, in the table's order, every timer that is due now.
void FireDueTimers();

// ---------------------------------------------------------------------------------------------
// Pause and fast-forward

// While set, nothing runs: FireTimer and AdvanceTimers leave the machine, the clock and the
// timers' phases as they stand, so that letting go resumes exactly there.
inline bool SessionPaused;

// How long until the timer falls due (0: due now).
std::uint32_t TimerDueIn(int timer);

// A driver of real timers stops one that had remainingMs left: its phase becomes the time it
// had run (a timer that was not running, remainingMs < 0, waits its whole interval).
void KeepTimerPhase(int timer, int remainingMs);

// The clock's second falls due when the host's next second begins, msIntoSecond from now being
// how far the host is into its current second: the seconds shown then change with the host's.
void AlignSecondTimer(int msIntoSecond);

// How far the system's clock is into its current second, 0..999.
int SystemMsIntoSecond();

// Fast-forward: virtual time in run ticks, every timer in its order, as fast as the host runs
// them, until budgetMs of host time (hostMs, a millisecond clock) has passed; at least one tick.
// Returns the virtual milliseconds that passed. Paused, nothing passes.
std::uint64_t RunFast(std::uint32_t budgetMs, std::uint64_t (*hostMs)());

// A steady millisecond clock of the host for RunFast.
std::uint64_t SteadyMs();

// ---------------------------------------------------------------------------------------------
// Closing

// Closes the devices in order: display controller, configuration registers, serial interface
// with the cartridges, clock (which writes its image).
void ShutDownDevices();

// Writes the 0x7F00 bytes of Rom for 0x8000..0xFEFF as a whole new file at path.
bool WriteRomImage(const std::string& path, std::string& error);

// Offers to save the ROM image when SaveRom is set and the debugger changed memory.
void SaveModifiedRom();

// The machine stops, the devices shut down, the ROM save is offered.
void SessionClose();

} // namespace ravo
