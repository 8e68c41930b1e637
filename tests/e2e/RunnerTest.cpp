// The headless runner: its arguments, its virtual clock, and whole runs of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <png.h>

#include "frontend/Face.h"
#include "frontend/Session.h"
#include "machine/Rtc.h"
#include "support/RavoRun.h"
#include "support/RomImage.h"
#include "support/TempDir.h"
#include "tools/ravo-run/Runner.h"

namespace ravo {
namespace {

TEST(RunArgs, GoodAndBadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {{}, true},
        {{"--steps", "1", "--regs"}, true},
        {{"--ms", "250", "--dump-ram", "ram.bin"}, true},
        {{"--steps"}, false},
        {{"--steps", "-1"}, false},
        {{"--steps", "12x"}, false},
        {{"--steps", ""}, false},
        {{"--ms", "99999999999999999999999"}, false},
        {{"--steps", "1", "--ms", "1"}, true},
        {{"--load-state", "a.state", "--save-state", "b.state", "--ms", "1"}, true},
        {{"--load-state", "a.state", "--time", "2024-03-15T13:45:30"}, false},
        {{"--load-state"}, false},
        {{"--save-state", ""}, false},
        {{"--steps", "10", "--back", "4"}, true},
        {{"--back"}, false},
        {{"--back", "-1"}, false},
        {{"--dump-ram"}, false},
        {{"--dump-ram", ""}, false},
        {{"--time", "2024-03-15T13:45:30", "--steps", "0"}, true},
        {{"--time"}, false},
        {{"--time", "2024-02-30T00:00:00"}, false},
        {{"--lcd-text", "--lcd-png", "lcd.png", "--ms", "10"}, true},
        {{"--lcd-png"}, false},
        {{"--lcd-png", ""}, false},
        {{"--rom", "mine.bin", "--steps", "1"}, true},
        {{"--rom"}, false},
        {{"--rom", ""}, false},
        {{"--verbose"}, false},
        {{"steps"}, false},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        std::string error;
        bool help = true;
        const auto options = ParseRunArgs(c.args, error, help);
        EXPECT_FALSE(help);
        EXPECT_EQ(options.has_value(), c.ok);
        EXPECT_EQ(error.empty(), c.ok);
    }
    std::string error;
    bool help = false;
    const auto options = ParseRunArgs({"--steps", "18446744073709551615", "--regs"}, error, help);
    ASSERT_TRUE(options);
    EXPECT_EQ(*options->steps, UINT64_MAX);
    EXPECT_TRUE(options->regs);
    EXPECT_FALSE(ParseRunArgs({"--regs", "--help"}, error, help));
    EXPECT_TRUE(help);
    const auto version = ParseRunArgs({"--regs", "--version"}, error, help);
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->version);
    EXPECT_FALSE(version->regs) << "nothing else is asked for";
}

// A character that no key types is named as it was given.
TEST(RunArgs, TypeNamesTheCharacterNoKeyTypes) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"ok~", "--type: no key types \"~\""},
        {"\xC3\xA9t\xC3\xA9", "--type: no key types \"\xC3\xA9\""},
        {"\xD0\x96$", "--type: no key types \"$\""}, // Ж is typed; $ has no key (¤ has)
        {"\xD1\x8F\xE2\x82\xAC", "--type: no key types \"\xE2\x82\xAC\""},
        {"a\xFFz", "--type: no key types \"\\xFF\""},
        {"\t", "--type: no key types \"\\x09\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<InputKey> keys;
        std::string error;
        EXPECT_FALSE(TypedKeys(c.text, keys, error));
        EXPECT_EQ(error, c.message);
    }
}

// A Cyrillic letter takes РУС first and a run of them ЛАТ after; a sign takes the sign key
// first; escapes and Latin letters are as before.
TEST(RunArgs, TypeTakesTheAlphabetAndSignKeys) {
    const struct {
        std::string text;
        std::vector<InputKey> keys;
    } cases[] = {
        {"\xD0\xBF\xD1\x80", {{0, VkPrior}, {'P', 0}, {'R', 0}, {0, VkNext}}}, // пр
        {"\xD0\xAF" "1x", {{0, VkPrior}, {'Q', 0}, {'1', 0}, {0, VkNext}, {'x', 0}}}, // Я1x
        {"1+1=2", {{'1', 0}, {0, VkF9}, {';', 0}, {'1', 0}, {0, VkF9}, {'-', 0}, {'2', 0}}},
        {"\xD0\x81\\n", {{0, VkPrior}, {'E', 0}, {0, VkReturn}, {0, VkNext}}}, // Ё as Е
        {"a\\\\b", {{'a', 0}, {'\\', 0}, {'b', 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<InputKey> keys;
        std::string error;
        ASSERT_TRUE(TypedKeys(c.text, keys, error)) << error;
        ASSERT_EQ(keys.size(), c.keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].character, c.keys[i].character) << i;
            EXPECT_EQ(keys[i].virtualKey, c.keys[i].virtualKey) << i;
        }
    }
}

TEST(RunArgs, DateAndTime) {
    struct Case {
        const char* text;
        HostDateTime time; // year 0: not accepted
    };
    const Case cases[] = {
        {"2024-03-15T13:45:30", {2024, 3, 15, 5, 13, 45, 30}},
        {"2024-03-17T00:00:00", {2024, 3, 17, 7, 0, 0, 0}},
        {"2024-02-29T23:59:59", {2024, 2, 29, 4, 23, 59, 59}},
        {"2000-02-29T12:00:00", {2000, 2, 29, 2, 12, 0, 0}},
        {"1970-01-01T00:00:00", {1970, 1, 1, 4, 0, 0, 0}},
        {"0001-01-01T00:00:00", {1, 1, 1, 1, 0, 0, 0}},
        {"9999-12-31T23:59:59", {9999, 12, 31, 5, 23, 59, 59}},
        {"2023-02-29T00:00:00", {}}, // not leap years
        {"1900-02-29T00:00:00", {}},
        {"2024-04-31T00:00:00", {}},
        {"2024-13-01T00:00:00", {}},
        {"2024-00-10T00:00:00", {}},
        {"2024-03-00T00:00:00", {}},
        {"2024-03-15T24:00:00", {}},
        {"2024-03-15T13:60:00", {}},
        {"2024-03-15T13:45:60", {}},
        {"2024-3-15T13:45:30", {}},
        {"2024-03-15 13:45:30", {}},
        {"2024-03-15T13:45:30Z", {}},
        {"+024-03-15T13:45:30", {}},
        {"2024-03-15T13:4 :30", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<HostDateTime> t = ParseDateTime(c.text);
        ASSERT_EQ(t.has_value(), c.time.year != 0);
        if (!t) continue;
        EXPECT_EQ(t->year, c.time.year);
        EXPECT_EQ(t->month, c.time.month);
        EXPECT_EQ(t->day, c.time.day);
        EXPECT_EQ(t->dayOfWeek, c.time.dayOfWeek);
        EXPECT_EQ(t->hour, c.time.hour);
        EXPECT_EQ(t->minute, c.time.minute);
        EXPECT_EQ(t->second, c.time.second);
    }
}

// The runner on the working folder's files, in this process: every step traps through 0x08 to
// the reserved opcode at 0x1000, pushing two words, so the steps taken show in SP.
class RunHeadlessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WorkDir = dir.Path().string();
        std::vector<unsigned char> rom(0x7602, 0xFF);
        rom[0x7600] = 0x07; // reserved opcode at 0xF600
        rom[0x7601] = 0x00;
        dir.Write("rom.bin", rom);
        std::fill(std::begin(Ram), std::end(Ram), Byte{0});
        PutWord(&Ram[0x08], 0x1000);
        PutWord(&Ram[0x0A], 0x00E0);
        PutWord(&Ram[0x1000], 0x0007);
        Regs[SP] = 0;
    }
    void TearDown() override {
        WorkDir.clear();
        ResetHostSeams();
        ResetRunControl();
        CpuSpeed = DefaultCpuSpeed;
        SetRamSize(0x4000);
    }
    int Run(RunOptions options) { return RunHeadless(options, out, err); }
    static int StepsTaken() { return (0x10000 - Regs[SP]) / 4; }

    test::TempDir dir;
    std::ostringstream out, err;
};

TEST_F(RunHeadlessTest, StepsRunExactlyAndNoTimerTicks) {
    RunOptions options;
    options.steps = 1000; // more than one tick's worth at the default speed
    options.regs = true;
    EXPECT_EQ(Run(options), 0);
    EXPECT_EQ(StepsTaken(), 1000);
    EXPECT_EQ(out.str(),
              "R0=0000 R1=0000 R2=0000 R3=0000 R4=0000 R5=0000 SP=F060 PC=1000 PSW=00E0\n");
    EXPECT_TRUE(RunStopped) << "shut down as the window does";
}

TEST_F(RunHeadlessTest, VirtualTimeRunsATickEveryTenMilliseconds) {
    dir.Write("ravo.ini", "[Settings]\nCpuSpeed=3\n");
    RunOptions options;
    options.ms = 25;
    EXPECT_EQ(Run(options), 0);
    EXPECT_EQ(StepsTaken(), 6);
    EXPECT_TRUE(out.str().empty());
}

// The clock on the virtual timers: SecTimer counts the seconds, RtcTimer gives periodic ticks at
// the rate the reset selects. With CpuSpeed 0 nothing else touches it.
TEST_F(RunHeadlessTest, VirtualTimeDrivesTheClock) {
    dir.Write("ravo.ini", "[Settings]\nCpuSpeed=0\n");
    RunOptions options;
    options.ms = 2500;
    options.time = HostDateTime{2024, 3, 15, 5, 13, 45, 30};
    EXPECT_EQ(Run(options), 0);
    const auto image = dir.Read("rtc.bin");
    ASSERT_EQ(image.size(), 64u);
    EXPECT_EQ(image[RtcSeconds], 32);
    EXPECT_EQ(image[RtcC], RtcPeriodicFlag | RtcUpdateFlag);
    EXPECT_EQ(Host.LocalTime, &SystemLocalTime) << "the host's clock is back";
}

TEST_F(RunHeadlessTest, DumpsTheConfiguredRam) {
    dir.Write("ravo.ini", "[Settings]\nRamSize=20001\n");
    Ram[20015] = 0xA5;
    RunOptions options;
    options.steps = 0;
    options.dumpRam = dir.File("ram.bin");
    EXPECT_EQ(Run(options), 0);
    const auto dump = dir.Read("ram.bin");
    ASSERT_EQ(dump.size(), 20016u);
    EXPECT_EQ(dump[0x08], 0x00);
    EXPECT_EQ(dump[0x09], 0x10);
    EXPECT_EQ(dump[20015], 0xA5);
}

TEST_F(RunHeadlessTest, AnUnwritableDumpFails) {
    RunOptions options;
    options.dumpRam = dir.File("no-such-folder/ram.bin");
    EXPECT_EQ(Run(options), 1);
    EXPECT_NE(err.str().find("no-such-folder/ram.bin"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The program itself, started in a folder of its own.

using test::RunOutcome;
using test::RunRavoRun;

// The full path of a file of the folder, as the messages name it.
std::string Where(const test::TempDir& dir, const std::string& name) {
    return (std::filesystem::canonical(dir.Path()) / name).string();
}

TEST(RavoRun, TheFirstStepFromAnErasedResetAddressTraps) {
    test::TempDir dir;
    std::vector<unsigned char> rom(0x7602, 0x00);
    rom[0x7600] = rom[0x7601] = 0xFF;
    dir.Write("rom.bin", rom);
    const RunOutcome o = RunRavoRun(dir.Path(), {"--steps", "1", "--regs"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "R0=0000 R1=0000 R2=0000 R3=0000 R4=0000 R5=0000 SP=FFFC PC=0000 PSW=0000\n");
    EXPECT_EQ(o.err, "");
}

TEST(RavoRun, BadArgumentsExitWithStatusTwo) {
    test::TempDir dir;
    const std::vector<std::string> cases[] = {
        {"--steps"},
        {"--steps", "ten"},
        {"--frobnicate"},
        {"--time", "2024-03-15T13:45:30", "--load-state", "a.state"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : args[0]);
        const RunOutcome o = RunRavoRun(dir.Path(), args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.rfind("ravo-run: ", 0), 0u) << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
        EXPECT_TRUE(o.err.ends_with(" (see ravo-run --help)\n")) << o.err;
    }
}

// The bus watches 64 ranges at most: a 65th --watch is refused, never dropped without a word.
TEST(RavoRun, The65thWatchpointIsABadArgument) {
    test::TempDir dir;
    dir.Write("rom.bin", std::vector<unsigned char>(0x7602, 0xFF));
    std::vector<std::string> args = {"--steps", "0", "--no-save"};
    for (int i = 0; i < 64; ++i) {
        args.push_back("--watch");
        args.push_back(std::to_string(3000 + 2 * i)); // hexadecimal word addresses
    }
    const RunOutcome all = RunRavoRun(dir.Path(), args);
    EXPECT_EQ(all.status, 0) << all.err;
    args.push_back("--watch");
    args.push_back("0100");
    const RunOutcome more = RunRavoRun(dir.Path(), args);
    EXPECT_EQ(more.status, 2);
    EXPECT_EQ(more.err.rfind("ravo-run: --watch may be given at most 64 times", 0), 0u) << more.err;
}

// Started at a fixed time and shut down at once, the run leaves the clock image of that time.
TEST(RavoRun, ShutDownWritesTheClockImage) {
    test::TempDir dir;
    dir.Write("rom.bin", std::vector<unsigned char>(0x7602, 0xFF));
    const RunOutcome o = RunRavoRun(
        dir.Path(), {"--time", "2024-03-15T13:45:30", "--steps", "0", "--dump-ram", "F"});
    EXPECT_EQ(o.status, 0);
    const auto image = dir.Read("rtc.bin");
    ASSERT_EQ(image.size(), 64u);
    const std::vector<unsigned char> first(image.begin(), image.begin() + 12);
    EXPECT_EQ(first, (std::vector<unsigned char>{30, 0, 45, 0, 13, 0, 5, 15, 3, 24, 0x7F, 0x07}));
    EXPECT_TRUE(std::all_of(image.begin() + 12, image.end(), [](unsigned char b) { return !b; }));
    EXPECT_EQ(dir.Read("F").size(), 16384u);
}

TEST(RavoRun, ABadTimeIsABadArgument) {
    test::TempDir dir;
    const RunOutcome o = RunRavoRun(dir.Path(), {"--time", "2024-03-15T25:00:00", "--steps", "0"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.rfind("ravo-run: --time needs a date and time", 0), 0u) << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("rtc.bin")));
}

// A cartridge image that can be read but not written is a write-protected cartridge: reported
// on stderr, and the run goes on with it in the slot.
TEST(RavoRun, AWriteProtectedCartridgeIsReported) {
    const char* readOnly = "/proc/sys/kernel/osrelease";
    if (!std::filesystem::exists(readOnly)) GTEST_SKIP() << "no " << readOnly;
    test::TempDir dir;
    std::vector<unsigned char> rom(0x7602, 0xFF);
    dir.Write("rom.bin", rom);
    std::filesystem::create_symlink(readOnly, dir.File("smp1.bin"));
    const RunOutcome o = RunRavoRun(dir.Path(), {"--steps", "0"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "ravo-run: The file smp1.bin is write-protected: the cartridge can be read, "
                     "and what the machine writes to it is lost (" +
                         Where(dir, "smp1.bin") + ")\n");
    EXPECT_EQ(dir.Read("rtc.bin").size(), 64u);
}

// A file of the folder that cannot be written is reported, the run and its outputs finish, and
// the exit status tells a script: 3. A missing file is a warning only.
TEST(RavoRun, AFileThatCannotBeWrittenGivesStatusThree) {
    test::TempDir dir;
    dir.Write("rom.bin", std::vector<unsigned char>(0x7602, 0xFF));
    std::filesystem::create_directory(dir.File("rtc.bin"));
    const RunOutcome o = RunRavoRun(dir.Path(), {"--steps", "0", "--regs"});
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.out.rfind("R0=", 0), 0u) << "the outputs still come";
    EXPECT_EQ(o.err, "ravo-run: Cannot write the file rtc.bin: rtc.bin exists and is not a "
                     "regular file (" +
                         Where(dir, "rtc.bin") + ")\n");
}

// Special files made in a scratch folder (a device node only as root): no output replaces one,
// and no input is read from one or from a file far too large. Each is one message, the output
// failure's status 1 or the bad state's 2, at once.
TEST(RavoRun, SpecialFilesAreNeitherReadNorReplaced) {
    test::TempDir dir;
    dir.Write("rom.bin", std::vector<unsigned char>(0x7602, 0xFF));
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder"));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod(dir.File("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    }
    std::filesystem::create_symlink("/dev/zero", dir.File("zero"));
    dir.Write("huge", "");
    std::filesystem::resize_file(dir.File("huge"), std::uint64_t{5} << 30);

    std::vector<std::string> targets = {"pipe", "folder"};
    if (root) targets.push_back("null");
    for (const std::string& target : targets) {
        for (const char* option : {"--save-state", "--dump-ram", "--lcd-png"}) {
            SCOPED_TRACE(std::string(option) + " " + target);
            const RunOutcome o = RunRavoRun(dir.Path(), {"--no-save", "--steps", "1", option, target});
            EXPECT_EQ(o.status, 1);
            EXPECT_NE(o.err.find("ravo-run: " + target + " exists and is not a regular file\n"),
                      std::string::npos)
                << o.err;
        }
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("pipe")));
    if (root) {
        EXPECT_TRUE(std::filesystem::is_character_file(dir.File("null")));
    }
    const std::pair<const char*, const char*> inputs[] = {
        {"pipe", "it is a pipe, not a regular file"},
        {"zero", "it is a device, not a regular file"},
        {"folder", "it is a folder, not a regular file"},
        {"huge", "it is far too large to be a state"},
    };
    for (const auto& [name, why] : inputs) {
        SCOPED_TRACE(name);
        const RunOutcome o = RunRavoRun(dir.Path(), {"--load-state", name, "--steps", "1"});
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "ravo-run: cannot load the state " + Where(dir, name) + ": " + why + "\n");
    }
}

// Files of the folder that are there but cannot be used say why, the run goes on, and the status
// is 3: settings, a symbol file, a cartridge path that is no file or too large for a cartridge.
TEST(RavoRun, FilesOfTheFolderThatCannotBeReadGiveStatusThree) {
    struct Case {
        const char* name;
        void (*make)(const test::TempDir&);
        std::string message;
    };
    const Case cases[] = {
        {"ravo.ini a folder",
         [](const test::TempDir& d) { std::filesystem::create_directory(d.File("ravo.ini")); },
         "Cannot read the file ravo.ini: it is a folder, not a regular file; the settings are the "
         "defaults"},
        {"a symbol file that is a pipe",
         [](const test::TempDir& d) { ASSERT_EQ(::mkfifo(d.File("rom.sym").c_str(), 0600), 0); },
         "rom.sym: it is a pipe, not a regular file"},
        {"a symbol file that cannot be read",
         [](const test::TempDir& d) {
             std::filesystem::create_symlink("/proc/self/mem", d.File("rom.sym"));
         },
         "rom.sym: cannot read it: Input/output error"},
        {"smp0.bin a folder",
         [](const test::TempDir& d) { std::filesystem::create_directory(d.File("smp0.bin")); },
         "Cannot open the file smp0.bin: it is a folder, not a regular file"},
        {"smp1.bin of 17 MiB",
         [](const test::TempDir& d) {
             d.Write("smp1.bin", "");
             std::filesystem::resize_file(d.File("smp1.bin"), 17u << 20);
         },
         "Cannot open the file smp1.bin: it is larger than 16 MiB, more than a cartridge's 24-bit "
         "addresses reach"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        dir.Write("rom.bin", std::vector<unsigned char>(0x7602, 0xFF));
        c.make(dir);
        const RunOutcome o = RunRavoRun(dir.Path(), {"--no-save", "--steps", "1", "--regs"});
        EXPECT_EQ(o.status, 3);
        EXPECT_EQ(o.out.rfind("R0=", 0), 0u) << "the run went on";
        EXPECT_NE(o.err.find("ravo-run: " + c.message), std::string::npos) << o.err;
    }
}

// --no-save: the firmware saves a line (into a copy of the cartridge that it reads back, so the
// screen is the one a saving run shows), and every file of the folder stays as it was.
TEST(RavoRun, NoSaveLeavesEveryFileAsItWas) {
    const std::vector<std::string> args = {
        "--time", "2024-03-15T13:45:30", "--ms", "3000", "--type", "Hi\\n", "--lcd-text"};
    auto prepare = [](const test::TempDir& dir) {
        std::filesystem::copy_file(RAVO_ROM_IMAGE, dir.File("rom.bin"));
        dir.Write("smp0.bin", std::vector<unsigned char>(8192, 0xFF));
        dir.Write("ravo.ini", "[Debugger]\nSaveRom=1\n");
    };
    test::TempDir saving, kept;
    prepare(saving);
    prepare(kept);
    const RunOutcome saved = RunRavoRun(saving.Path(), args);
    ASSERT_EQ(saved.status, 0) << saved.err;
    std::vector<std::string> noSave = args;
    noSave.push_back("--no-save");
    const RunOutcome o = RunRavoRun(kept.Path(), noSave);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, saved.out);
    EXPECT_NE(saving.Read("smp0.bin"), kept.Read("smp0.bin")) << "the saving run wrote the line";
    test::TempDir fresh;
    prepare(fresh);
    for (const char* name : {"rom.bin", "smp0.bin", "ravo.ini"})
        EXPECT_EQ(kept.Read(name), fresh.Read(name)) << name;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(kept.Path()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"ravo.ini", "rom.bin", "smp0.bin"}));
}

// A ROM program that puts the display at 0x0300 and darkens one dot in each corner of both
// halves of the display: the top-left dots of rows 0 and 32, the last dots of rows 31 and 63.
std::vector<unsigned char> CornerDotsRom() {
    const Word program[] = {
        0x15DF, 0x0300, 0xE800, // MOV #0x0300, @#0xE800
        0x95DF, 0x0080, 0x0300, // MOVB #0x80, @#0x0300
        0x95DF, 0x0080, 0x0301, // MOVB #0x80, @#0x0301
        0x95DF, 0x0001, 0x06BE, // MOVB #0x01, @#0x06BE (offset 958)
        0x95DF, 0x0001, 0x06BF, // MOVB #0x01, @#0x06BF (offset 959)
        0x01FF,                 // BR .
    };
    std::vector<unsigned char> rom(0x7600, 0xFF);
    for (Word w : program) {
        rom.push_back(static_cast<unsigned char>(w));
        rom.push_back(static_cast<unsigned char>(w >> 8));
    }
    return rom;
}

TEST(RavoRun, PrintsTheLcdAsText) {
    test::TempDir dir;
    dir.Write("rom.bin", CornerDotsRom());
    const RunOutcome o = RunRavoRun(dir.Path(), {"--steps", "10", "--lcd-text"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    std::string expected;
    for (int row = 0; row < 64; ++row) {
        std::string line(120, '.');
        if (row == 0 || row == 32) line.front() = '#';
        if (row == 31 || row == 63) line.back() = '#';
        expected += line + "\n";
    }
    EXPECT_EQ(o.out, expected);
}

// The PNG, decoded by libpng: an 8-bit grey picture of 360 x 192 whose 3 x 3 blocks are black
// exactly where the text shows a dark dot and white elsewhere.
TEST(RavoRun, WritesTheLcdAsAGreyPng) {
    test::TempDir dir;
    dir.Write("rom.bin", CornerDotsRom());
    const RunOutcome o =
        RunRavoRun(dir.Path(), {"--steps", "10", "--lcd-text", "--lcd-png", "lcd.png"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto file = dir.Read("lcd.png");

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()))
        << image.message;
    EXPECT_EQ(image.format, PNG_FORMAT_GRAY) << "stored as grey, without alpha or colour";
    ASSERT_EQ(image.width, 360u);
    ASSERT_EQ(image.height, 192u);
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;

    std::string text;
    for (unsigned y = 0; y < image.height; y += 3) {
        for (unsigned x = 0; x < image.width; x += 3) {
            const unsigned char dot = pixels[y * image.width + x];
            for (unsigned dy = 0; dy < 3; ++dy)
                for (unsigned dx = 0; dx < 3; ++dx)
                    ASSERT_EQ(pixels[(y + dy) * image.width + x + dx], dot) << x << "," << y;
            ASSERT_TRUE(dot == 0 || dot == 255) << int(dot);
            text += dot == 0 ? '#' : '.';
        }
        text += '\n';
    }
    EXPECT_EQ(text, o.out);
}

TEST(RavoRun, AnUnwritableLcdPictureFails) {
    test::TempDir dir;
    dir.Write("rom.bin", CornerDotsRom());
    const RunOutcome o =
        RunRavoRun(dir.Path(), {"--steps", "10", "--lcd-png", "no-such-folder/lcd.png"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cannot write no-such-folder/lcd.png"), std::string::npos) << o.err;
}

// Without a ROM image nothing runs and nothing is written; --rom names one anywhere, in place of
// the folder's.
TEST(RavoRun, ARunNeedsARomImage) {
    test::TempDir elsewhere;
    // At the reset address: mov #1234,r0, then a wait for ever.
    std::vector<unsigned char> rom(0x7608, 0xFF);
    const unsigned char code[] = {0xC0, 0x15, 0x34, 0x12, 0x01, 0x00, 0xFF, 0x01};
    std::copy(std::begin(code), std::end(code), rom.begin() + 0x7600);
    elsewhere.Write("mine.bin", rom);
    const std::string mine = elsewhere.File("mine.bin");
    struct Case {
        const char* name;
        bool folderRom;
        std::vector<std::string> args;
        int status;
        std::string err; // "" for none; a beginning for status 2
    };
    const Case cases[] = {
        {"no rom.bin", false, {"--ms", "20", "--regs", "--dump-ram", "ram.bin"}, 2,
         "ravo-run: no ROM image: "},
        {"no rom.bin, a state to start from", false, {"--load-state", "a.state", "--steps", "1"},
         2, "ravo-run: no ROM image: "},
        {"--rom naming nothing", false, {"--rom", "none.bin", "--steps", "1"}, 2,
         "ravo-run: no ROM image: "},
        {"--rom naming a folder", false, {"--rom", ".", "--steps", "1"}, 2,
         "ravo-run: no ROM image: "},
        {"--rom", false, {"--rom", mine, "--no-save", "--steps", "2", "--regs"}, 0, ""},
        {"--rom over the folder's", true, {"--rom", mine, "--no-save", "--steps", "2", "--regs"},
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        if (c.folderRom) dir.Write("rom.bin", std::vector<unsigned char>(0x7602, 0x00));
        const RunOutcome o = RunRavoRun(dir.Path(), c.args);
        EXPECT_EQ(o.status, c.status);
        if (c.status == 2) {
            EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
            EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
            EXPECT_EQ(o.out, "");
            EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "nothing written, no rtc.bin";
        } else {
            EXPECT_EQ(o.err, c.err);
            EXPECT_EQ(o.out.rfind("R0=1234 ", 0), 0u) << o.out;
        }
    }
    const RunOutcome o = RunRavoRun(elsewhere.Path(), {"--steps", "1"});
    EXPECT_EQ(o.err, "ravo-run: no ROM image: " + Where(elsewhere, "rom.bin") +
                         " is missing (assemble one there or name one with --rom FILE)\n");
}

TEST(RavoRun, SaysItsVersion) {
    test::TempDir dir;
    const RunOutcome o = RunRavoRun(dir.Path(), {"--version"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "ravo-run " RAVO_VERSION "\n");
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// ---------------------------------------------------------------------------------------------
// The debugger's stops and the history

// At the reset address: movb #56,@#0201; mov #1234,@#0200; mov @#0200,r0; br .
// A ROM of FFs up to F612 with words from the reset address F600 on.
void WriteResetProgram(test::TempDir& dir, std::initializer_list<Word> words) {
    std::vector<unsigned char> rom(0x7612, 0xFF);
    std::size_t at = 0x7600;
    for (const Word w : words) {
        rom[at++] = static_cast<unsigned char>(w);
        rom[at++] = static_cast<unsigned char>(w >> 8);
    }
    dir.Write("rom.bin", rom);
}

test::TempDir& StopsFolder() {
    static test::TempDir dir;
    WriteResetProgram(dir, {0x95DF, 0x0056, 0x0201, 0x15DF, 0x1234, 0x0200, 0x17C0, 0x0200, 0x01FF});
    return dir;
}

TEST(RavoRun, StopsAtTheFirstHitWithOneLine) {
    struct Case {
        std::vector<std::string> args;
        const char* out;
    };
    const char* const regsAtEnd =
        "R0=1234 R1=0000 R2=0000 R3=0000 R4=0000 R5=0000 SP=0000 PC=F610 PSW=00E0\n";
    const Case cases[] = {
        {{"--break", "f60c"}, "stopped: breakpoint F60C\n"},
        {{"--break", "9999", "--break", "F606"}, "stopped: breakpoint F606\n"},
        {{"--watch", "0201"}, "stopped: watchpoint 0201 write 00->56 at PC F600\n"},
        {{"--watch", "200"}, "stopped: watchpoint 0200 write 5600->1234 at PC F606\n"},
        {{"--watch", "0100-0200:r"}, "stopped: watchpoint 0200 read at PC F60C\n"},
        {{"--watch", "0202-0300:rw"}, ""},
        // Fetches of the instructions and their words are no reads.
        {{"--watch", "F600-F611:r"}, ""},
        {{"--watch", "0300", "--watch", "0201-0201:rw"},
         "stopped: watchpoint 0201 write 00->56 at PC F600\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = {"--steps", "10", "--no-save"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("--regs");
        const RunOutcome o = RunRavoRun(StopsFolder().Path(), args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(o.out.starts_with(c.out)) << o.out;
        if (*c.out == 0) {
            EXPECT_EQ(o.out, regsAtEnd);
        }
    }
    // In virtual time as well; the machine stands at the stop.
    const RunOutcome o = RunRavoRun(StopsFolder().Path(),
                                    {"--ms", "1000", "--no-save", "--break", "F60C", "--regs"});
    EXPECT_EQ(o.out, "stopped: breakpoint F60C\n"
                     "R0=0000 R1=0000 R2=0000 R3=0000 R4=0000 R5=0000 SP=0000 PC=F60C PSW=00E0\n");
}

TEST(RavoRun, HistoryPrintsTheLastInstructionsAsTheTraceDoes) {
    const RunOutcome o = RunRavoRun(
        StopsFolder().Path(), {"--steps", "3", "--no-save", "--history", "2", "--trace", "t"});
    EXPECT_EQ(o.status, 0);
    std::ifstream trace(StopsFolder().Path() / "t");
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(trace, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(o.out, lines[1] + "\n" + lines[2] + "\n");
    EXPECT_TRUE(lines[2].starts_with("F60C  mov   @#200,r0")) << lines[2];

    // After the stop line, before the other outputs.
    const RunOutcome s = RunRavoRun(StopsFolder().Path(), {"--steps", "10", "--no-save", "--watch",
                                                           "200:r", "--history", "1", "--regs"});
    EXPECT_EQ(s.out, "stopped: watchpoint 0200 read at PC F60C\n" + lines[2] +
                         "\nR0=1234 R1=0000 R2=0000 R3=0000 R4=0000 R5=0000 SP=0000 PC=F610 "
                         "PSW=00E0\n");
}

// The run folder as the build lays it out (copied, so that the run leaves it as it was): the
// firmware's names belong to its ROM and stop the run by name, and the stop line says the name.
// With another ROM in the folder the names are left out with one warning.
TEST(RavoRun, TheBuiltRunFolderStopsAtPutCharByName) {
    test::TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(RAVO_RUN_DIR))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), dir.Path() / entry.path().filename());
    std::string put;
    {
        std::ifstream sym(dir.File("rom.sym"));
        for (std::string line; std::getline(sym, line);)
            if (line.starts_with("PutChar ")) put = line.substr(8, 4);
    }
    ASSERT_EQ(put.size(), 4u) << "no PutChar in rom.sym";
    // A typed letter is put into the line through PutChar.
    const std::vector<std::string> args = {"--time",    "2024-03-15T13:45:30", "--ms", "3000",
                                           "--no-save", "--type", "a", "--break", "PutChar"};
    const RunOutcome o = RunRavoRun(dir.Path(), args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "stopped: breakpoint " + put + " (PutChar)\n");

    auto rom = dir.Read("rom.bin");
    rom[0x100] ^= 1;
    dir.Write("rom.bin", rom);
    const RunOutcome other = RunRavoRun(dir.Path(), args);
    EXPECT_EQ(other.status, 2);
    EXPECT_TRUE(other.err.starts_with("ravo-run: rom.sym: made for another ROM (CRC-32 "))
        << other.err;
    EXPECT_NE(other.err.find("\"PutChar\""), std::string::npos) << other.err;
}

// The same program with the folder's names: stops by name, and names in the trace and history.
TEST(RavoRun, NamesOfTheFolderInOptionsTraceAndHistory) {
    test::TempDir dir;
    dir.Write("rom.bin", StopsFolder().Read("rom.bin"));
    dir.Write("rom.sym", std::string("; ravo symbols 1\nSet F600 code\nLoad F60C code\nVar 0200\n"
                                     "Hi 0201\n"));
    dir.Write("user.sym", std::string("; ravo symbols 1\nFetch F60C code\n"));
    dir.Write("bad.sym", std::string("not a symbol file\n"));
    const std::string warning = "ravo-run: bad.sym: line 1: not a symbol file";

    const RunOutcome b = RunRavoRun(dir.Path(), {"--steps", "10", "--no-save", "--break", "load"});
    EXPECT_EQ(b.status, 0);
    EXPECT_TRUE(b.err.starts_with(warning)) << b.err;
    EXPECT_EQ(b.out, "stopped: breakpoint F60C (Fetch)\n");
    const RunOutcome w =
        RunRavoRun(dir.Path(), {"--steps", "10", "--no-save", "--watch", "Var-Hi:r"});
    EXPECT_EQ(w.out, "stopped: watchpoint 0200 read at PC F60C\n");
    // Text that reads as hexadecimal stays a number; an unknown name is a bad argument.
    const RunOutcome n = RunRavoRun(dir.Path(), {"--steps", "10", "--no-save", "--break", "F60C"});
    EXPECT_EQ(n.out, "stopped: breakpoint F60C (Fetch)\n");
    for (const char* option : {"--break", "--watch"}) {
        const RunOutcome u = RunRavoRun(dir.Path(), {"--steps", "1", option, "Nowhere"});
        EXPECT_EQ(u.status, 2);
        EXPECT_NE(u.err.find("\"Nowhere\""), std::string::npos) << u.err;
    }

    const auto traced = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"--steps", "3",       "--no-save", "--history",
                                         "1",       "--trace", "t"};
        args.insert(args.end(), extra.begin(), extra.end());
        const RunOutcome o = RunRavoRun(dir.Path(), args);
        // Each line up to its registers.
        const auto head = [](std::string line) {
            line.erase(line.find(" R0="));
            line.erase(line.find_last_not_of(' ') + 1);
            return line;
        };
        std::ifstream trace(dir.Path() / "t");
        std::string line;
        std::vector<std::string> lines;
        while (std::getline(trace, line)) lines.push_back(head(line));
        lines.push_back(head(o.out));
        return lines;
    };
    EXPECT_EQ(traced({}),
              (std::vector<std::string>{"F600 Set:  movb  #56,@#Hi", "F606  mov   #1234,@#Var",
                                        "F60C Fetch:  mov   @#Var,r0",
                                        "F60C Fetch:  mov   @#Var,r0"}));
    EXPECT_EQ(traced({"--no-names"}),
              (std::vector<std::string>{"F600  movb  #56,@#201", "F606  mov   #1234,@#200",
                                        "F60C  mov   @#200,r0", "F60C  mov   @#200,r0"}));
}

TEST(RavoRun, BadStopsAreBadArguments) {
    test::TempDir dir;
    const std::vector<std::string> cases[] = {
        {"--break", "12345"}, {"--break", "xyz"},    {"--watch", "0300-0200"},
        {"--watch", "200:x"}, {"--history", "lots"}, {"--watch"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const RunOutcome o = RunRavoRun(dir.Path(), args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
    }
}

// --backtrace: the frames left at the end, innermost first, named by the folder's names (the
// nearest name below an entry with the offset) and by address without them.
//   F600 mov #3000,sp   F604 jsr pc,@#F680   F608 br F608
//   F680 jsr pc,@#F690  F684 br F684
//   F690 br F690
TEST(RavoRun, BacktracePrintsTheFramesLeftAtTheEnd) {
    test::TempDir dir;
    test::RomImage rom;
    rom.Put(0xF600, {0x15C6, 0x3000, 0x09DF, 0xF680, 0x01FF});
    rom.Put(0xF680, {0x09DF, 0xF690, 0x01FF});
    rom.Put(0xF690, {0x01FF});
    dir.Write("rom.bin", rom.bytes);
    const RunOutcome plain = RunRavoRun(dir.Path(), {"--no-save", "--steps", "10", "--backtrace"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "frame 0: F690  from F680  sp 2FFC\n"
                         "frame 1: F680  from F604  sp 2FFE\n");
    dir.Write("user.sym", "; ravo symbols 1\nOuter F680 code\nNear F68E code\n");
    const RunOutcome named = RunRavoRun(dir.Path(), {"--no-save", "--steps", "10", "--backtrace"});
    EXPECT_EQ(named.out, "frame 0: Near+2  from F680  sp 2FFC\n"
                         "frame 1: Outer  from F604  sp 2FFE\n");
    const RunOutcome refused =
        RunRavoRun(dir.Path(), {"--steps", "10", "--backtrace", "--back", "1"});
    EXPECT_EQ(refused.status, 2);
}

// A program that waits for the clock's periodic interrupt in a loop, and a file of commands run
// on it: each echoed, the waiting step reaching the handler, the step back an instruction.
//   F600 mov #3000,sp   F604 mov #F700,@#40   F60A clr @#42   F60E mov #10,@#EA16 (periodic on)
//   F614 tst @#EA18     F618 mtps #0          F61C wait       F61E inc r1      F620 br F61C
//   F700 inc r0         F702 rti
TEST(RavoRun, CommandsRunAfterTheRunEchoedAndABadOneStopsThemAll) {
    test::TempDir dir;
    test::RomImage rom;
    rom.Put(0xF600, {0x15C6, 0x3000, 0x15DF, 0xF700, 0x0040, 0x0A1F, 0x0042, 0x15DF, 0x0010,
                     0xEA16, 0x0BDF, 0xEA18, 0x8D17, 0x0000, 0x0001, 0x0A81, 0x01FD});
    rom.Put(0xF700, {0x0A80, 0x0002});
    dir.Write("rom.bin", rom.bytes);
    dir.Write("good.txt", "# to the WAIT, which runs\nstep 6\n\nstep\nstep\n  back  \nregs\n");
    const RunOutcome o =
        RunRavoRun(dir.Path(), {"--no-save", "--steps", "1", "--commands", "good.txt", "--regs"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "> step 6\n"
                     "at F61E  inc   r1 (waiting)\n"
                     "> step\n"
                     "at F700  inc   r0\n"
                     "> step\n"
                     "at F702  rti\n"
                     "> back\n"
                     "at F700  inc   r0\n"
                     "> regs\n"
                     "R0=0000 R1=0000 R2=0000 R3=0000 R4=0000 R5=0000 SP=2FFC PC=F700 PSW=0000\n"
                     "R0=0000 R1=0000 R2=0000 R3=0000 R4=0000 R5=0000 SP=2FFC PC=F700 PSW=0000\n");

    dir.Write("bad.txt", "step\nmem 40 4\nstep x\n");
    const RunOutcome bad = RunRavoRun(dir.Path(), {"--no-save", "--commands", "bad.txt", "--regs"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "") << "nothing runs";
    EXPECT_EQ(bad.err, "ravo-run: --commands bad.txt line 3: step: not a number from 1 to "
                       "1000000: \"x\" (see ravo-run --help)\n");
}

// At the reset address: clr r0; 1$: inc r0; mov r0,@#0200; br 1$. After n passes r0 is n and
// the word at 0200 follows it one instruction later: F604 is reached with r0 = 1, 2, 3, ...
test::TempDir& CountingFolder() {
    static test::TempDir dir;
    WriteResetProgram(dir, {0x0A00, 0x0A80, 0x101F, 0x0200, 0x01FC});
    return dir;
}

TEST(RavoRun, ConditionsCountsAndLogPointsOnAKnownLoop) {
    struct Case {
        std::vector<std::string> args;
        const char* out; // the whole output, the registers at the end in R0 only
    };
    const Case cases[] = {
        {{"--break", "F604,if=r0==5"}, "stopped: breakpoint F604\nR0=0005"},
        {{"--break", "F604,count=3"}, "stopped: breakpoint F604\nR0=0003"},
        // The count counts the hits that meet the condition: r0 = 1, 3 (odd).
        {{"--break", "F604,if=r0&1,count=2"}, "stopped: breakpoint F604\nR0=0003"},
        // A condition on memory and flags (inc r0 leaves Z clear, N clear).
        {{"--break", "F604,if=(w[200]+1==r0)&&!z&&!n&&r0>2"}, "stopped: breakpoint F604\nR0=0003"},
        {{"--break", "F604,if=r0==99"}, "R0=0021"},
        // Log points go on; {EXPR} in hex, commas kept; w[200] still holds the pass before.
        {{"--steps", "9", "--break", "F604,log=r0={r0}, w={w[200]}"},
         "log: r0=0001, w=0000\nlog: r0=0002, w=0001\nlog: r0=0003, w=0002\nR0=0003"},
        // A counted log point starts counting again after each line.
        {{"--steps", "21", "--break", "F604,count=2,log=pass {r0}"},
         "log: pass 0002\nlog: pass 0004\nlog: pass 0006\nR0=0007"},
        // A log point and a breakpoint elsewhere: the lines come before the stop, in order.
        {{"--break", "F604,if=r0>1,log={r0}", "--break", "F608,if=r0==3"},
         "log: 0002\nlog: 0003\nstopped: breakpoint F608\nR0=0003"},
        // Watchpoints: the condition sees the value after the write.
        {{"--watch", "200,if=w[200]==4"},
         "stopped: watchpoint 0200 write 0003->0004 at PC F604\nR0=0004"},
        {{"--watch", "0200-0201:w,count=2"},
         "stopped: watchpoint 0200 write 0001->0002 at PC F604\nR0=0002"},
        {{"--steps", "9", "--watch", "200:rw,log=now {w[200]}"},
         "log: now 0001\nlog: now 0002\nlog: now 0003\nR0=0003"},
        // A watchpoint that fails its condition lets the breakpoint of the same step stop.
        {{"--watch", "200,if=0", "--break", "F608,if=r0==2"}, "stopped: breakpoint F608\nR0=0002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = {"--no-save", "--regs"};
        if (c.args[0] != "--steps") args.insert(args.end(), {"--steps", "100"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunOutcome o = RunRavoRun(CountingFolder().Path(), args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out.substr(0, o.out.find(" R1=")), c.out);
    }
}

TEST(RavoRun, RefusesABadCondition) {
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"--break", "F604,if=r0=="}, "--break F604,if=r0==: condition \"r0==\": at character 5: "
                                       "a value is missing at the end"},
        {{"--watch", "200,count=0"}, "--watch 200,count=0: not a count from 1 to 1000000000: \"0\""},
        {{"--break", "F604,when=1"},
         "--break F604,when=1: \"when=1\" where if=EXPR, count=N or log=TEXT belongs"},
        {{"--break", "F604,log={r9}"}, "--break F604,log={r9}: log text: {r9}: at character 1: "
                                        "\"r9\" is no known name"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--steps", "1", "--no-save"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunOutcome o = RunRavoRun(CountingFolder().Path(), args);
        EXPECT_NE(o.status, 0);
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
}

} // namespace
} // namespace ravo
