// The bus decode and the memory map: what a read or write at each part of the address space
// reaches under the configuration registers' settings and the RAM size.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "machine/IoSystem.h"
#include "machine/Lcd.h"
#include "machine/Rtc.h"
#include "support/MachineFixture.h"

namespace ravo {
namespace {

using test::MachineFixture;

// RAM bytes lie in 0x00..0x7E and ROM bytes in 0x80..0xFE, both varying with the high address
// bits, so a read that reaches the wrong storage, the wrong offset or nothing (0xFF) shows.
Byte Hash(unsigned a) { return static_cast<Byte>((a ^ (a >> 5) ^ (a >> 11) ^ (a >> 14)) % 0x7F); }
Byte RamPattern(unsigned a) { return Hash(a); }
Byte RomPattern(unsigned a) { return static_cast<Byte>(0x80 + Hash(a * 3 + 1)); }

class BusTest : public MachineFixture {
  protected:
    void SetUp() override {
        MachineFixture::SetUp();
        for (unsigned a = 0; a < RamCapacity; ++a) Ram[a] = RamPattern(a);
        for (unsigned i = 0; i < RomLength; ++i) Rom[i] = RomPattern(RomBase + i);
    }

    // What a read at a should yield: 'R' RAM, 'O' ROM, '-' nothing (all ones).
    static Byte Expected(char source, Word a) {
        switch (source) {
        case 'R':
            return RamPattern(a);
        case 'O':
            return RomPattern(a);
        default:
            return 0xFF;
        }
    }
};

// Word probes at the edges of every region; the byte after each is probed too.
constexpr std::array<Word, 20> ReadProbes = {
    0x0000, 0x1FFE,                 // RAM read limit for read select 3
    0x2000, 0x3FFE,                 // up to 16 KiB and read select 2
    0x4000, 0x5FFE, 0x6000, 0x7FFE, // the rest of 32 KiB; 0x6000 is RamTop + 1 for 24 KiB
    0x8000, 0xDFFE,                 // ROM from read select 1, up to the top of the lower window
    0xE000, 0xE7FE,                 // ROM only with RomCtl bit 9
    0xE804, 0xE818, 0xEBFE,         // empty I/O, configuration registers (write-only), I/O top
    0xEC00, 0xF600, 0xFDFE,         // the window that is always there
    0xFE00, 0xFFFE,                 // nothing, even where Rom holds bytes
};

struct ReadMapCase {
    Word mapCtl;
    Word romCtl;
    Word ramSize;
    const char* map; // one of R, O, - per probe; spaces only group them
};

const ReadMapCase ReadMapCases[] = {
    {0x0000, 0x0000, 0x4000, "RR RR ---- -- -- --- OOO --"},
    {0x0000, 0x0000, 0x6000, "RR RR RR-- -- -- --- OOO --"},
    {0x0000, 0x0000, 0x8000, "RR RR RRRR -- -- --- OOO --"},
    {0x0800, 0x0000, 0x4000, "RR RR ---- OO -- --- OOO --"}, // RAM above RamTop stays empty
    {0x0800, 0x0000, 0x6000, "RR RR RR-- OO -- --- OOO --"},
    {0x0800, 0x0000, 0x8000, "RR RR RRRR OO -- --- OOO --"},
    {0x1000, 0x0000, 0x4000, "RR RR OOOO OO -- --- OOO --"},
    {0x1000, 0x0000, 0x8000, "RR RR OOOO OO -- --- OOO --"},
    {0x1800, 0x0000, 0x8000, "RR -- OOOO OO -- --- OOO --"},
    {0x2000, 0x0000, 0x8000, "-- -- OOOO OO -- --- OOO --"},
    {0x3800, 0x0000, 0x4000, "-- -- OOOO OO -- --- OOO --"},
    {0xC7FF, 0x0000, 0x4000, "RR RR ---- -- -- --- OOO --"}, // write select and other bits
    {0x0000, 0x0200, 0x4000, "RR RR ---- -- OO --- OOO --"},
    {0x0000, 0xDDFF, 0x4000, "RR RR ---- -- -- --- OOO --"}, // bits other than 9 and 13
    {0x0000, 0xF3FF, 0x4000, "RR RR ---- -- -- --- --- --"}, // bit 13 wins over bit 9
    {0x1000, 0x2000, 0x8000, "RR RR ---- -- -- --- --- --"},
    {0x2000, 0x2200, 0x8000, "-- -- ---- -- -- --- --- --"},
};

TEST_F(BusTest, ReadMapFollowsReadSelectRomControlAndRamSize) {
    for (const ReadMapCase& c : ReadMapCases) {
        MapCtl = c.mapCtl;
        RomCtl = c.romCtl;
        CloseFastPath();
        SetRamSize(c.ramSize);
        std::string map;
        for (const char* p = c.map; *p; ++p)
            if (*p != ' ') map += *p;
        ASSERT_EQ(map.size(), ReadProbes.size());
        for (std::size_t i = 0; i < ReadProbes.size(); ++i) {
            const Word a = ReadProbes[i];
            SCOPED_TRACE(testing::Message()
                         << std::hex << "MapCtl 0x" << c.mapCtl << " RomCtl 0x" << c.romCtl
                         << " RamSize 0x" << c.ramSize << " at 0x" << a);
            const Word want = static_cast<Word>(Expected(map[i], a) | Expected(map[i], a + 1) << 8);
            EXPECT_EQ(BusReadWord(a), want);
            EXPECT_EQ(BusReadByte(static_cast<Word>(a + 1)), Expected(map[i], a + 1));
        }
    }
}

// Write probes: each gets a word through WriteCell; it must land in Ram at that address and
// nowhere else, or change no storage at all.
constexpr std::array<Word, 12> WriteProbes = {
    0x0000, 0x1FFE, 0x2000, 0x3FFE, 0x4000, 0x5FFE, 0x6000, 0x7FFE, 0x8000, 0xF600, 0xE804, 0xFFFE,
};

struct WriteMapCase {
    Word mapCtl;
    Word ramSize;
    const char* map; // W lands in RAM, - is dropped
};

const WriteMapCase WriteMapCases[] = {
    {0x0000, 0x4000, "WW WW ---- ----"}, // above RamTop is dropped, not stored past it
    {0x0000, 0x6000, "WW WW WW-- ----"},
    {0x0000, 0x8000, "WW WW WWWW ----"},
    {0x0200, 0x8000, "WW WW WWWW ----"},
    {0x0400, 0x8000, "WW WW ---- ----"},
    {0x0600, 0x6000, "WW -- ---- ----"},
    {0x2000, 0x4000, "WW WW ---- ----"}, // RAM that cannot be read can still be written
    {0x2600, 0x8000, "WW -- ---- ----"},
    {0x1000, 0x4000, "WW WW ---- ----"}, // ROM readable at 0x4000.. takes no writes
};

TEST_F(BusTest, WritesReachRamUpToTheWriteLimitAndRamTopOnly) {
    for (const WriteMapCase& c : WriteMapCases) {
        std::string map;
        for (const char* p = c.map; *p; ++p)
            if (*p != ' ') map += *p;
        ASSERT_EQ(map.size(), WriteProbes.size());
        for (std::size_t i = 0; i < WriteProbes.size(); ++i) {
            const Word a = WriteProbes[i];
            SCOPED_TRACE(testing::Message() << std::hex << "MapCtl 0x" << c.mapCtl << " RamSize 0x"
                                            << c.ramSize << " at 0x" << a);
            SetUp();
            MapCtl = c.mapCtl;
            CloseFastPath();
            SetRamSize(c.ramSize);
            const std::vector<Byte> ram(std::begin(Ram), std::end(Ram));
            const std::vector<Byte> rom(std::begin(Rom), std::end(Rom));
            BusWriteWord(a, 0xA55A);
            std::vector<Byte> wantRam = ram;
            if (map[i] == 'W') {
                wantRam[a] = 0x5A;
                wantRam[a + 1] = 0xA5;
            }
            EXPECT_TRUE(std::equal(wantRam.begin(), wantRam.end(), std::begin(Ram)));
            EXPECT_TRUE(std::equal(rom.begin(), rom.end(), std::begin(Rom)));
        }
    }
}

TEST_F(BusTest, RomWriteIsDroppedAndRomStillReads) {
    const Word before = RomWord(0xF600);
    BusWriteWord(0xF600, static_cast<Word>(~before));
    BusWriteByte(0xF601, static_cast<Byte>(~before >> 8));
    EXPECT_EQ(RomWord(0xF600), before);
    EXPECT_EQ(BusReadWord(0xF600), before);
}

// Nothing stored anywhere, through a read reference (the debugger's store) or a write reference,
// makes an empty address read anything but all ones.
TEST_F(BusTest, EmptyAddressesReadAllOnesWhateverWasStored) {
    BusAddr = 0x8000;
    PutWord(ReadCell(), 0x1234);
    BusAddr = 0xE804;
    *ReadCell() = 0x00;
    BusWriteWord(0xFE00, 0x0000); // into the sink
    for (Word a : {Word{0x8000}, Word{0xE804}, Word{0xFE00}, Word{0x5000}, Word{0xFFFF}}) {
        SCOPED_TRACE(testing::Message() << std::hex << "at 0x" << a);
        EXPECT_EQ(BusReadWord(a), 0xFFFF);
        EXPECT_EQ(BusReadByte(a), 0xFF);
    }
}

// A byte access at an odd address with nothing behind it reaches the low byte of the empty cell.
TEST_F(BusTest, ByteReadsAtOddEmptyAddressesYieldAllOnes) {
    for (Word a : {Word{0xE805}, Word{0xE819}, Word{0xE81B}, Word{0xE81F}, Word{0xEA81},
                   Word{0xEBFF}, Word{0x8001}, Word{0xFFFF}}) {
        SCOPED_TRACE(testing::Message() << std::hex << "at 0x" << a);
        EXPECT_EQ(BusReadByte(a), 0xFF);
        EXPECT_EQ(BusReadWord(a), 0xFFFF);
    }
}

// A word at an odd address is the byte there and the byte after it, in RAM and ROM alike.
TEST_F(BusTest, OddWordsTakeTheFollowingByteAsHighByte) {
    Ram[0x0FFF] = 0x34;
    Ram[0x1000] = 0x12;
    EXPECT_EQ(BusReadWord(0x0FFF), 0x1234);
    BusWriteWord(0x0FFF, 0xBEEF);
    EXPECT_EQ(Ram[0x0FFF], 0xEF);
    EXPECT_EQ(Ram[0x1000], 0xBE);
    EXPECT_EQ(BusReadWord(0xF601),
              static_cast<Word>(Rom[0xF601 - RomBase] | Rom[0xF602 - RomBase] << 8));
}

// With less than 32 KiB the high byte of a word at RamTop is the Ram byte past it, which no
// address reaches; with 32 KiB it is the guard byte. Either way the word reads back as written
// and nothing that an address reaches changes.
TEST_F(BusTest, OddWordAtRamTopKeepsItsHighByteOutOfReach) {
    for (Word size : {Word{0x4000}, Word{0x8000}}) {
        SCOPED_TRACE(testing::Message() << std::hex << "RamSize 0x" << size);
        SetUp();
        SetRamSize(size);
        const Word top = RamTop;
        const std::vector<Byte> rom(std::begin(Rom), std::end(Rom));
        const Word romAbove = RomWord(static_cast<Word>(top + 1));

        BusWriteWord(top, 0xBBAA);
        EXPECT_EQ(Ram[top], 0xAA);
        EXPECT_EQ(BusReadWord(top), 0xBBAA);
        EXPECT_EQ(BusReadByte(top), 0xAA);

        // The address after RamTop: empty with read select 0, ROM with the widest ROM setting.
        EXPECT_EQ(BusReadWord(static_cast<Word>(top + 1)), 0xFFFF);
        MapCtl = 0x2000;
        CloseFastPath();
        EXPECT_EQ(BusReadWord(static_cast<Word>(top + 1)), romAbove);
        MapCtl = 0;
        CloseFastPath();
        BusWriteByte(static_cast<Word>(top + 1), 0x77); // dropped
        EXPECT_EQ(BusReadWord(top), 0xBBAA);
        EXPECT_TRUE(std::equal(rom.begin(), rom.end(), std::begin(Rom)));
    }
}

// ReadCell and WriteCell find RAM and the usual ROM by range tests before the full decode; for
// every address, every read and write select (with MapCtl's other bits off and on), RomCtl's
// two bits and the others, and three RAM sizes, they must reach the very cell DecodeRead and
// DecodeWrite reach. Device reads run twice here; they only change device state.
TEST_F(BusTest, FastPathsReachTheCellsOfTheFullDecode) {
    const Word romCtls[] = {0x0000, 0x0200, 0x2000, 0x2200, 0xDDFF, 0xFFFF};
    const Word ramSizes[] = {0x4000, 0x6010, 0x8000};
    int mismatches = 0;
    for (Word ramSize : ramSizes) {
        SetRamSize(ramSize);
        for (unsigned select = 0; select < 64; ++select) {
            // Bits 9-13: write and read select; bit 5 of select sets all the other bits.
            const Word mapCtl =
                static_cast<Word>((select & 31u) << 9 | ((select & 32u) ? 0xC1FF : 0));
            for (Word romCtl : romCtls) {
                for (unsigned a = 0; a <= 0xFFFF && mismatches < 10; ++a) {
                    MapCtl = mapCtl;
                    RomCtl = romCtl;
                    CloseFastPath();
                    BusAddr = static_cast<Word>(a);
                    const Byte* fastRead = ReadCell();
                    const Byte* fullRead = DecodeRead(static_cast<Word>(a));
                    BusAddr = static_cast<Word>(a);
                    const Byte* fastWrite = WriteCell();
                    const Byte* fullWrite = DecodeWrite(static_cast<Word>(a));
                    if (fastRead != fullRead || fastWrite != fullWrite) {
                        ++mismatches;
                        ADD_FAILURE() << std::hex << "at 0x" << a << " MapCtl 0x" << mapCtl
                                      << " RomCtl 0x" << romCtl << " RamSize 0x" << ramSize
                                      << (fastRead != fullRead ? ": read" : "")
                                      << (fastWrite != fullWrite ? ": write" : "");
                    }
                }
            }
        }
    }
    // Device writes left their commits waiting.
    PostHook = nullptr;
    LcdPending = LcdNoPending;
    SerialPending = SerialNoPending;
    RtcPending = RtcNoPending;
}

} // namespace
} // namespace ravo
