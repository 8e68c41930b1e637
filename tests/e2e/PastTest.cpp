// Going back in the kept past under the headless runner: N steps and a step back of K end
// exactly where a run of N - K steps ends (outputs, RAM, clock, cartridge image, the saved
// state with its timers), across interrupts, WAIT, halt mode, cartridge transfers, typed keys
// and the firmware's save; a K beyond the kept past is refused with nothing written, and the
// kept past stays within its memory budget.
#include <map>

#include "StateRuns.h"
#include "debugger/Symbols.h"
#include "machine/Smp.h"

namespace ravo {
namespace {

using namespace test;

// Snapshots every second of machine time however slow the machine, so that a short run makes
// several and a step back replays from any of them.
class PastRuns : public StateRuns {
  protected:
    void SetUp() override { PastMinSnapshotSteps = 1; }
    void TearDown() override {
        PastMinSnapshotSteps = 100000;
        StateRuns::TearDown();
    }
};

struct BackCase {
    const char* name;
    const char* program; // null: the firmware
    int cpuSpeed;
    bool timed;        // --ms with --steps; else --steps alone, without timers
    const char* typed; // --type, with --ms
    std::uint64_t n;
    std::vector<std::uint64_t> ks;
};

TEST_F(PastRuns, NStepsThenKBackEndAsNMinusKSteps) {
    const BackCase cases[] = {
        {"cartridge-transfers", TransferProgram, 50, true, nullptr, 12000, {1, 777, 5000, 12000}},
        {"transfers-untimed", TransferProgram, 50, false, nullptr, 9000, {1, 4999, 5001}},
        {"interrupts-and-wait", WaitProgram, 50, true, nullptr, 9000, {1, 250, 4321}},
        {"halt-mode", HaltProgram, 50, true, nullptr, 6000, {3, 2999}},
        {"display-write-pending", DisplayProgram, 50, true, nullptr, 5000, {1, 1234}},
        {"trace-traps", TraceProgram, 50, true, nullptr, 5000, {7}},
        // The keys go down from 1000 ms (step 40000) on, every 100 ms; Enter at 1500 ms saves the
        // line to the cartridge: 55000 lies before the save, 70000 after it.
        {"firmware-typing-and-save",
         nullptr,
         400,
         true,
         "HELLO\n",
         100000,
         {1, 30000, 45000, 99999}},
    };
    for (const BackCase& c : cases) {
        for (const std::uint64_t k : c.ks) {
            const std::string name = std::string(c.name) + "-" + std::to_string(k);
            SCOPED_TRACE(name);
            const auto options = [&](std::uint64_t steps) {
                RunOptions o;
                o.steps = steps;
                if (c.timed) o.ms = Forever;
                o.time = StartTime;
                std::string error;
                if (c.typed) {
                    EXPECT_TRUE(TypedKeys(c.typed, o.input, error)) << error;
                }
                return o;
            };
            RunOptions back = options(c.n);
            back.back = k;
            const Outcome got = Finish(Folder(name + "-back", c.program, c.cpuSpeed), back);
            const Outcome expected =
                Finish(Folder(name + "-plain", c.program, c.cpuSpeed), options(c.n - k));

            ExpectSameEnd(got, expected);
        }
    }
}

// From a loaded state whose run tick was cut short (the rest of the tick runs first), as from a
// reset.
TEST_F(PastRuns, FromALoadedStateAsFromAReset) {
    const fs::path start = Folder("start", TransferProgram, 50);
    RunOptions first;
    first.ms = Forever;
    first.steps = 3021;
    first.saveState = (start / "mid.state").string();
    ASSERT_EQ(Run(start, first), 0);
    for (const std::uint64_t k : {1u, 30u, 4000u}) {
        SCOPED_TRACE(k);
        const auto options = [&](const std::string& name, std::uint64_t steps) {
            const fs::path dir = Folder(name + std::to_string(k), TransferProgram, 50);
            fs::copy_file(start / "smp0.bin", dir / "smp0.bin",
                          fs::copy_options::overwrite_existing);
            RunOptions o;
            o.ms = Forever;
            o.steps = steps;
            o.loadState = first.saveState;
            return std::pair{dir, o};
        };
        auto [backDir, back] = options("back", 9000);
        back.back = k;
        const auto [plainDir, plain] = options("plain", 9000 - k);
        ExpectSameEnd(Finish(backDir, back), Finish(plainDir, plain));
    }
}

// All the way back to a loaded state whose run tick was cut short: the state saved there is the
// loaded file, byte for byte (the rest of the tick is owed again, as it was).
TEST_F(PastRuns, BackToALoadedStateSavesThatStateAgain) {
    const fs::path start = Folder("cut", TransferProgram, 50);
    RunOptions first = Steps(3021);
    first.saveState = (start / "cut.state").string();
    ASSERT_EQ(Run(start, first), 0);
    const auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    };
    for (const std::uint64_t k : {1u, 29u, 30u, 1000u}) {
        SCOPED_TRACE(k);
        const fs::path dir = Folder("again" + std::to_string(k), TransferProgram, 50);
        fs::copy_file(start / "smp0.bin", dir / "smp0.bin", fs::copy_options::overwrite_existing);
        RunOptions o;
        o.loadState = first.saveState;
        o.ms = 3000;
        o.steps = k;
        o.back = k;
        o.saveState = (dir / "again.state").string();
        ASSERT_EQ(Run(dir, o), 0);
        EXPECT_TRUE(bytes(dir / "again.state") == bytes(start / "cut.state"));
    }
}

// A refused step back leaves every file of the folder as it was before the run (the clock image
// unwritten, the cartridge without the line the firmware saved, an old trace untouched) and puts
// back every switch the run armed, the names shown among them.
TEST_F(PastRuns, ARefusedStepBackLeavesTheFolderAndTheSwitchesAsTheyWere) {
    const fs::path dir = Folder("refused", nullptr, 400);
    std::ofstream(dir / "trace.txt") << "an earlier trace\n";
    const auto files = [&] {
        std::map<std::string, std::string> held;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            held[entry.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
        return held;
    };
    const auto before = files();
    RunOptions o;
    o.ms = Forever;
    o.time = StartTime;
    std::string error;
    ASSERT_TRUE(TypedKeys("HI\n", o.input, error)) << error;
    o.steps = 70000; // the line is saved at Enter, step 48000
    o.back = 70001;
    o.trace = (dir / "trace.txt").string();
    o.regs = true;
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        ShowNames(shown);
        ResetMachineState();
        ResetDeviceState();
        WorkDir = dir.string();
        std::ostringstream out, err;
        EXPECT_EQ(RunHeadless(o, out, err), 4);
        WorkDir.clear();
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(NamesShown(), shown);
        EXPECT_TRUE(SaveFiles);
        EXPECT_FALSE(HoldImageWrites);
        EXPECT_TRUE(files() == before);
    }
    ShowNames(false);

    // The same run without the refusal writes them all.
    o.back = 1;
    EXPECT_EQ(Run(dir, o), 0);
    const auto after = files();
    EXPECT_NE(after.at("smp0.bin"), before.at("smp0.bin"));
    EXPECT_NE(after.at("trace.txt"), before.at("trace.txt"));
    EXPECT_EQ(after.count("rtc.bin"), 1u);
}

// The firmware's save is undone in the image when the step back goes before it, and only then.
TEST_F(PastRuns, AStepBackBeforeASavePutsTheImageBack) {
    RunOptions o;
    o.ms = Forever;
    o.time = StartTime;
    std::string error;
    ASSERT_TRUE(TypedKeys("HI\n", o.input, error)) << error;
    o.steps = 70000; // the save at Enter (1200 ms, step 48000) is done
    const fs::path dir = Folder("save", nullptr, 400);
    std::ifstream in(dir / "smp0.bin", std::ios::binary);
    const std::vector<unsigned char> before(std::istreambuf_iterator<char>(in), {});
    const Outcome saved = Finish(dir, o);
    ASSERT_FALSE(saved.cartridge == before) << "the firmware saved the line";

    o.back = 30000;
    const Outcome undone = Finish(Folder("undone", nullptr, 400), o);
    EXPECT_TRUE(undone.cartridge == before);
}

// K beyond the kept past: a message, exit status 4, and none of the outputs asked for.
TEST_F(PastRuns, AStepBackBeyondTheKeptPastIsRefused) {
    const fs::path dir = Folder("beyond", TransferProgram, 50);
    const RunOutcome o =
        RunRavoRun(dir, {"--steps", "1000", "--back", "1001", "--regs", "--lcd-text", "--dump-ram",
                         "ram.bin", "--save-state", "end.state", "--lcd-png", "lcd.png"});
    EXPECT_EQ(o.status, 4);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("--back 1001 reaches beyond the kept past (1000 steps)"),
              std::string::npos)
        << o.err;
    for (const char* name : {"ram.bin", "end.state", "lcd.png"})
        EXPECT_FALSE(fs::exists(dir / name)) << name;
}

// Past the budget the oldest snapshots go: at 10 steps a tick a snapshot is taken every 1000
// steps, and 6 million steps make more of them than 64 MiB hold.
TEST_F(PastRuns, TheKeptPastStaysWithinItsBudget) {
    const fs::path dir = Folder("budget", TransferProgram, 10);
    RunOptions o;
    o.noSave = true;
    o.regs = true;
    o.steps = 6000000;
    o.back = 5990000;
    ResetMachineState();
    ResetDeviceState();
    WorkDir = dir.string();
    std::ostringstream out, err;
    EXPECT_EQ(RunHeadless(o, out, err), 4);
    WorkDir.clear();
    const std::string said = err.str();
    ASSERT_NE(said.find('('), std::string::npos) << said;
    const std::uint64_t kept = std::stoull(said.substr(said.find('(') + 1));
    EXPECT_GE(kept, 3000000u) << said;

    o.back = kept;
    Outcome back, plain;
    EXPECT_EQ(Run(dir, o, &back), 0);
    o.back.reset();
    o.steps = 6000000 - kept;
    EXPECT_EQ(Run(dir, o, &plain), 0);
    EXPECT_EQ(back.out, plain.out);
}

} // namespace
} // namespace ravo
