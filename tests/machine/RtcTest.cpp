// The real-time clock: its reset from the host's time, the calendar in binary and BCD, the
// alarm, the stop bit, the periodic rates and their interrupt, the read behaviour of C and D,
// when a write reaches its register, and the clock image written at shut-down.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "support/DeviceFixture.h"
#include "support/FileSizeLimit.h"
#include "support/Unprivileged.h"

namespace ravo {
namespace {

using test::DeviceFixture;
using test::HostMessages;

HostDateTime FridayAfternoon() { return {2024, 3, 15, 5, 13, 45, 30}; }

class RtcTest : public DeviceFixture {
  protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        Host.LocalTime = &FridayAfternoon;
        RtcReset();
    }
    static Word RegisterAddress(unsigned i) { return static_cast<Word>(0xEA00 + 2 * i); }
};

TEST_F(RtcTest, AResetTakesTheHostTimeInBinary) {
    RtcRegs[RtcSecondsAlarm] = 0x11;
    RtcRegs[RtcC] = 0xF0;
    RtcRegs[RtcD] = 0x80;
    RtcRegs[RtcB] = 0xFF;
    RtcRegs[RtcA] = 0x00;
    RtcRegs[14] = 0x12;
    RtcRegs[63] = 0x34;
    BusWriteWord(0xEA7E, 0x0100); // a write waiting for its commit is dropped
    RtcReset();
    const std::array<Byte, 14> expected = {30, 0, 45, 0, 13, 0, 5, 15, 3, 24, 0x7F, 0x07, 0, 0};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), RtcRegs));
    EXPECT_EQ(RtcRegs[14], 0x12) << "the general storage stays";
    EXPECT_EQ(ReadWord(0xEA00), 0x003C) << "twice the seconds";
    EXPECT_EQ(RtcRegs[63], 0x34);
}

struct CalendarCase {
    const char* name;
    Byte b;
    // seconds, minutes, hours, day of week, day, month, year: before and after one second
    std::array<Byte, 7> before, after;
};

const CalendarCase CalendarCases[] = {
    {"binary second", 0x06, {30, 45, 13, 5, 15, 3, 24}, {31, 45, 13, 5, 15, 3, 24}},
    {"binary minute", 0x06, {59, 45, 13, 5, 15, 3, 24}, {0, 46, 13, 5, 15, 3, 24}},
    {"binary hour", 0x06, {59, 59, 13, 5, 15, 3, 24}, {0, 0, 14, 5, 15, 3, 24}},
    {"binary midnight", 0x06, {59, 59, 23, 5, 15, 3, 24}, {0, 0, 0, 6, 16, 3, 24}},
    {"binary year end", 0x06, {59, 59, 23, 7, 31, 12, 99}, {0, 0, 0, 1, 1, 1, 0}},
    {"binary February", 0x06, {59, 59, 23, 3, 28, 2, 24}, {0, 0, 0, 4, 1, 3, 24}},
    {"binary 30 April", 0x06, {59, 59, 23, 2, 30, 4, 24}, {0, 0, 0, 3, 1, 5, 24}},
    {"binary 30 January", 0x06, {59, 59, 23, 2, 30, 1, 24}, {0, 0, 0, 3, 31, 1, 24}},
    {"binary month 0 as December", 0x06, {59, 59, 23, 2, 30, 0, 24}, {0, 0, 0, 3, 31, 0, 24}},
    {"binary month 0 ends", 0x06, {59, 59, 23, 2, 31, 0, 24}, {0, 0, 0, 3, 1, 1, 24}},
    {"binary month 13 as January", 0x06, {59, 59, 23, 2, 31, 13, 24}, {0, 0, 0, 3, 1, 1, 25}},
    {"binary 75 seconds", 0x06, {75, 10, 13, 5, 15, 3, 24}, {0, 11, 13, 5, 15, 3, 24}},
    {"binary 255 seconds", 0x06, {255, 10, 13, 5, 15, 3, 24}, {0, 11, 13, 5, 15, 3, 24}},
    {"binary day of week 0", 0x06, {59, 59, 23, 0, 1, 3, 24}, {0, 0, 0, 1, 2, 3, 24}},
    {"BCD 09 seconds",
     0x02,
     {0x09, 0x45, 0x13, 5, 0x15, 0x03, 0x24},
     {0x10, 0x45, 0x13, 5, 0x15, 0x03, 0x24}},
    {"BCD minute",
     0x02,
     {0x59, 0x12, 0x13, 5, 0x15, 0x03, 0x24},
     {0x00, 0x13, 0x13, 5, 0x15, 0x03, 0x24}},
    {"BCD hour 19",
     0x02,
     {0x59, 0x59, 0x19, 5, 0x15, 0x03, 0x24},
     {0x00, 0x00, 0x20, 5, 0x15, 0x03, 0x24}},
    {"BCD 31 October",
     0x02,
     {0x59, 0x59, 0x23, 4, 0x31, 0x10, 0x24},
     {0x00, 0x00, 0x00, 5, 0x01, 0x11, 0x24}},
    {"BCD 29 November",
     0x02,
     {0x59, 0x59, 0x23, 4, 0x29, 0x11, 0x24},
     {0x00, 0x00, 0x00, 5, 0x30, 0x11, 0x24}},
    {"BCD 30 November",
     0x02,
     {0x59, 0x59, 0x23, 5, 0x30, 0x11, 0x24},
     {0x00, 0x00, 0x00, 6, 0x01, 0x12, 0x24}},
    {"BCD 19 January",
     0x02,
     {0x59, 0x59, 0x23, 5, 0x19, 0x01, 0x24},
     {0x00, 0x00, 0x00, 6, 0x20, 0x01, 0x24}},
    {"BCD February",
     0x02,
     {0x59, 0x59, 0x23, 3, 0x28, 0x02, 0x24},
     {0x00, 0x00, 0x00, 4, 0x01, 0x03, 0x24}},
    {"BCD year end",
     0x02,
     {0x59, 0x59, 0x23, 7, 0x31, 0x12, 0x99},
     {0x00, 0x00, 0x00, 1, 0x01, 0x01, 0x00}},
    {"BCD year 09",
     0x02,
     {0x59, 0x59, 0x23, 7, 0x31, 0x12, 0x09},
     {0x00, 0x00, 0x00, 1, 0x01, 0x01, 0x10}},
    {"BCD 7A seconds",
     0x02,
     {0x7A, 0x10, 0x13, 5, 0x15, 0x03, 0x24},
     {0x00, 0x11, 0x13, 5, 0x15, 0x03, 0x24}},
};

TEST_F(RtcTest, CalendarRollsOverInBinaryAndBcd) {
    constexpr unsigned Index[7] = {RtcSeconds, RtcMinutes, RtcHours, RtcDayOfWeek,
                                   RtcDay,     RtcMonth,   RtcYear};
    for (const CalendarCase& c : CalendarCases) {
        SCOPED_TRACE(c.name);
        RtcRegs[RtcB] = c.b;
        RtcRegs[RtcSecondsAlarm] = RtcRegs[RtcMinutesAlarm] = RtcRegs[RtcHoursAlarm] = 0x3F;
        for (int i = 0; i < 7; ++i) RtcRegs[Index[i]] = c.before[i];
        RtcSecond();
        std::array<Byte, 7> after{};
        for (int i = 0; i < 7; ++i) after[i] = RtcRegs[Index[i]];
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(RtcRegs[RtcSecondsAlarm], 0x3F);
    }
}

struct AlarmCase {
    const char* name;
    Byte secondsAlarm, minutesAlarm, hoursAlarm;
    bool rings; // at 13:45:31, the time after the next second
};

const AlarmCase AlarmCases[] = {
    {"exact", 31, 45, 13, true},
    {"a second early", 30, 45, 13, false},
    {"another minute", 31, 44, 13, false},
    {"another hour", 31, 45, 12, false},
    {"all don't care", 0xC0, 0xC0, 0xC0, true},
    {"any second", 0x40, 45, 13, true},
    {"any hour", 31, 45, 0x80, true},
    {"any minute, wrong hour", 31, 0xFF, 14, false},
    {"0x3F is a value", 0x3F, 0x3F, 0x3F, false},
};

TEST_F(RtcTest, AlarmWithDontCareBytes) {
    for (const AlarmCase& c : AlarmCases) {
        SCOPED_TRACE(c.name);
        RtcReset();
        RtcRegs[RtcSecondsAlarm] = c.secondsAlarm;
        RtcRegs[RtcMinutesAlarm] = c.minutesAlarm;
        RtcRegs[RtcHoursAlarm] = c.hoursAlarm;
        RtcRegs[RtcC] = RtcAlarmFlag; // left from before: cleared when the alarm misses
        RtcSecond();
        EXPECT_EQ(RtcRegs[RtcC], c.rings ? 0x30 : 0x10);
        EXPECT_FALSE(IrqC0) << "no interrupt enabled";
    }
}

struct RequestCase {
    Byte b;
    Byte alarm; // all three alarm registers
    Word serialControl;
    Byte c; // register C after one second
    bool irqC0;
};

// An enabled flag sets the request bit and asks for IrqC0, which the serial interface's mask
// can hold back; without one the request bit is cleared.
const RequestCase RequestCases[] = {
    {0x27, 0xC0, 0x0000, 0xB0, true},  {0x27, 0xC0, 0x0040, 0xB0, false},
    {0x27, 0x00, 0x0000, 0x10, false}, {0x17, 0x00, 0x0000, 0x90, true},
    {0x07, 0xC0, 0x0000, 0x30, false}, {0x47, 0xC0, 0x0000, 0x30, false},
};

TEST_F(RtcTest, EnabledFlagsRequestTheClockInterrupt) {
    for (const RequestCase& c : RequestCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "B 0x" << int{c.b} << " alarm 0x"
                                        << int{c.alarm} << " control 0x" << c.serialControl);
        RtcReset();
        RtcRegs[RtcB] = c.b;
        RtcRegs[RtcSecondsAlarm] = RtcRegs[RtcMinutesAlarm] = RtcRegs[RtcHoursAlarm] = c.alarm;
        RtcRegs[RtcC] = RtcRequestFlag;
        SerialRegs[SerialControl] = c.serialControl;
        ClearRequests();
        RtcSecond();
        EXPECT_EQ(RtcRegs[RtcC], c.c);
        EXPECT_EQ(IrqC0, c.irqC0);
        ClearRequests();
        RtcSecond();
        EXPECT_EQ(IrqC0, c.irqC0) << "and every second after";
    }
    // A stopped run holds the request back; the flags are set all the same.
    RtcReset();
    RtcRegs[RtcB] = 0x17;
    RunStopped = true;
    ClearRequests();
    RtcSecond();
    EXPECT_EQ(RtcRegs[RtcC], 0x90);
    EXPECT_FALSE(IrqC0);
}

TEST_F(RtcTest, TheStopBitHoldsTheTime) {
    RtcRegs[RtcB] = 0x87;
    RtcRegs[RtcC] = 0x30;
    RtcRegs[RtcSecondsAlarm] = RtcRegs[RtcMinutesAlarm] = RtcRegs[RtcHoursAlarm] = 0x3F;
    const std::vector<Byte> before(RtcRegs, RtcRegs + 10);
    for (int i = 0; i < 3; ++i) RtcSecond();
    EXPECT_EQ(std::vector<Byte>(RtcRegs, RtcRegs + 10), before);
    EXPECT_EQ(RtcRegs[RtcC], 0x20) << "the update flag goes, no alarm test runs";
    RtcRegs[RtcB] = 0x07;
    RtcSecond();
    EXPECT_EQ(RtcRegs[RtcSeconds], 31);
}

struct RateCase {
    Byte a;
    int interval; // what RtcTimer runs at after the tick
    bool ticks;   // a periodic tick ran
};

const RateCase RateCases[] = {
    {0x20, 31, false}, {0x00, 31, false}, {0x21, 8, true},   {0x23, 8, true},
    {0x29, 8, true},   {0x2A, 16, true},  {0x2B, 31, true},  {0x2C, 63, true},
    {0x2D, 125, true}, {0x2E, 250, true}, {0x2F, 500, true}, {0xFF, 500, true},
};

TEST_F(RtcTest, PeriodicRatesSetTheTimerInterval) {
    for (const RateCase& c : RateCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "A 0x" << int{c.a});
        RtcRegs[RtcA] = c.a;
        RtcRegs[RtcB] = 0x0F;
        RtcRegs[RtcC] = 0;
        ClearRequests();
        EXPECT_EQ(RtcRate(), c.ticks ? c.interval : 0);
        EXPECT_EQ(RtcTimerTick(), c.interval);
        EXPECT_EQ(RtcRegs[RtcC], c.ticks ? 0x40 : 0x00);
        EXPECT_EQ(Irq40, c.ticks);
    }
}

TEST_F(RtcTest, PeriodicTickRequests) {
    const struct {
        Byte b;
        bool stopped;
        Byte c;
        bool irq40, irqC0;
    } cases[] = {
        {0x07, false, 0x40, false, false}, {0x0F, false, 0x40, true, false},
        {0x47, false, 0xC0, false, true},  {0x4F, false, 0xC0, true, true},
        {0x4F, true, 0xC0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "B 0x" << int{c.b} << (c.stopped ? " stopped" : ""));
        RtcRegs[RtcB] = c.b;
        RtcRegs[RtcC] = 0;
        RunStopped = c.stopped;
        ClearRequests();
        RtcPeriodic();
        EXPECT_EQ(RtcRegs[RtcC], c.c);
        EXPECT_EQ(Irq40, c.irq40);
        EXPECT_EQ(IrqC0, c.irqC0);
    }
}

TEST_F(RtcTest, ReadsOfCAndDChangeThemAfterTheInstruction) {
    RtcRegs[RtcC] = 0x50;
    EXPECT_EQ(BusReadWord(0xEA18), 0x00A0);
    EXPECT_EQ(RtcRegs[RtcC], 0x50) << "until the instruction ends";
    EndInstruction();
    EXPECT_EQ(RtcRegs[RtcC], 0x00);
    EXPECT_EQ(ReadWord(0xEA18), 0x0000);

    EXPECT_EQ(ReadWord(0xEA1A), 0x0000);
    EXPECT_EQ(ReadWord(0xEA1A), 0x0100);

    // Neither can be written.
    RtcRegs[RtcC] = 0x50;
    WriteWord(0xEA18, 0x0000);
    WriteWord(0xEA1A, 0x0000);
    RtcCommit();
    EXPECT_EQ(RtcRegs[RtcC], 0x50);
    EXPECT_EQ(RtcRegs[RtcD], 0x80);

    // Other registers install nothing; a byte read yields the low byte of twice the value.
    RtcRegs[20] = 0xC1;
    EXPECT_EQ(BusReadByte(RegisterAddress(20) + 1), 0x82);
    EXPECT_EQ(PostHook, nullptr);
}

// A written word waits in the cell; the next access, second or save commits bits 8-1 of it.
TEST_F(RtcTest, AWriteReachesItsRegisterAtTheNextCommit) {
    const struct {
        const char* name;
        void (*commit)();
    } events[] = {
        {"a read", [] { BusReadWord(0xEA00); }},
        {"a write", [] { BusWriteWord(0xEA20, 0x0000); }},
        {"a second", &RtcSecond},
        {"the save", &RtcSave},
    };
    for (const auto& e : events) {
        SCOPED_TRACE(e.name);
        RtcReset();
        WriteWord(0xEA14, 0x0100);
        EXPECT_EQ(PostHook, nullptr);
        EXPECT_EQ(RtcRegs[RtcA], 0x7F);
        EXPECT_EQ(RtcRate(), 500);
        EXPECT_EQ(RtcTimerTick(), 500) << "a periodic tick commits nothing";
        e.commit();
        EXPECT_EQ(RtcRegs[RtcA], 0x80);
        EXPECT_EQ(RtcRate(), 0);
    }

    // An ADD #2: the read, then the write at the same address; it lands at the next access.
    RtcRegs[30] = 0x10;
    BusAddr = RegisterAddress(30);
    const Word value = GetWord(ReadCell());
    PutWord(WriteCell(), static_cast<Word>(value + 2));
    EndInstruction();
    EXPECT_EQ(RtcRegs[30], 0x10);
    EXPECT_EQ(ReadWord(RegisterAddress(30)), 0x0022);
    // A byte write reaches bits 7-1 of the register, its bit 7 from the cell's high byte.
    WriteByte(RegisterAddress(30) + 1, 0xFF);
    RtcCommit();
    EXPECT_EQ(RtcRegs[30], 0x7F);
    EXPECT_TRUE(HostMessages.empty());
}

// The clock image cannot be written whole: the disk fills up half way, its name is taken by a
// folder, or the working folder takes no new files. Each is one error naming the file; an old
// image keeps its bytes and no part-written file is left beside it.
TEST_F(RtcTest, AnImageThatCannotBeWrittenLeavesTheOldOneWhole) {
    struct Case {
        const char* name;
        bool folderInPlace;
        bool workDirTakesNoFiles;
        rlim_t sizeLimit;
    };
    const Case cases[] = {
        {"the disk full half way", false, false, 32},
        {"a folder named rtc.bin", true, false, RLIM_INFINITY},
        {"a working folder that takes no new files", false, true, RLIM_INFINITY},
    };
    const std::string old(200, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostMessages.clear();
        std::filesystem::remove_all(dir.File("rtc.bin"));
        if (c.folderInPlace) {
            std::filesystem::create_directory(dir.File("rtc.bin"));
        } else {
            dir.Write("rtc.bin", old);
        }
        WorkDir = c.workDirTakesNoFiles ? "/proc" : dir.Path().string();
        {
            test::FileSizeLimit limit(c.sizeLimit);
            ASSERT_TRUE(limit.Active());
            RtcSave();
        }
        WorkDir = dir.Path().string();
        ASSERT_EQ(HostMessages.size(), 1u);
        EXPECT_EQ(HostMessages[0].rfind("error: Cannot write the file rtc.bin: ", 0), 0u)
            << HostMessages[0];
        if (c.folderInPlace) {
            EXPECT_TRUE(std::filesystem::is_directory(dir.File("rtc.bin")));
        } else {
            const auto image = dir.Read("rtc.bin");
            EXPECT_EQ(std::string(image.begin(), image.end()), old);
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
            << "a part-written file was left behind";
    }
}

// The clock image behind symbolic links: the file at the end of them is written (made when it is
// missing), and the links stay links.
TEST_F(RtcTest, AnImageBehindALinkIsWrittenAndTheLinkStays) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::string link;  // where rtc.bin points
        std::string chain; // a second link it passes through, when not empty
        std::string target;
    };
    const Case cases[] = {
        {"a relative link", "data/clock.bin", "", "data/clock.bin"},
        {"an absolute link", dir.File("data/clock.bin"), "", "data/clock.bin"},
        {"a link to a file not there yet", "data/new.bin", "", "data/new.bin"},
        {"a link to a link", "data/hop.bin", "clock.bin", "data/clock.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.File("rtc.bin"));
        fs::remove_all(dir.File("data"));
        fs::create_directory(dir.File("data"));
        dir.Write("data/clock.bin", std::string(200, 'x'));
        fs::create_symlink(c.link, dir.File("rtc.bin"));
        if (!c.chain.empty()) fs::create_symlink(c.chain, dir.File("data/hop.bin"));
        RtcRegs[40] = 0x5A;
        RtcSave();
        EXPECT_TRUE(HostMessages.empty());
        EXPECT_TRUE(fs::is_symlink(dir.File("rtc.bin")));
        const auto image = dir.Read(c.target);
        ASSERT_EQ(image.size(), 64u);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), RtcRegs));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("data")), {}),
                  c.chain.empty() ? (c.target == "data/new.bin" ? 2 : 1) : 2)
            << "a part-written file was left behind";
    }
}

// A working folder that takes no new files, with a clock image that may be written: the image is
// written in place.
TEST_F(RtcTest, AFolderThatTakesNoNewFilesGetsTheImageInPlace) {
    namespace fs = std::filesystem;
    dir.Write("rtc.bin", std::string(200, 'x'));
    fs::permissions(dir.File("rtc.bin"), fs::perms::owner_all | fs::perms::group_all |
                                             fs::perms::others_read | fs::perms::others_write);
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    RtcRegs[40] = 0xA5;
    const int failed = test::RunUnprivileged([] {
        RtcSave();
        return HostMessages.empty() ? 0 : 1;
    });
    fs::permissions(dir.Path(), fs::perms::owner_all);
    EXPECT_EQ(failed, 0);
    const auto image = dir.Read("rtc.bin");
    ASSERT_EQ(image.size(), 64u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), RtcRegs));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 1);
}

} // namespace
} // namespace ravo
