// Saved states under the headless runner: N steps, a save, a load and M more steps end where
// N + M steps in one run end, for save points at awkward moments; and the command line's side of
// it (a refused file, a cartridge that changed, the size of a state).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/StateFile.h"
#include "support/DeviceFixture.h"
#include "support/RavoRun.h"
#include "support/TempDir.h"
#include "tools/ravo-run/Runner.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

// Each program starts at the reset address and keeps running; what it does makes the moment
// its name says come round again and again.
constexpr const char* TransferProgram = R"(
        .org 0F600
        mov #1000,sp
        mov #200,@#0E800
loop:   mov #8,@#0E814          ; send to cartridge 0
        mov #0A0,@#0E816        ; load the address
        mov #0,@#0E810
        mov r1,@#0E810
        mov #0C0,@#0E816        ; write, stepping up
        mov r0,@#0E810
        mov r1,@#0E810
        mov #0A0,@#0E816
        mov #0,@#0E810
        mov r1,@#0E810
        mov #0D0,@#0E816        ; read, stepping up
        mov #0,@#0E814          ; receive from cartridge 0
        movb @#0E810,200(r3)
        movb @#0E810,201(r3)
        mov @#0E816,r4          ; ends the transfer
        add #3,r0
        inc r1
        bic #0FE00,r1
        add #2,r3
        bic #0FC00,r3
        br loop
)";

// The trap pushes PSW and PC into the display controller's registers: its write waits in
// PostHook until the handler's first instruction has run.
constexpr const char* DisplayProgram = R"(
        .org 0F600
        mov #1000,sp
        mov #handler,@#1C
        mov #0E0,@#1E
loop:   mov sp,r5
        mov #0E804,sp
        trap 0
handler: mov r5,sp
        add @#0E800,r3          ; the sum keeps every value read
        mov r3,300(r0)
        mov #200,@#0E800
        add #2,r0
        bic #0FF00,r0
        br loop
)";

constexpr const char* WaitProgram = R"(
        .org 0F600
        mov #1000,sp
        mov #tick,@#40
        clr @#42
        mov #46,@#0EA14         ; clock register A: a periodic tick every 8 ms
        mov #1E,@#0EA16         ; register B: binary, each periodic tick raises 40
        tst @#0EA00             ; commits the write to B
        mtps #0
loop:   wait
        inc r0
        br loop
tick:   inc r1
        mov r1,200(r2)
        add #2,r2
        bic #0FF00,r2
        rti
)";

constexpr const char* HaltProgram = R"(
        .org 0F600
        mov #1000,sp
        mov #inhalt,@#4
        mov #1E0,@#6            ; halt mode
        halt
inhalt: inc r1
        rcpc
        add r0,r2
        rcps
        add r0,r3
        mov r1,200(r4)
        add #2,r4
        bic #0FF00,r4
        br inhalt
)";

constexpr const char* TraceProgram = R"(
        .org 0F600
        mov #1000,sp
        mov #traced,@#0C
        mov #0E0,@#0E
        mov #10,-(sp)           ; a PSW with T
        mov #work,-(sp)
        rtt
work:   inc r0
        mov r0,200(r2)
        add #2,r2
        bic #0FF00,r2
        br work
traced: inc r1
        rtt
)";

constexpr HostDateTime StartTime{2026, 12, 15, 2, 9, 30, 0};
constexpr std::uint64_t Forever = 3600000; // --ms long enough that the steps end every run

struct Outcome {
    std::string out, err;
    std::vector<unsigned char> ram, rtc, cartridge;
    SessionState end;
};

// The runner in this process, on a machine as a fresh process has it.
class StateRuns : public ::testing::Test {
  protected:
    void TearDown() override {
        test::ResetMachineState();
        test::ResetDeviceState();
        ResetRunControl();
        CpuSpeed = DefaultCpuSpeed;
    }

    // A working folder with the program (or the firmware), an 8 KiB cartridge of a pattern and
    // the settings.
    fs::path Folder(const std::string& name, const char* program, int cpuSpeed,
                    Word ramSize = 0x4000) {
        const fs::path dir = root.Path() / name;
        fs::create_directories(dir);
        if (program) {
            std::ofstream(dir / "prog.s") << program;
            const test::RunOutcome o = test::RunTool(
                RAVO_ASM_EXE, dir, {"prog.s", "-o", "rom.bin", "--range", "8000:FEFF"});
            EXPECT_EQ(o.status, 0) << o.err;
        } else {
            fs::copy_file(RAVO_ROM_IMAGE, dir / "rom.bin");
        }
        std::string image(8192, '\0');
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
        std::ofstream(dir / "smp0.bin", std::ios::binary) << image;
        std::ofstream(dir / "ravo.ini")
            << "[Settings]\nCpuSpeed=" << cpuSpeed << "\nRamSize=" << ramSize << "\n";
        return dir;
    }

    static int Run(const fs::path& dir, RunOptions options, Outcome* outcome = nullptr) {
        test::ResetMachineState();
        test::ResetDeviceState();
        WorkDir = dir.string();
        std::ostringstream out, err;
        const int status = RunHeadless(options, out, err);
        WorkDir.clear();
        if (outcome) {
            outcome->out = out.str();
            outcome->err = err.str();
        }
        EXPECT_EQ(err.str(), "");
        return status;
    }

    static RunOptions Steps(std::uint64_t n) {
        RunOptions o;
        o.ms = Forever;
        o.steps = n;
        return o;
    }

    // The run's end as the outputs, the files and a state saved at the end show it.
    static Outcome Finish(const fs::path& dir, RunOptions options) {
        options.regs = options.lcdText = true;
        options.dumpRam = (dir / "ram.bin").string();
        options.saveState = (dir / "end.state").string();
        Outcome o;
        EXPECT_EQ(Run(dir, options, &o), 0);
        const auto read = [&](const char* name) {
            std::ifstream in(dir / name, std::ios::binary);
            return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
        };
        o.ram = read("ram.bin");
        o.rtc = read("rtc.bin");
        o.cartridge = read("smp0.bin");
        std::string error;
        EXPECT_TRUE(ReadStateFile((dir / "end.state").string(), o.end, error)) << error;
        return o;
    }

    test::TempDir root;
};

struct SavePoint {
    const char* name;
    const char* program; // null: the firmware
    int cpuSpeed;
    std::uint64_t firstN, stride; // where to look for the moment, and how far to move on
    std::uint64_t m;
    bool (*awkward)(const SessionState&);
};

bool InTransfer(const SessionState& s) { return s.machine->serialActive; }
bool DisplayWritePending(const SessionState& s) {
    return s.machine->hook == HookId::LcdCommit && s.machine->lcdPending != LcdNoPending;
}
bool Waiting(const SessionState& s) { return s.machine->waitFlag; }
bool InHaltMode(const SessionState& s) { return (s.machine->psw & PswHalt) != 0; }
bool TraceBitSet(const SessionState& s) { return (s.machine->psw & PswT) != 0; }
// A run tick cut short, and the clock's second falls due before the next run tick.
bool JustBeforeClockTick(const SessionState& s) {
    return s.tickStepsLeft > 0 &&
           s.interval[SecTimerId] - s.elapsed[SecTimerId] <= s.interval[RunTimerId];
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

        EXPECT_EQ(got.out, expected.out) << "registers and LCD";
        EXPECT_TRUE(got.ram == expected.ram) << "RAM";
        EXPECT_TRUE(got.rtc == expected.rtc) << "clock registers";
        EXPECT_TRUE(got.cartridge == expected.cartridge) << "cartridge image";
        EXPECT_TRUE(got.end == expected.end) << "the whole machine, timers and run controls";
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
    EXPECT_EQ(s.machine->ramSize, 0x8000);
    EXPECT_LT(fs::file_size(options.saveState), 40u * 1024u);
}

} // namespace
} // namespace ravo
