// The driver: a run's scope puts back everything armed in it, and memory and registers are read
// and written as the debugger sees them.
#include <gtest/gtest.h>

#include "debugger/History.h"
#include "debugger/Symbols.h"
#include "frontend/Driver.h"
#include "machine/Past.h"
#include "machine/RunControl.h"
#include "machine/Smp.h"
#include "support/MachineFixture.h"

namespace ravo {
namespace {

using test::MachineFixture;

void Quiet(const std::string&, const std::string&) {}
int OwnStep() { return CpuStep(); }

TEST(RunScope, PutsBackEverythingArmedInIt) {
    ToggleBreakpoint(0x1234);
    const HostSeams host = Host;
    const bool history = HistoryOn, names = NamesShown(), keep = KeepPast;
    TickStep = &OwnStep;
    {
        const RunScope scope;
        ArmMessages(&Quiet, &Quiet);
        ArmClock({2030, 1, 2, 3, 4, 5, 6});
        ArmSaveFiles(false);
        ArmHistory(!history);
        ArmNames(!names);
        ArmPast(!keep, true);
        EXPECT_TRUE(ArmStops({0x2000}, {{0x0200, 0x0203, WatchAccess::Read}}));
        ArmTrace(stderr);
        ArmRecord(16);
        StepBudget = 7;
        EXPECT_NE(TickStep, &OwnStep);
        EXPECT_EQ(Breakpoints.size(), 1u);
        EXPECT_EQ(Breakpoints[0].address, 0x2000);
    }
    EXPECT_EQ(Host.Warning, host.Warning);
    EXPECT_EQ(Host.Error, host.Error);
    EXPECT_EQ(Host.LocalTime, host.LocalTime);
    EXPECT_TRUE(SaveFiles);
    EXPECT_FALSE(HoldImageWrites);
    EXPECT_EQ(HistoryOn, history);
    EXPECT_EQ(NamesShown(), names);
    EXPECT_EQ(KeepPast, keep);
    EXPECT_EQ(TickStep, &OwnStep);
    EXPECT_EQ(StepObserver, nullptr);
    EXPECT_EQ(StepBudget, NoStepBudget);
    ASSERT_EQ(Breakpoints.size(), 1u);
    EXPECT_EQ(Breakpoints[0].address, 0x1234);
    EXPECT_TRUE(Watchpoints.empty());
    EXPECT_TRUE(RecordedLines(16).empty());
    TickStep = nullptr;
    ClearStops();
}

class DriverMemory : public MachineFixture {
  protected:
    void TearDown() override {
        RomModified = false;
        MachineFixture::TearDown();
    }
};

TEST_F(DriverMemory, WritesGoWhereReadsComeFrom) {
    struct Case {
        Word address;
        Word written;
        Word read; // what ReadWord gives afterwards
        bool romModified;
    } cases[] = {
        {0x0200, 0xBEEF, 0xBEEF, false}, // RAM
        {0x3FFF, 0x1234, 0xFF34, false}, // the last byte of 16 KiB RAM, then nothing behind it
        {0xF600, 0x1234, 0x1234, true},  // the ROM window, always shown
        {0xFF00, 0x1234, 0xFFFF, false}, // a device register: nothing written, nothing read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        RomModified = false;
        WriteWord(c.address, c.written);
        EXPECT_EQ(ReadWord(c.address), c.read);
        EXPECT_EQ(RomModified, c.romModified);
    }
    WriteByte(0x0201, 0x12);
    EXPECT_EQ(ReadByte(0x0201), 0x12);
    EXPECT_EQ(Ram[0x0201], 0x12);
}

TEST_F(DriverMemory, RegistersAsThePanelEditsThem) {
    for (unsigned r = 0; r < 8; ++r) WriteRegister(r, static_cast<Word>(0x1001 + r));
    WriteRegister(PswRegister, 0x00E4);
    WriteRegister(9, 0x5555); // no such register: nothing changes
    for (unsigned r = 0; r < SP; ++r) EXPECT_EQ(ReadRegister(r), 0x1001 + r);
    EXPECT_EQ(ReadRegister(SP), 0x1006); // SP and PC stay even
    EXPECT_EQ(ReadRegister(PC), 0x1008);
    EXPECT_EQ(ReadRegister(PswRegister), 0x00E4);
    EXPECT_EQ(ReadRegister(9), 0);
}

} // namespace
} // namespace ravo
