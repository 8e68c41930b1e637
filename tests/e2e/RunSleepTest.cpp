// The window's run tick asleep while the machine only waits: the ticks it slept through, taken at
// once before anything can see the machine (a clock's tick, a key), leave the machine and its
// count of steps as ticking every 10 ms does, at every such moment, and the kept past gives the
// same machine back; the firmware idles, types and redraws its clock, and the examples wait on
// their own timers.
#include "StateRuns.h"

#include "frontend/Driver.h"
#include "frontend/KeyHold.h"
#include "frontend/LcdPicture.h"
#include "frontend/RunSleep.h"
#include "frontend/Typing.h"
#include "machine/MachineState.h"
#include "machine/Past.h"
#include "machine/Rtc.h"

namespace ravo {
namespace {

using namespace test;

const std::string ExampleDir = std::string(RAVO_SOURCE_DIR) + "/examples/";

// What a look at the machine sees: the whole machine and the steps it has taken.
struct Look {
    std::uint64_t at, steps;
    MachineState machine;
};

struct SleepRun {
    std::vector<Look> looks;
    std::uint64_t sleptTicks = 0; // run ticks taken by catching up
};

// The session's timers fired as the window fires them, one virtual millisecond at a time, each
// timer due in the table's order. With sleep, a run tick after which the ticks are idle puts the
// run timer to sleep, with the refresh and, while no periodic rate is selected, the clock's tick;
// the clock's ticks and the keys wake it. The machine is looked at every lookMs and at each key,
// after the wake that a key brings.
SleepRun Drive(const fs::path& dir, bool sleep, std::uint64_t ms, std::uint64_t lookMs,
               const std::vector<KeyMoment>& keys) {
    ResetMachineState();
    ResetDeviceState();
    ArmClock(StartTime);
    ArmSaveFiles(false);
    ArmPast(true);
    UseRunFolder(dir.string());
    OpenMachine();
    SleepRun run;
    const auto wake = [&](std::uint64_t now) {
        if (!RunTickSleep.asleep) return;
        const std::uint64_t before = MachineSteps;
        const std::uint32_t next = WakeRunTicks(now);
        run.sleptTicks += (MachineSteps - before) / static_cast<std::uint64_t>(CpuSpeed);
        TimerElapsed[RunTimerId] = TimerInterval[RunTimerId] - next;
        TimerElapsed[RefreshTimerId] = 0;
    };
    const auto look = [&](std::uint64_t now) {
        MachineState m;
        std::string error;
        EXPECT_TRUE(GatherMachine(m, error)) << error;
        run.looks.push_back({now, MachineSteps, m});
        if (RunTickSleep.asleep) {
            // Asleep, the window shows the screen as display memory holds it.
            const std::string shown = LcdText(SessionLcd);
            LcdPixels fresh;
            ForgetPaintedLcd();
            PaintLcd(fresh);
            EXPECT_EQ(shown, LcdText(fresh)) << "the picture at " << now << " ms";
        }
    };
    std::size_t key = 0;
    for (std::uint64_t now = 0; now <= ms; ++now) {
        for (; key < keys.size() && keys[key].when == now; ++key) {
            wake(now);
            look(now);
            if (keys[key].press)
                PressInputKey(keys[key].key);
            else
                HostKeyUp();
        }
        if (now % lookMs == 0) {
            // Whatever looks at the machine wakes the run tick first.
            wake(now);
            look(now);
        }
        for (int t = 0; t < SessionTimerCount; ++t) {
            if (TimerDueIn(t) != 0) continue;
            if (RunTickSleep.asleep) {
                if (t == RunTimerId || t == RefreshTimerId) continue;
                if (t == RtcTimerId && RtcRate() == 0) continue;
                wake(now);
            }
            FireTimer(t);
            if (sleep && t == RunTimerId && RunTicksIdle()) {
                PaintLcd(SessionLcd);
                SleepRunTicks(now);
            }
        }
        for (std::uint32_t& elapsed : TimerElapsed) ++elapsed;
    }
    wake(ms + 1);
    // The kept past, noted by the ticks taken at once as by the ticks on time, gives the same
    // machine back.
    EXPECT_TRUE(StepBackBy(CpuSpeed * 37 + 11));
    look(ms + 1);
    CloseMachine();
    ArmPast(false);
    return run;
}

struct SleepCase {
    const char* name;
    const char* example; // null: the firmware
    int cpuSpeed;
    std::uint64_t ms;
    const char* typed; // after 700 ms, or null
};

class RunSleepTest : public StateRuns {
  protected:
    void TearDown() override {
        RunTickSleep.asleep = false;
        StateRuns::TearDown();
    }
};

TEST_F(RunSleepTest, SeesWhatTickingSees) {
    const SleepCase cases[] = {
        {"firmware", nullptr, 400, 3500, "HI 12\n"},
        {"firmware-turbo", nullptr, 100000, 2500, "AB"},
        {"clock", "clock", 400, 2500, nullptr},
        {"keys", "keys", 400, 2000, "AB"},
        {"cartridge", "cartridge", 400, 800, nullptr},
        {"sketch", "sketch", 400, 1500, nullptr},
    };
    for (const SleepCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<KeyMoment> keys;
        if (c.typed) {
            std::vector<InputKey> typed;
            std::string error;
            ASSERT_TRUE(TypedKeys(c.typed, typed, error)) << error;
            keys = TypedKeyMoments(typed, 700, 50);
        }
        SleepRun runs[2];
        for (int sleep = 0; sleep < 2; ++sleep) {
            const fs::path dir =
                Folder(std::string(c.name) + (sleep ? "-asleep" : "-ticking"), nullptr, c.cpuSpeed);
            if (c.example) {
                const RunOutcome o =
                    RunTool(RAVO_ASM_EXE, dir, {ExampleDir + c.example + ".s", "-o", "rom.bin",
                                                "--range", "8000:FEFF"});
                ASSERT_EQ(o.status, 0) << o.err;
            }
            runs[sleep] = Drive(dir, sleep != 0, c.ms, 97, keys);
        }
        ASSERT_EQ(runs[0].looks.size(), runs[1].looks.size());
        for (std::size_t i = 0; i < runs[0].looks.size(); ++i) {
            const Look &ticking = runs[0].looks[i], &asleep = runs[1].looks[i];
            SCOPED_TRACE(ticking.at);
            EXPECT_EQ(asleep.steps, ticking.steps);
            EXPECT_TRUE(asleep.machine == ticking.machine);
        }
        EXPECT_GT(runs[1].sleptTicks, 0u) << "the run tick never slept";
        if (!c.example || std::string(c.example) == "clock") {
            EXPECT_GT(runs[1].sleptTicks, c.ms / 20) << "the run tick hardly slept";
        }
    }
}

} // namespace
} // namespace ravo
