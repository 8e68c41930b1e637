// Saved states in this process: a machine in the middle of things comes back whole; every kind of
// bad file is refused with a message and leaves the machine exactly as it was; a cartridge image
// that changed is reported and used as it is today.
#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>

#include "frontend/StateFile.h"
#include "machine/Crc32.h"
#include "machine/Keyboard.h"
#include "processor/cpu.h"
#include "support/DeviceFixture.h"

namespace ravo {
namespace {

// A fixed local time for Host.LocalTime, so the clock state the tests gather does not depend on
// when they run.
HostDateTime Noon() { return {2024, 3, 15, 5, 12, 0, 0}; }

// Has the shape of a device hook, but it is not one the state format knows; the refused-save test
// uses it.
void NotAHook() {}

class StateFileTest : public test::DeviceFixture {
  protected:
    // MachineReset and StartTimers run first because they would undo the writes that follow, which
    // move every kind of state away from its reset value.
    void SetUp() override {
        DeviceFixture::SetUp();
        Host.LocalTime = &Noon;
        // A 4096-byte cartridge image whose byte at i is i mod 256. It is written to smp0.bin so a
        // state can record its size and CRC-32.
        std::vector<unsigned char> image(4096);
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i);
        dir.Write("smp0.bin", image);
        // 0x5000 differs from the 0x4000 default, so a load that did not restore RamSize would
        // show.
        SetRamSize(0x5000);
        MachineReset();
        StartTimers();
        ResetRunControl();
        TickStepsLeft = 0;
        // A machine in the middle of things: every kind of state away from its reset value.
        for (unsigned a = 0; a <= RamSize; ++a) Ram[a] = static_cast<Byte>(a * 13);
        Rom[0x100] = 0x42;
        for (unsigned r = 0; r < 8; ++r) Regs[r] = static_cast<Word>(0x1111 * r + 2);
        PSW = 0x01F3;
        Opcode = 0x0A00;
        Cpc = 0x1234;
        Cps = 0x0100;
        IrqC4 = true;
        MapCtl = 0x0A00;
        CloseFastPath();
        WriteWord(0xE814, 0x0008); // serial: send to cartridge 0
        WriteWord(0xE816, 0x00A0); // a transfer loading the address
        WriteWord(0xE810, 0x0001);
        // Leaves PostHook at LcdCommit, which the round trip checks and every refused load must
        // keep.
        BusWriteWord(0xE800, 0x0300); // a display write waiting in PostHook
        BusWriteWord(0xEA1C, 0x0010); // a clock write waiting for its commit
        KeyboardKey = 20;
        StepCount = 7;
        BreakPoint = 0xF600;
        RunDelay = 3;
        TickStepsLeft = 5;
        TimerInterval[RtcTimerId] = 8;
        TimerElapsed[RtcTimerId] = 3;
        // 999 ms of the second timer's interval have gone by, a phase a load must restore exactly.
        TimerElapsed[SecTimerId] = 999;
    }
    void TearDown() override {
        // The run controls and RomModified are changed by these tests, so they go back here before
        // the base fixture's teardown.
        ResetRunControl();
        TickStepsLeft = 0;
        RomModified = false;
        DeviceFixture::TearDown();
    }

    // Gathers the whole machine into a SessionState. A failure is recorded as a test failure with
    // its message, and the state is still returned.
    static SessionState Now() {
        SessionState s;
        std::string error;
        EXPECT_TRUE(GatherState(s, error)) << error;
        return s;
    }
    // Encodes the current machine into the bytes of a state file.
    static std::vector<Byte> Saved() { return EncodeState(Now()); }

    test::TempDir files;
};

TEST_F(StateFileTest, AMachineInTheMiddleOfThingsComesBackWhole) {
    const SessionState before = Now();
    // These confirm that SetUp left the pending display hook, the clock value 14 and the cartridge
    // address 1 in place, so the round trip below really carries them.
    ASSERT_EQ(StateValue(before, PostHook), &LcdCommit);
    ASSERT_EQ(StateValue(before, RtcPending), 14);
    ASSERT_EQ(StateValue(before, SmpSlots[0].address), 1u);
    const std::vector<Byte> bytes = EncodeState(before);

    // Everything is reset and scrambled; the load brings it all back.
    for (unsigned r = 0; r < 8; ++r) Regs[r] = 0;
    // Registers, RAM size, devices, timers and RAM are all reset or zeroed, so anything the load
    // fails to restore would differ from before.
    Cpc = Cps = 0;
    SetRamSize(0x4000);
    MachineReset();
    StartTimers();
    ResetRunControl();
    std::fill(std::begin(Ram), std::end(Ram), Byte{0});

    SessionState decoded;
    std::string error;
    // Decoding and applying are separate steps, and the state is applied only after the bytes
    // decode without error.
    ASSERT_TRUE(DecodeState(bytes.data(), bytes.size(), decoded, error)) << error;
    ApplyState(decoded);
    // Gathering again and comparing with the state from before the save covers every field at
    // once; the checks below name a few of them.
    EXPECT_TRUE(Now() == before);
    EXPECT_EQ(RamSize, 0x5000);
    EXPECT_EQ(PostHook, &LcdCommit);
    EXPECT_EQ(TickStepsLeft, 5);
    EXPECT_EQ(TimerElapsed[SecTimerId], 999u);
    // The same cartridge image and ROM are in place, so no host message is raised.
    EXPECT_TRUE(test::HostMessages.empty());

    // And the machine runs on from there: the waiting display write lands after the instruction.
    PutWord(&Ram[0x1000], 0x00A0); // nop
    Regs[PC] = 0x1000;
    PSW = 0x00E0;
    CpuStep();
    EXPECT_EQ(DisplayStart(), 0x0300);
}

// The web page compresses with the browser's deflate and inflates there: its pieces make the same
// file whatever the compression level, and take the desktop's file apart.
TEST_F(StateFileTest, TheFilesPiecesMakeAndReadTheSameFileAsZlib) {
    const SessionState before = Now();
    const std::vector<Byte> body = EncodeStateBody(before);
    // The body is compressed here with zlib at its highest level, apart from EncodeState, and
    // WrapStateBody adds the header around it.
    uLongf storedSize = compressBound(static_cast<uLong>(body.size()));
    std::vector<Byte> stored(storedSize);
    ASSERT_EQ(compress2(stored.data(), &storedSize, body.data(), static_cast<uLong>(body.size()),
                        Z_BEST_COMPRESSION),
              Z_OK);
    const std::vector<Byte> file =
        WrapStateBody(static_cast<std::uint32_t>(body.size()), stored.data(), storedSize);
    SessionState fromPieces;
    std::string error;
    // The file built from these pieces must decode to the same state, so the compression level
    // chosen does not matter to the reader.
    ASSERT_TRUE(DecodeState(file.data(), file.size(), fromPieces, error)) << error;
    EXPECT_TRUE(fromPieces == before);

    const std::vector<Byte> desktop = EncodeState(before);
    StateHeader h;
    // CheckStateFile fills in where the compressed body lies, how many bytes it takes and how
    // large it inflates. Plain uncompress on those bytes must give exactly the body
    // EncodeStateBody made.
    ASSERT_TRUE(CheckStateFile(desktop.data(), desktop.size(), h, error)) << error;
    std::vector<Byte> inflated(h.bodySize);
    uLongf inflatedSize = h.bodySize;
    ASSERT_EQ(
        uncompress(inflated.data(), &inflatedSize, desktop.data() + h.storedOffset, h.storedSize),
        Z_OK);
    EXPECT_EQ(inflated, body);
    SessionState fromDesktop;
    ASSERT_TRUE(DecodeStateBody(inflated.data(), inflated.size(), fromDesktop, error)) << error;
    EXPECT_TRUE(fromDesktop == before);
}

TEST_F(StateFileTest, SavingReplacesTheFileAndLoadingSetsRomModifiedForAnotherRom) {
    const std::string path = files.File("a.state");
    // An older file is put in place first, so the save has something to replace.
    files.Write("a.state", "old contents");
    struct stat old {};
    ASSERT_EQ(::stat(path.c_str(), &old), 0);
    std::string error;
    ASSERT_TRUE(SaveStateFile(path, error)) << error;
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino) << "a new file renamed over the old one";
    // A single entry in the folder shows that nothing else, such as a temporary file, was left
    // behind by the save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files.Path()), {}), 1);

    // The ROM changes after the save. The load puts back the saved 0x42 and sets RomModified
    // because the ROM in place differed.
    Rom[0x100] = 0x43;
    RomModified = false;
    ASSERT_TRUE(LoadStateFile(path, error)) << error;
    EXPECT_EQ(Rom[0x100], 0x42);
    EXPECT_TRUE(RomModified) << "the ROM in place is not the loaded image's";
}

TEST_F(StateFileTest, AHookTheStateCannotNameRefusesTheSave) {
    // The save fails with an error naming the hook, and no file appears at the path.
    PostHook = &NotAHook;
    std::string error;
    EXPECT_FALSE(SaveStateFile(files.File("a.state"), error));
    EXPECT_NE(error.find("hook"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(files.File("a.state")));
}

// A cartridge is media: a load never writes it, and the machine sees today's image.
TEST_F(StateFileTest, ACartridgeImageThatChangedIsReportedAndUsedAsItIs) {
    // The state records the 4096-byte image; smp0.bin is then replaced by 1000 bytes of 0x5A.
    const std::vector<Byte> bytes = Saved();
    const std::vector<unsigned char> today(1000, 0x5A);
    dir.Write("smp0.bin", today);
    SessionState s;
    std::string error;
    ASSERT_TRUE(DecodeState(bytes.data(), bytes.size(), s, error)) << error;
    ApplyState(s);
    // Exactly one message, naming the saved image's size and CRC-32 as well as today's 1000 bytes.
    ASSERT_EQ(test::HostMessages.size(), 1u);
    EXPECT_NE(
        test::HostMessages[0].find("smp0.bin differs from the one the state was saved with (4096 "
                                   "bytes, CRC-32"),
        std::string::npos)
        << test::HostMessages[0];
    EXPECT_NE(test::HostMessages[0].find("1000 bytes"), std::string::npos);
    EXPECT_EQ(SmpSlots[0].address, 1u);
    // The slot's address comes from the state. With command 0xD0 set, the exchange returns 0x5A,
    // the value of every byte of today's image.
    SmpSlots[0].command = 0xD0;
    EXPECT_EQ(SmpExchange(0, 0), 0x5A);
    // The image on disk is not changed by the load.
    EXPECT_EQ(dir.Read("smp0.bin"), today);
}

// A state brings its own ROM: one saved with other ROM images is reported as a changed cartridge
// is, and a cartridge gone since says the slot is empty.
TEST_F(StateFileTest, AnotherRomOrAnEmptySlotIsReported) {
    const std::vector<Byte> bytes = Saved();
    SessionState s;
    std::string error;
    ASSERT_TRUE(DecodeState(bytes.data(), bytes.size(), s, error)) << error;
    // Formats a CRC-32 as eight upper-case hex digits, the form the warning text uses.
    const auto hex = [](std::uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", v);
        return std::string(text);
    };
    // "then" is the CRC-32 of the ROM the state was saved with. Changing one byte gives "now", the
    // ROM in use when the state is applied.
    const std::string then = hex(Crc32(0, Rom, RomLength));
    Rom[0x100] = 0x43;
    const std::string now = hex(Crc32(0, Rom, RomLength));
    // With the cartridge image removed, the second message reports an empty slot.
    std::filesystem::remove(dir.File("smp0.bin"));
    test::HostMessages.clear();
    ApplyState(s);
    // Two messages come, ROM first and cartridge second. The state's ROM is put back, so byte
    // 0x100 is 0x42 again.
    ASSERT_EQ(test::HostMessages.size(), 2u);
    EXPECT_EQ(test::HostMessages[0], "warning: The ROM in the state differs from the one in use "
                                     "(CRC-32 " + then + " then, CRC-32 " + now +
                                         " now): the machine runs the state's ROM");
    EXPECT_EQ(Rom[0x100], 0x42);
    EXPECT_TRUE(test::HostMessages[1].ends_with("then, no image now): the slot is empty"))
        << test::HostMessages[1];

    test::HostMessages.clear();
    // The ROM now matches the state, so only the cartridge message remains, still about an empty
    // slot.
    ApplyState(s); // the same ROM now
    ASSERT_EQ(test::HostMessages.size(), 1u);
    EXPECT_NE(test::HostMessages[0].find("smp0.bin"), std::string::npos);
}

// --- Refused files -------------------------------------------------------------------------

std::uint32_t Get32(const Byte* p) {
    // Reads a little-endian 32-bit value. p[3] is widened to unsigned first because an
    // int-promoted byte shifted by 24 can reach the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void Put32(Byte* p, std::uint32_t v) {
    // Writes v little-endian, low byte first.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}

// The body of a file, and a file made whole (compressed, sizes and checksum right) around a body.
std::vector<Byte> BodyOf(const std::vector<Byte>& file) {
    // The layout these helpers use: body size at offset 12, compressed size at 16, CRC-32 at 20
    // and compressed bytes from 24.
    std::vector<Byte> body(Get32(&file[12]));
    uLongf size = body.size();
    EXPECT_EQ(uncompress(body.data(), &size, &file[24], Get32(&file[16])), Z_OK);
    return body;
}
std::vector<Byte> FileOf(const std::vector<Byte>& header, const std::vector<Byte>& body) {
    // Compresses into room for the worst case and trims to the real size. It keeps the header's
    // first 20 bytes and rewrites both sizes and the CRC-32, taken over those 20 bytes and then
    // the compressed bytes, so only the body's change is left for the loader to find.
    uLongf stored = compressBound(body.size());
    std::vector<Byte> file(24 + stored);
    compress(&file[24], &stored, body.data(), body.size());
    file.resize(24 + stored);
    std::copy_n(header.begin(), 20, file.begin());
    Put32(&file[12], static_cast<std::uint32_t>(body.size()));
    Put32(&file[16], static_cast<std::uint32_t>(stored));
    uLong crc = crc32(crc32(0, nullptr, 0), file.data(), 20);
    crc = crc32(crc, &file[24], static_cast<uInt>(stored));
    Put32(&file[20], static_cast<std::uint32_t>(crc));
    return file;
}
// Where a section's fields start in a body.
std::size_t FieldsOf(const std::vector<Byte>& body, const char* tag) {
    // Each section is a 4-byte tag, a 4-byte little-endian length and that many field bytes. The
    // walk steps over 8 plus the length until a tag matches.
    for (std::size_t pos = 0; pos + 8 <= body.size(); pos += 8 + Get32(&body[pos + 4]))
        if (std::memcmp(&body[pos], tag, 4) == 0) return pos + 8;
    // A tag that is not found records a failure and gives 0.
    ADD_FAILURE() << "no section " << tag;
    return 0;
}

TEST_F(StateFileTest, EveryBadFileIsRefusedAndTheMachineStaysAsItWas) {
    const std::vector<Byte> good = Saved();
    // Patches go into this uncompressed body, and FileOf wraps it again so sizes and checksum
    // agree, leaving the patched field as the only fault.
    const std::vector<Byte> body = BodyOf(good);
    // A body changed and wrapped into a file that is whole otherwise.
    const auto withBody = [&](auto change) {
        std::vector<Byte> b = body;
        change(b);
        return FileOf(good, b);
    };
    const auto patch = [&](const char* tag, std::size_t at, std::initializer_list<Byte> bytes) {
        return withBody([=](std::vector<Byte>& b) {
            std::copy(bytes.begin(), bytes.end(), b.begin() + FieldsOf(b, tag) + at);
        });
    };
    struct Case {
        const char* name;
        std::vector<Byte> file;
        const char* says;
    };
    std::vector<Byte> header(good.begin(), good.begin() + 24);
    std::vector<Byte> otherVersion = good;
    // Byte 8 holds the version, and this reader does not take 2.
    otherVersion[8] = 2;
    std::vector<Byte> damaged = good;
    // One bit flipped mid-file breaks the checksum while the sizes still agree.
    damaged[good.size() / 2] ^= 0x10;
    std::vector<Byte> longer = good;
    longer.push_back(0);
    std::vector<Byte> notOurs = good;
    notOurs[0] = 'X';
    const std::size_t ramSizeAt = 0; // the RAM section starts with its size
    // The patches are little-endian. {0x00, 0x30} is 0x3000 = 12288, below 0x4000, and {0x10,
    // 0x80} is 0x8010 = 32784, above 0x8000. {0xE9, 0x03} is 1001, past SecTimer's 1000 ms
    // interval, and the run-control patch is 0xFFFFFFFE. The missing-section and cut-short cases
    // both name TIME, the section at the body's end.
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"magic only", std::vector<Byte>(good.begin(), good.begin() + 8), "cut short"},
        {"header only", header, "cut short"},
        {"one byte short", std::vector<Byte>(good.begin(), good.end() - 1), "cut short"},
        {"another file", notOurs, "not a Ravo state"},
        {"another version", otherVersion, "version 2; this Ravo reads version 1"},
        {"damaged", damaged, "checksum"},
        {"bytes past the end", longer, "past its end"},
        {"RAM size too small", patch("RAM ", ramSizeAt, {0x00, 0x30}), "RAM size 12288"},
        {"RAM size too large", patch("RAM ", ramSizeAt, {0x10, 0x80}), "RAM size 32784"},
        {"unknown hook", patch("CPU ", 34, {9}), "unknown device hook"},
        {"flag not 0 or 1", patch("CPU ", 29, {2}), "bad flag"},
        {"serial pending out of range", patch("SERI", 10, {7, 0}), "pending register"},
        {"held key out of range", patch("KEYS", 0, {64}), "held key"},
        {"cartridge mask", patch("CART", 13, {0x34, 0x12, 0, 0}), "address mask"},
        {"timer phase past its interval", patch("TIME", 12, {0xE9, 0x03, 0, 0}),
         "phase of SecTimer"},
        {"run controls", patch("RUN ", 4, {0xFE, 0xFF, 0xFF, 0xFF}), "run controls"},
        {"missing section",
         withBody([](std::vector<Byte>& b) { b.resize(FieldsOf(b, "TIME") - 8); }),
         "section TIME is missing"},
        {"unknown section",
         withBody([](std::vector<Byte>& b) { b[FieldsOf(b, "KEYS") - 8] = 'X'; }),
         "unknown section XEYS"},
        {"section twice", withBody([](std::vector<Byte>& b) {
             // Appends the 10 bytes starting at KEYS's tag to the body's end, so a second KEYS tag
             // follows the other sections.
             const std::size_t at = FieldsOf(b, "KEYS") - 8;
             b.insert(b.end(), b.begin() + at, b.begin() + at + 10);
         }),
         "KEYS comes twice"},
        {"section cut short", withBody([](std::vector<Byte>& b) { b.resize(b.size() - 1); }),
         "TIME is cut short"},
    };

    const SessionState before = Now();
    // Each refusal must leave the gathered state, the pending hook and the host messages exactly
    // as they were.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.Write("bad.state", std::vector<unsigned char>(c.file.begin(), c.file.end()));
        std::string error;
        EXPECT_FALSE(LoadStateFile(files.File("bad.state"), error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(Now() == before) << "the machine changed";
        EXPECT_EQ(PostHook, &LcdCommit);
        EXPECT_TRUE(test::HostMessages.empty());
    }
    std::string error;
    // A file that does not exist is refused the same way.
    EXPECT_FALSE(LoadStateFile(files.File("missing.state"), error));
    EXPECT_TRUE(Now() == before);
    // The good file still loads.
    files.Write("good.state", std::vector<unsigned char>(good.begin(), good.end()));
    // After all the refusals the good file still loads, so none of them left the loader unable to
    // read.
    EXPECT_TRUE(LoadStateFile(files.File("good.state"), error)) << error;
}

} // namespace
} // namespace ravo
