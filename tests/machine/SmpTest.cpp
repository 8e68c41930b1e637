// The cartridges on their own: the command table, addresses by image size, empty slots, images
// that cannot be opened, file errors in the middle of a transfer, and an image cut short while
// open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/DeviceFixture.h"

namespace ravo {
namespace {

using Bytes = std::vector<unsigned char>;
using test::DeviceFixture;
using test::HostMessages;

Bytes Pattern(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>(0x40 + i * 7);
    return b;
}

class SmpTest : public DeviceFixture {
  protected:
    // Opens an image of these bytes in slot 0, as a machine reset does.
    void Insert(const Bytes& image, const char* name = "smp0.bin") {
        dir.Write(name, image);
        SmpOpen(0);
        SmpOpen(1);
    }
    static void LoadAddress(unsigned slot, std::initializer_list<Byte> bytes) {
        SmpSetCommand(slot, 0xA0);
        for (Byte b : bytes) EXPECT_EQ(SmpExchange(slot, b), 0xFF);
    }
};

struct CommandCase {
    Byte command;
    Byte answer;
    std::uint32_t address; // after one exchange from address 5 with the byte 0x5A
    bool writes;           // 0x5A lands at 5
};

const CommandCase CommandCases[] = {
    {0x00, 0x00, 5, false}, {0x05, 0x00, 5, false},      {0x0F, 0x00, 5, false},
    {0x10, 0x63, 4, false}, {0x1F, 0x63, 4, false},      {0xD0, 0x63, 6, false},
    {0xDA, 0x63, 6, false}, {0x20, 0xFF, 4, true},       {0x2C, 0xFF, 4, true},
    {0xC0, 0xFF, 6, true},  {0xC7, 0xFF, 6, true},       {0xE0, 0xFF, 4, true},
    {0xEF, 0xFF, 4, true},  {0xA0, 0xFF, 0x055A, false}, {0xA9, 0xFF, 0x055A, false},
    {0x30, 0xFF, 5, false}, {0x40, 0xFF, 5, false},      {0x80, 0xFF, 5, false},
    {0x9F, 0xFF, 5, false}, {0xB0, 0xFF, 5, false},      {0xF0, 0xFF, 5, false},
    {0xFF, 0xFF, 5, false},
};

TEST_F(SmpTest, CommandTable) {
    for (const CommandCase& c : CommandCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "command 0x" << int{c.command});
        const Bytes image = Pattern(16);
        Insert(image);
        ASSERT_TRUE(SmpSlots[0].present);
        LoadAddress(0, {0x05});
        EXPECT_EQ(SmpSetCommand(0, c.command), 0);
        EXPECT_EQ(SmpExchange(0, 0x5A), c.answer);
        EXPECT_EQ(SmpSlots[0].address, c.address);
        Bytes expected = image;
        if (c.writes) expected[5] = 0x5A;
        EXPECT_EQ(dir.Read("smp0.bin"), expected);
    }
}

// The address is not limited to the image: beyond its end reads answer 0xFF and writes are
// dropped, and the address steps and wraps at the mask all the same.
TEST_F(SmpTest, SixteenBitAddressesStepPastTheEndAndWrap) {
    const Bytes image = Pattern(0x8000);
    Insert(image);
    EXPECT_EQ(SmpSlots[0].mask, 0xFFFFu);
    LoadAddress(0, {0x7F, 0xFF});
    SmpSetCommand(0, 0xD0);
    EXPECT_EQ(SmpExchange(0, 0), image[0x7FFF]);
    EXPECT_EQ(SmpSlots[0].address, 0x8000u);
    EXPECT_EQ(SmpExchange(0, 0), 0xFF);
    EXPECT_EQ(SmpSlots[0].address, 0x8001u);

    LoadAddress(0, {0x01, 0x02, 0x03});
    EXPECT_EQ(SmpSlots[0].address, 0x0203u) << "only the last two bytes count";
    LoadAddress(0, {0xFF, 0xFF});
    SmpSetCommand(0, 0xC0);
    EXPECT_EQ(SmpExchange(0, 0x99), 0xFF);
    EXPECT_EQ(SmpSlots[0].address, 0x0000u);
    SmpSetCommand(0, 0x10);
    EXPECT_EQ(SmpExchange(0, 0), image[0]);
    EXPECT_EQ(SmpSlots[0].address, 0xFFFFu);
    EXPECT_EQ(dir.Read("smp0.bin"), image) << "the write past the end went nowhere";

    Insert(Pattern(16));
    SmpSetCommand(0, 0x10);
    EXPECT_EQ(SmpExchange(0, 0), Pattern(16)[0]);
    EXPECT_EQ(SmpSlots[0].address, 0xFFFFu);
    EXPECT_EQ(SmpExchange(0, 0), 0xFF);
    EXPECT_EQ(SmpSlots[0].address, 0xFFFEu);
}

TEST_F(SmpTest, LargeImagesTakeTwentyFourBitAddressesAndAreReadOnly) {
    const Bytes image = Pattern(0x10000);
    Insert(image);
    EXPECT_EQ(SmpSlots[0].mask, 0xFFFFFFu);
    LoadAddress(0, {0x01, 0x02, 0x03});
    EXPECT_EQ(SmpSlots[0].address, 0x010203u);
    LoadAddress(0, {0x00, 0x00, 0x10});
    for (Byte command : {0xC0, 0x20, 0xE0}) {
        SmpSetCommand(0, command);
        EXPECT_EQ(SmpExchange(0, 0x00), 0xFF);
    }
    EXPECT_EQ(SmpSlots[0].address, 0x00000Fu) << "up one, down two";
    EXPECT_EQ(dir.Read("smp0.bin"), image);

    LoadAddress(0, {0x00, 0xFF, 0xFF});
    SmpSetCommand(0, 0xD0);
    EXPECT_EQ(SmpExchange(0, 0), image[0xFFFF]);
    EXPECT_EQ(SmpSlots[0].address, 0x010000u) << "no wrap at 16 bits";
    EXPECT_EQ(SmpExchange(0, 0), 0xFF);
    LoadAddress(0, {0x00, 0x00, 0x00});
    SmpSetCommand(0, 0x10);
    SmpExchange(0, 0);
    EXPECT_EQ(SmpSlots[0].address, 0xFFFFFFu);
}

TEST_F(SmpTest, AMissingImageIsAnEmptySlotUntilTheNextReset) {
    Insert(Pattern(16));
    EXPECT_FALSE(SmpSlots[1].present);
    for (Byte command : {0x00, 0x10, 0xC0, 0xA0, 0xD0}) {
        EXPECT_EQ(SmpSetCommand(1, command), 0);
        EXPECT_EQ(SmpExchange(1, 0x12), 0xFF);
    }
    EXPECT_EQ(SmpExchange(2, 0), 0xFF) << "no third slot";
    EXPECT_FALSE(std::filesystem::exists(dir.File("smp1.bin")));

    // Placed while the machine runs: used from the next reset on, which clears its address
    // and command.
    dir.Write("smp1.bin", Pattern(8));
    SmpSetCommand(1, 0xD0);
    EXPECT_EQ(SmpExchange(1, 0), 0xFF);
    SmpOpen(1);
    SmpSetCommand(1, 0xD0);
    EXPECT_EQ(SmpExchange(1, 0), Pattern(8)[0]);
    EXPECT_EQ(SmpExchange(1, 0), Pattern(8)[1]);

    // Removed again: empty at the next reset, its address and command as they were.
    std::filesystem::remove(dir.File("smp1.bin"));
    SmpOpen(1);
    EXPECT_FALSE(SmpSlots[1].present);
    EXPECT_EQ(SmpSlots[1].address, 2u);
    EXPECT_EQ(SmpSlots[1].command, 0xD0);
    EXPECT_TRUE(HostMessages.empty());
}

// What an image path can turn out to be on this system. Only something that exists as a file
// but cannot be opened for reading and writing is reported; every odd case leaves an empty
// slot behind and the other slot works.
TEST_F(SmpTest, ImagesThatAreNotUsableFiles) {
    const std::string readOnlySysctl = "/proc/sys/kernel/osrelease"; // 0444, also for root
    if (!std::filesystem::exists(readOnlySysctl)) GTEST_SKIP() << "no " << readOnlySysctl;
    struct Case {
        const char* name;
        std::string linkTo; // empty: a folder named smp0.bin
        bool reported;
        bool present;
    };
    const Case cases[] = {
        {"a folder", "", false, false},
        {"a dangling link", dir.File("gone.bin"), false, false},
        {"a read-only system file", readOnlySysctl, true, false},
        // Opens, but has no length: every byte lies beyond its end, and no I/O is tried.
        {"the process's memory", "/proc/self/mem", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostMessages.clear();
        std::filesystem::remove_all(dir.File("smp0.bin"));
        if (c.linkTo.empty())
            std::filesystem::create_directory(dir.File("smp0.bin"));
        else
            std::filesystem::create_symlink(c.linkTo, dir.File("smp0.bin"));
        dir.Write("smp1.bin", Pattern(4));
        SmpOpen(0);
        SmpOpen(1);
        if (c.reported) {
            EXPECT_EQ(HostMessages,
                      std::vector<std::string>{"warning: Cannot open the file smp0.bin: "
                                               "Permission denied"});
        } else {
            EXPECT_TRUE(HostMessages.empty());
        }
        EXPECT_EQ(SmpSlots[0].present, c.present);
        EXPECT_EQ(SmpSlots[0].image >= 0, c.present);
        for (Byte command : {0xD0, 0xC0, 0x10, 0x20}) {
            SmpSetCommand(0, command);
            EXPECT_EQ(SmpExchange(0, 0x77), 0xFF);
        }
        SmpSetCommand(1, 0xD0);
        EXPECT_EQ(SmpExchange(1, 0), Pattern(4)[0]);
    }
}

// The image's file fails under a running transfer (here: its descriptor loses the right to
// write, then to read). The failed byte counts as one beyond the end: nothing is written, a
// read answers 0xFF, the address steps; the image stays whole and the next reset recovers.
TEST_F(SmpTest, FileErrorsDuringATransferNeitherCrashNorCorrupt) {
    const Bytes image = Pattern(32);
    Insert(image);
    const auto replaceImageDescriptor = [&](int flags) {
        const int fd = ::open(dir.File("smp0.bin").c_str(), flags);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::dup2(fd, SmpSlots[0].image), SmpSlots[0].image);
        ::close(fd);
    };

    replaceImageDescriptor(O_RDONLY);
    LoadAddress(0, {0x00, 0x08});
    SmpSetCommand(0, 0xC0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SmpExchange(0, 0xEE), 0xFF);
    EXPECT_EQ(SmpSlots[0].address, 11u);
    SmpSetCommand(0, 0x10);
    EXPECT_EQ(SmpExchange(0, 0), image[11]) << "reading still works";
    EXPECT_EQ(dir.Read("smp0.bin"), image);

    replaceImageDescriptor(O_WRONLY);
    SmpSetCommand(0, 0xD0);
    EXPECT_EQ(SmpExchange(0, 0), 0xFF);
    EXPECT_EQ(SmpSlots[0].address, 11u);
    SmpSetCommand(0, 0xC0);
    SmpExchange(0, 0x3C);
    EXPECT_EQ(dir.Read("smp0.bin")[11], 0x3C) << "writing still works";

    SmpOpen(0);
    LoadAddress(0, {0x00, 0x0B});
    SmpSetCommand(0, 0xD0);
    EXPECT_EQ(SmpExchange(0, 0), 0x3C);
    EXPECT_TRUE(HostMessages.empty());
}

// A smaller image copied over the open one (the same file, cut short and rewritten): until the
// next reset the slot keeps its size, and the bytes past the file's new end count as beyond the
// image's end. Writing there must not stretch the new image with a hole of zeros.
TEST_F(SmpTest, AnImageCutShortWhileOpenDoesNotGrowBack) {
    Insert(Pattern(16));
    dir.Write("smp0.bin", Pattern(4));

    LoadAddress(0, {0x00, 0x08});
    SmpSetCommand(0, 0xC0);
    SmpExchange(0, 0xEE);
    SmpExchange(0, 0xEE);
    EXPECT_EQ(SmpSlots[0].address, 10u);
    EXPECT_EQ(dir.Read("smp0.bin"), Pattern(4));

    SmpSetCommand(0, 0xD0);
    EXPECT_EQ(SmpExchange(0, 0), 0xFF);
    LoadAddress(0, {0x00, 0x02});
    SmpSetCommand(0, 0xC0);
    SmpExchange(0, 0x5A);
    Bytes written = Pattern(4);
    written[2] = 0x5A;
    EXPECT_EQ(dir.Read("smp0.bin"), written) << "inside the new image, writes still land";

    SmpOpen(0);
    EXPECT_EQ(SmpSlots[0].size, 4u);
}

} // namespace
} // namespace ravo
