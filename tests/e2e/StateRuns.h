// The headless runner in this process on small programs that keep making awkward moments come
// round (a cartridge transfer, a display write waiting in PostHook, WAIT, halt mode, the trace
// bit), with the outputs, files and saved state of a run's end gathered for comparison.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/StateFile.h"
#include "support/DeviceFixture.h"
#include "support/RavoRun.h"
#include "support/TempDir.h"
#include "tools/ravo-run/Runner.h"

namespace ravo::test {

namespace fs = std::filesystem;

// Each program starts at the reset address and keeps running; what it does makes the moment
// its name says come round again and again.
inline constexpr const char* TransferProgram = R"(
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
inline constexpr const char* DisplayProgram = R"(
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

inline constexpr const char* WaitProgram = R"(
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

inline constexpr const char* HaltProgram = R"(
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

inline constexpr const char* TraceProgram = R"(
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

inline constexpr HostDateTime StartTime{2026, 12, 15, 2, 9, 30, 0};
inline constexpr std::uint64_t Forever = 3600000; // --ms long enough that the steps end every run

struct Outcome {
    std::string out, err;
    std::vector<unsigned char> ram, rtc, cartridge;
    SessionState end;
};

// The runner in this process, on a machine as a fresh process has it.
class StateRuns : public ::testing::Test {
  protected:
    void TearDown() override {
        ResetMachineState();
        ResetDeviceState();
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
            const RunOutcome o =
                RunTool(RAVO_ASM_EXE, dir, {"prog.s", "-o", "rom.bin", "--range", "8000:FEFF"});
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
        ResetMachineState();
        ResetDeviceState();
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

    TempDir root;
};

// Two runs ended alike: outputs, RAM, clock, cartridge image and the state saved at the end.
inline void ExpectSameEnd(const Outcome& got, const Outcome& expected) {
    EXPECT_EQ(got.out, expected.out) << "registers and LCD";
    EXPECT_TRUE(got.ram == expected.ram) << "RAM";
    EXPECT_TRUE(got.rtc == expected.rtc) << "clock registers";
    EXPECT_TRUE(got.cartridge == expected.cartridge) << "cartridge image";
    EXPECT_TRUE(got.end == expected.end) << "the whole machine, timers and run controls";
}

} // namespace ravo::test
