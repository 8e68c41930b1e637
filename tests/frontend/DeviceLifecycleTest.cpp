// The devices through the machine's life: what a machine reset does to each of them, and what
// the shut-down leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "debugger/Breakpoints.h"
#include "debugger/Symbols.h"
#include "frontend/Session.h"
#include "frontend/StateFile.h"
#include "machine/Rtc.h"
#include "support/DeviceFixture.h"

namespace ravo {
namespace {

using test::DeviceFixture;
using test::HostMessages;

HostDateTime NewYearsEve() { return {2099, 12, 31, 4, 23, 59, 58}; }

class DeviceLifecycle : public DeviceFixture {};

TEST_F(DeviceLifecycle, MachineResetResetsEveryDevice) {
    Host.LocalTime = &NewYearsEve;
    dir.Write("smp1.bin", std::vector<unsigned char>{0x42, 0x43});
    LcdRegs[0] = 0x0200;
    BusWriteWord(0xE800, 0x0300); // still waiting when the reset comes
    SerialRegs[SerialControl] = 0x0009;
    SerialBuffer = 0x1234;
    SerialStatusBits = 0;
    SerialTransferActive = true;
    SmpSlots[1].address = 0x77;
    RtcRegs[RtcB] = 0x86;
    RtcRegs[40] = 0x99;
    Irq40 = IrqC0 = IrqC4 = IrqC8 = true;

    MachineReset();

    EXPECT_EQ(PostHook, nullptr);
    LcdCommit(); // even if the hook ran, nothing waits
    EXPECT_EQ(DisplayStart(), 0x0200);
    EXPECT_EQ(SerialRegs[SerialControl], 0x0009);
    EXPECT_EQ(SerialBuffer, 0xFFFF);
    EXPECT_EQ(SerialStatusBits, 0xFFFF);
    EXPECT_FALSE(SerialTransferActive);
    EXPECT_FALSE(SmpSlots[0].present);
    ASSERT_TRUE(SmpSlots[1].present);
    EXPECT_EQ(SmpSlots[1].address, 0u);
    EXPECT_EQ(RtcRegs[RtcSeconds], 58);
    EXPECT_EQ(RtcRegs[RtcYear], 99);
    EXPECT_EQ(RtcRegs[RtcB], 0x07);
    EXPECT_EQ(RtcRegs[40], 0x99);
    EXPECT_EQ(Regs[PC], 0xF600);
    EXPECT_FALSE(Irq40 || IrqC0 || IrqC4 || IrqC8);
    EXPECT_TRUE(HostMessages.empty());

    // The clock runs on from there across the century.
    RtcSecond();
    RtcSecond();
    EXPECT_EQ(RtcRegs[RtcYear], 0);
    EXPECT_EQ(RtcRegs[RtcMonth], 1);
    EXPECT_EQ(RtcRegs[RtcDay], 1);
    EXPECT_EQ(RtcRegs[RtcDayOfWeek], 5);
}

TEST_F(DeviceLifecycle, ShutDownClosesTheCartridgesAndWritesTheClock) {
    dir.Write("smp0.bin", std::vector<unsigned char>(8, 0));
    dir.Write("smp1.bin", std::vector<unsigned char>(8, 0));
    MachineReset();
    ASSERT_GE(SmpSlots[0].image, 0);
    ASSERT_GE(SmpSlots[1].image, 0);
    ShutDownDevices();
    EXPECT_LT(SmpSlots[0].image, 0);
    EXPECT_LT(SmpSlots[1].image, 0);
    const auto image = dir.Read("rtc.bin");
    ASSERT_EQ(image.size(), 64u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), RtcRegs));
    EXPECT_EQ(SmpExchange(0, 0), 0xFF) << "a closed slot is empty";
}

// Pipes stand where the start-up's files should be. A read from one would wait for ever, so none
// is opened: the settings take their defaults, the ROM images count as missing, the slots are
// empty, and each is named in a message.
TEST_F(DeviceLifecycle, PipesInPlaceOfTheFilesNeverHoldUpTheStart) {
    for (const char* name : {"ravo.ini", "romt.bin", "rom.bin", "smp0.bin", "smp1.bin"})
        ASSERT_EQ(::mkfifo(dir.File(name).c_str(), 0600), 0) << name;
    CpuSpeed = 1;
    SessionLoad();
    MachineReset();
    EXPECT_EQ(CpuSpeed, DefaultCpuSpeed);
    EXPECT_EQ(HostMessages,
              (std::vector<std::string>{
                  "warning: Cannot read the file ravo.ini: it is a pipe, not a regular file; the "
                  "settings are the defaults",
                  "warning: Failed to load the file romt.bin",
                  "warning: Failed to load the file rom.bin",
                  "warning: Cannot open the file smp0.bin: it is a pipe, not a regular file",
                  "warning: Cannot open the file smp1.bin: it is a pipe, not a regular file"}));
    EXPECT_FALSE(SmpSlots[0].present || SmpSlots[1].present);
    EXPECT_EQ(Regs[PC], 0xF600);
    CpuSpeed = DefaultCpuSpeed;
}

// A pipe, and as root a device node, made in the scratch folder where each file the emulator
// writes would go: no writer replaces one. Each refusal says "PATH exists and is not a regular
// file" (the breakpoints file is refused when it is read, and then kept); the special file is
// still there.
TEST_F(DeviceLifecycle, NoWriterReplacesASpecialFile) {
    struct Kind {
        const char* name;
        bool needsRoot;
        mode_t type;
    };
    const Kind kinds[] = {{"a pipe", false, S_IFIFO}, {"a device node", true, S_IFCHR}};
    const auto make = [](const std::string& path, mode_t type) {
        return type == S_IFIFO ? ::mkfifo(path.c_str(), 0666)
                               : ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3));
    };
    const auto typeAt = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : mode_t{0};
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        if (kind.needsRoot && ::geteuid() != 0) continue;
        const char* names[] = {"rtc.bin", "saved-rom.bin", "a.state", "user.sym",
                               BreakpointsFileName};
        for (const char* name : names) {
            std::filesystem::remove(dir.File(name));
            ASSERT_EQ(make(dir.File(name), kind.type), 0) << name;
        }
        const std::string notRegular = " exists and is not a regular file";
        HostMessages.clear();
        RtcSave();
        EXPECT_EQ(HostMessages, std::vector<std::string>{"error: Cannot write the file rtc.bin: " +
                                                         dir.File("rtc.bin") + notRegular});
        std::string error;
        EXPECT_FALSE(WriteRomImage(dir.File("saved-rom.bin"), error));
        EXPECT_EQ(error, dir.File("saved-rom.bin") + notRegular);
        EXPECT_FALSE(SaveStateFile(dir.File("a.state"), error));
        EXPECT_EQ(error, dir.File("a.state") + notRegular);
        EXPECT_FALSE(NameAddress(dir.Path().string(), "Start", 0x8000, true, error));
        EXPECT_EQ(error, "user.sym: " + dir.File("user.sym") + notRegular);
        EXPECT_FALSE(LoadBreakpointsFile());
        ToggleBreakpoint(0x8000);
        EXPECT_FALSE(SaveBreakpointsFile(error));
        ClearStops();
        for (const char* name : names) EXPECT_EQ(typeAt(dir.File(name)), kind.type) << name;
    }
}

TEST_F(DeviceLifecycle, TheClockImageIsWrittenWholeAtShutDown) {
    RtcRegs[RtcSeconds] = 30;
    for (unsigned i = 14; i < RtcRegisterCount; ++i) RtcRegs[i] = static_cast<Byte>(i * 5);
    dir.Write("rtc.bin", std::string(200, 'x'));
    WriteWord(0xEA7E, 0x01FE); // waits for its commit
    ShutDownDevices();
    const auto image = dir.Read("rtc.bin");
    ASSERT_EQ(image.size(), 64u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), RtcRegs));
    EXPECT_EQ(image[0], 30);
    EXPECT_EQ(image[63], 0xFF);
    EXPECT_TRUE(HostMessages.empty());
}

// A failed save is reported and the rest of the shut-down has run: the cartridges are closed.
TEST_F(DeviceLifecycle, AFailedClockSaveIsReportedAndTheRestShutsDown) {
    dir.Write("smp0.bin", std::vector<unsigned char>(4));
    SerialReset();
    ASSERT_GE(SmpSlots[0].image, 0);
    WorkDir = dir.File("no-such-folder");
    ShutDownDevices();
    ASSERT_EQ(HostMessages.size(), 1u);
    EXPECT_EQ(HostMessages[0].rfind("error: Cannot write the file rtc.bin: ", 0), 0u)
        << HostMessages[0];
    EXPECT_LT(SmpSlots[0].image, 0);
}

// A message box shown while the machine resets runs an event loop, in which the timers run: the
// devices' messages wait until the reset is whole, so a tick in there finds the processor reset.
Word PcWhenTold;
TEST_F(DeviceLifecycle, MessagesOfAResetComeWhenItIsWhole) {
    const char* readOnly = "/proc/sys/kernel/osrelease";
    if (!std::filesystem::exists(readOnly)) GTEST_SKIP() << "no " << readOnly;
    std::filesystem::create_symlink(readOnly, dir.File("smp0.bin")); // write-protected: reported
    Regs[PC] = 0x1234;
    PcWhenTold = 0;
    Host.Warning = [](const std::string& text, const std::string& path) {
        test::RecordWarning(text, path);
        PcWhenTold = Regs[PC];
    };
    MachineReset();
    ASSERT_EQ(HostMessages.size(), 1u);
    EXPECT_EQ(PcWhenTold, 0xF600);
}

} // namespace
} // namespace ravo
