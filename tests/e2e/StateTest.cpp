// Saved states under the headless runner: N steps, a save, a load and M more steps end where
// N + M steps in one run end, for save points at awkward moments; and the command line's side of
// it (a refused file, a cartridge that changed, the size of a state).
#include "StateRuns.h"

#include <zlib.h>

#include "support/Golden.h"

namespace ravo {
namespace {

using namespace test;

struct SavePoint {
    const char* name;
    const char* program; // null: the firmware
    int cpuSpeed;
    std::uint64_t firstN, stride; // where to look for the moment, and how far to move on
    std::uint64_t m;
    bool (*awkward)(const SessionState&);
};

bool InTransfer(const SessionState& s) { return StateValue(s, SerialTransferActive); }
bool DisplayWritePending(const SessionState& s) {
    return StateValue(s, PostHook) == &LcdCommit && StateValue(s, LcdPending) != LcdNoPending;
}
bool Waiting(const SessionState& s) { return StateValue(s, WaitFlag); }
bool InHaltMode(const SessionState& s) { return (StateValue(s, PSW) & PswHalt) != 0; }
bool TraceBitSet(const SessionState& s) { return (StateValue(s, PSW) & PswT) != 0; }
// A run tick cut short, and the clock's second falls due before the next run tick.
bool JustBeforeClockTick(const SessionState& s) {
    return StateValue(s, TickStepsLeft) > 0 &&
           StateValue(s, TimerInterval[SecTimerId]) - StateValue(s, TimerElapsed[SecTimerId]) <=
               StateValue(s, TimerInterval[RunTimerId]);
}

TEST_F(StateRuns, NStepsSavedLoadedAndMMoreEndAsNPlusMInOneRun) {
    const SavePoint points[] = {
        {"transfer", TransferProgram, 50, 3001, 1, 2500, &InTransfer},
        {"display-write", DisplayProgram, 50, 2001, 1, 2500, &DisplayWritePending},
        {"waiting", WaitProgram, 50, 1501, 1, 3000, &Waiting},
        {"halt-mode", HaltProgram, 50, 1201, 1, 2000, &InHaltMode},
        {"trace-bit", TraceProgram, 50, 1401, 1, 2000, &TraceBitSet},
        // The firmware at its own speed, in the run tick at 1990 ms: the second falls due at 2000.
        {"before-clock-tick", nullptr, 400, 198 * 400 + 7, 50, 30000, &JustBeforeClockTick},
    };
    for (const SavePoint& p : points) {
        SCOPED_TRACE(p.name);
        const fs::path one = Folder(std::string(p.name) + "-one", p.program, p.cpuSpeed);
        const fs::path split = Folder(std::string(p.name) + "-split", p.program, p.cpuSpeed);
        const std::string saved = (split / "n.state").string();

        // N: the first step count from firstN on whose state is at the awkward moment.
        std::uint64_t n = p.firstN;
        bool found = false;
        for (int tries = 0; tries < 40 && !found; ++tries, n += p.stride) {
            fs::copy_file(one / "smp0.bin", split / "smp0.bin",
                          fs::copy_options::overwrite_existing);
            RunOptions first = Steps(n);
            first.time = StartTime;
            first.saveState = saved;
            ASSERT_EQ(Run(split, first), 0);
            SessionState s;
            std::string error;
            ASSERT_TRUE(ReadStateFile(saved, s, error)) << error;
            found = p.awkward(s);
        }
        ASSERT_TRUE(found) << "no step count near " << p.firstN << " saves at that moment";
        n -= p.stride;

        RunOptions whole = Steps(n + p.m);
        whole.time = StartTime;
        const Outcome expected = Finish(one, whole);
        RunOptions rest = Steps(p.m);
        rest.loadState = saved;
        const Outcome got = Finish(split, rest);

        ExpectSameEnd(got, expected);
    }
}

// A state saved with one cartridge image and loaded with another: a warning, the run goes on
// with today's image and the exit status stays 0. A file that is no state is refused, and the
// run does not start.
TEST_F(StateRuns, ACartridgeThatChangedIsAWarningABadFileIsRefused) {
    const fs::path dir = Folder("cartridge", TransferProgram, 50);
    test::RunOutcome o = test::RunRavoRun(dir, {"--steps", "500", "--save-state", "a.state"});
    ASSERT_EQ(o.status, 0) << o.err;

    std::ofstream(dir / "smp0.bin", std::ios::binary) << std::string(4096, '\x55');
    o = test::RunRavoRun(dir, {"--load-state", "a.state", "--steps", "10"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.err.find("smp0.bin differs from the one the state was saved with (8192 bytes"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("4096 bytes"), std::string::npos) << o.err;

    o = test::RunRavoRun(dir, {"--load-state", "ravo.ini", "--steps", "10", "--regs"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("cannot load the state"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("it is not a Ravo state"), std::string::npos) << o.err;
}

// A state brings its ROM along: loaded beside other ROM images it is a warning as a changed
// cartridge is, and the run goes on with the state's ROM.
TEST_F(StateRuns, AStateSavedWithAnotherRomIsAWarning) {
    const fs::path dir = Folder("rom", TransferProgram, 50);
    test::RunOutcome o = test::RunRavoRun(dir, {"--steps", "500", "--save-state", "a.state"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::fstream rom(dir / "rom.bin", std::ios::binary | std::ios::in | std::ios::out);
    rom.seekp(0x7000);
    rom.put('\x5A');
    rom.close();
    o = test::RunRavoRun(dir, {"--load-state", "a.state", "--steps", "10"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.err.find("ravo-run: The ROM in the state differs from the one in use (CRC-32 "),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("now): the machine runs the state's ROM"), std::string::npos) << o.err;
}

// The firmware on a 32 KiB machine with an 8 KiB cartridge, after a line was typed and saved.
TEST_F(StateRuns, AStateOfTheFirmwareOnA32KiBMachineIsSmall) {
    const fs::path dir = Folder("size", nullptr, 400, 0x8000);
    RunOptions options;
    options.ms = 4000;
    options.time = StartTime;
    std::string error;
    ASSERT_TRUE(TypedKeys("HELLO\n", options.input, error));
    options.saveState = (dir / "a.state").string();
    ASSERT_EQ(Run(dir, options), 0);
    SessionState s;
    ASSERT_TRUE(ReadStateFile(options.saveState, s, error)) << error;
    EXPECT_EQ(StateValue(s, RamSize), 0x8000);
    EXPECT_LT(fs::file_size(options.saveState), 40u * 1024u);
}

// A state saved by ravo-run before the sections were walked from one table (in a folder with the
// firmware and an 8 KiB cartridge of zeros: --time 2024-03-15T13:45:30 --ms 3000 --steps 100007
// --type 'Hello state', so the line is half typed and a run tick cut short) still loads, and
// runs on to the screen it ran on to then (--ms 2500 --type ' again.\n': the line saved). Its
// body decoded and encoded again is the same, byte for byte.
TEST_F(StateRuns, AStateSavedEarlierLoadsAndRunsOnAsItDidThen) {
    const fs::path dir = root.Path() / "earlier";
    fs::create_directories(dir);
    fs::copy_file(RAVO_ROM_IMAGE, dir / "rom.bin");
    std::ofstream(dir / "smp0.bin", std::ios::binary) << std::string(8192, '\0');
    const fs::path saved = fs::path(RAVO_SOURCE_DIR) / "tests/e2e/states/firmware-typing.state";

    std::ifstream in(saved, std::ios::binary);
    const std::vector<Byte> file{std::istreambuf_iterator<char>(in), {}};
    StateHeader h;
    std::string error;
    ASSERT_TRUE(CheckStateFile(file.data(), file.size(), h, error)) << error;
    std::vector<Byte> body(h.bodySize);
    uLongf size = h.bodySize;
    ASSERT_EQ(uncompress(body.data(), &size, file.data() + h.storedOffset, h.storedSize), Z_OK);
    SessionState s;
    ASSERT_TRUE(DecodeStateBody(body.data(), body.size(), s, error)) << error;
    EXPECT_TRUE(EncodeStateBody(s) == body) << "the body changed on its way through";
    EXPECT_GT(StateValue(s, TickStepsLeft), 0);

    const test::RunOutcome o = test::RunRavoRun(
        dir, {"--load-state", saved.string(), "--ms", "2500", "--type", " again.\n", "--lcd-text"});
    ASSERT_EQ(o.status, 0) << o.err;
    // The firmware has changed since the state was saved: the run says so once and runs the
    // state's own ROM, as it did then.
    EXPECT_TRUE(o.err.empty() || (o.err.starts_with("ravo-run: The ROM in the state differs") &&
                                  o.err.find('\n') == o.err.size() - 1))
        << o.err;
    test::ExpectGolden(o.out,
                       std::string(RAVO_SOURCE_DIR) + "/tests/e2e/golden/state-typing-loaded.txt");
}

} // namespace
} // namespace ravo
