// The cartridges on their own: the command table, addresses by image size, empty slots, images
// that cannot be opened, file errors in the middle of a transfer, and an image cut short while
// open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/DeviceFixture.h"
#include "support/Unprivileged.h"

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

// What an image path can turn out to be on this system. A file that can be read but not written
// serves as a write-protected cartridge and is reported; what is not a regular file is never
// opened and is reported with its kind; a dangling link is a missing image; the other slot always
// works.
TEST_F(SmpTest, ImagesThatAreNotUsableFiles) {
    const std::string readOnlySysctl = "/proc/sys/kernel/osrelease"; // 0444, also for root
    if (!std::filesystem::exists(readOnlySysctl)) GTEST_SKIP() << "no " << readOnlySysctl;
    const std::string writeProtected = "warning: The file smp0.bin is write-protected: the "
                                       "cartridge can be read, and what the machine writes to it "
                                       "is lost";
    struct Case {
        const char* name;
        std::string linkTo; // "": a folder named smp0.bin; "|": a pipe
        std::string message;
        bool present;
    };
    const Case cases[] = {
        {"a folder", "",
         "warning: Cannot open the file smp0.bin: it is a folder, not a regular file", false},
        {"a pipe", "|", "warning: Cannot open the file smp0.bin: it is a pipe, not a regular file",
         false},
        {"a link to a device", "/dev/zero",
         "warning: Cannot open the file smp0.bin: it is a device, not a regular file", false},
        {"a dangling link", dir.File("gone.bin"), "", false},
        // Opens for reading, has no length: a write-protected cartridge with nothing in it.
        {"a read-only system file", readOnlySysctl, writeProtected, true},
        // Opens, but has no length: every byte lies beyond its end, and no I/O is tried.
        {"the process's memory", "/proc/self/mem", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostMessages.clear();
        std::filesystem::remove_all(dir.File("smp0.bin"));
        if (c.linkTo.empty())
            std::filesystem::create_directory(dir.File("smp0.bin"));
        else if (c.linkTo == "|")
            ASSERT_EQ(::mkfifo(dir.File("smp0.bin").c_str(), 0600), 0);
        else
            std::filesystem::create_symlink(c.linkTo, dir.File("smp0.bin"));
        dir.Write("smp1.bin", Pattern(4));
        SmpOpen(0);
        SmpOpen(1);
        if (!c.message.empty()) {
            EXPECT_EQ(HostMessages, std::vector<std::string>{c.message});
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

// Images from empty to all that 24-bit addresses reach, made sparse so that they cost nothing.
// Every address the mask allows can be read; bytes beyond the image answer 0xFF. Only images
// below 64 KiB take writes, and no image ever changes its size.
TEST_F(SmpTest, ImagesOfEverySize) {
    struct Case {
        const char* name;
        std::uint64_t size;
        std::uint32_t mask;
    };
    const Case cases[] = {
        {"empty", 0, 0xFFFF},
        {"the largest writable", 0xFFFF, 0xFFFF},
        {"16 MiB, all that 24-bit addresses reach", 0x1000000, 0xFFFFFF},
    };
    const std::string path = dir.File("smp0.bin");
    const auto put = [&](std::uint64_t offset, Byte b) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, &b, 1, static_cast<off_t>(offset)), 1);
        ::close(fd);
    };
    const auto at = [&](std::uint64_t offset) -> int {
        const int fd = ::open(path.c_str(), O_RDONLY);
        Byte b = 0;
        const bool got = fd >= 0 && ::pread(fd, &b, 1, static_cast<off_t>(offset)) == 1;
        ::close(fd);
        return got ? b : -1;
    };
    const auto sizeNow = [&] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : ~0ull;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("smp0.bin", "");
        std::filesystem::resize_file(path, c.size);
        // Marks at the first and the last reachable byte, and one just out of reach.
        const std::uint64_t last = std::min<std::uint64_t>(c.size, c.mask + std::uint64_t{1}) - 1;
        if (c.size > 0) {
            put(0, 'A');
            put(last, 'Z');
        }
        if (c.size > 0x1000000) put(0x1000000, 'X');
        SmpOpen(0);
        ASSERT_TRUE(SmpSlots[0].present);
        EXPECT_EQ(SmpSlots[0].mask, c.mask);

        SmpSetCommand(0, 0xD0);
        EXPECT_EQ(SmpExchange(0, 0), c.size > 0 ? 'A' : 0xFF);
        if (c.size > 0) {
            LoadAddress(0, {Byte(last >> 16), Byte(last >> 8), Byte(last)});
            SmpSetCommand(0, 0xD0);
            EXPECT_EQ(SmpExchange(0, 0), 'Z');
        }
        LoadAddress(0, {0xFF, 0xFF, 0xFF});
        SmpSetCommand(0, 0xD0);
        EXPECT_EQ(SmpExchange(0, 0), c.size > c.mask ? 'Z' : 0xFF) << "the last address";
        EXPECT_EQ(SmpSlots[0].address, 0u) << "wraps to the first";
        EXPECT_EQ(SmpExchange(0, 0), c.size > 0 ? 'A' : 0xFF);

        LoadAddress(0, {0x00, 0x00, 0x00});
        SmpSetCommand(0, 0xC0);
        for (Byte b = 0x50; b < 0x54; ++b) SmpExchange(0, b);
        LoadAddress(0, {Byte(last >> 16), Byte(last >> 8), Byte(last)});
        SmpSetCommand(0, 0xE0);
        SmpExchange(0, 0x66);
        SmpClose(0);

        EXPECT_EQ(sizeNow(), c.size);
        const bool writable = c.size > 0 && c.size < 0x10000;
        if (c.size > 0) {
            EXPECT_EQ(at(0), writable ? 0x50 : 'A');
            EXPECT_EQ(at(last), writable ? 0x66 : 'Z');
        }
        if (c.size > 0x1000000) {
            EXPECT_EQ(at(0x1000000), 'X');
        }
        EXPECT_TRUE(HostMessages.empty());
    }
}

// An image larger than 24-bit addresses reach could never be used whole: it is refused with a
// message before a byte of it is read, the slot stays empty, and the file is left as it is.
TEST_F(SmpTest, ImagesLargerThanAddressesReachAreRefused) {
    for (const std::uint64_t size : {std::uint64_t{0x1000001}, std::uint64_t{5} << 30}) {
        SCOPED_TRACE(size);
        HostMessages.clear();
        dir.Write("smp0.bin", "");
        std::filesystem::resize_file(dir.File("smp0.bin"), size);
        SmpOpen(0);
        EXPECT_FALSE(SmpSlots[0].present);
        EXPECT_LT(SmpSlots[0].image, 0);
        EXPECT_EQ(HostMessages, std::vector<std::string>{
                                    "warning: Cannot open the file smp0.bin: it is larger than 16 "
                                    "MiB, more than a cartridge's 24-bit addresses reach"});
        SmpSetCommand(0, 0xD0);
        EXPECT_EQ(SmpExchange(0, 0), 0xFF);
        EXPECT_EQ(std::filesystem::file_size(dir.File("smp0.bin")), size);
    }
}

// The image's file changes under the running machine. The slot keeps what it opened until the
// next reset: a removed or replaced file is still the cartridge (and the new file is untouched),
// and an image cut short answers 0xFF beyond its new end and drops writes there rather than
// growing again. The next reset takes whatever is there then.
TEST_F(SmpTest, ImagesChangedWhileOpen) {
    const Bytes image = Pattern(32);
    Bytes cut = Bytes(image.begin(), image.begin() + 8);
    cut[4] = 0x5A;
    struct Case {
        const char* name;
        void (*change)(const test::TempDir& d);
        int at4, at20;              // what the machine reads back after writing 0x5A there
        std::optional<Bytes> after; // the file afterwards; nothing: no file
        bool presentAtReset;        // the slot at the next reset
    };
    const Case cases[] = {
        {"removed", [](const test::TempDir& d) { std::filesystem::remove(d.File("smp0.bin")); },
         0x5A, 0x5A, std::nullopt, false},
        {"cut to nothing",
         [](const test::TempDir& d) { std::filesystem::resize_file(d.File("smp0.bin"), 0); }, 0xFF,
         0xFF, Bytes{}, true},
        {"cut to eight bytes",
         [](const test::TempDir& d) { std::filesystem::resize_file(d.File("smp0.bin"), 8); }, 0x5A,
         0xFF, cut, true},
        {"replaced by another file",
         [](const test::TempDir& d) {
             d.Write("other.bin", Bytes(16, 0xEE));
             std::filesystem::rename(d.File("other.bin"), d.File("smp0.bin"));
         },
         0x5A, 0x5A, Bytes(16, 0xEE), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Insert(image);
        c.change(dir);
        for (const Byte a : {4, 20}) {
            LoadAddress(0, {0x00, a});
            SmpSetCommand(0, 0xC0);
            SmpExchange(0, 0x5A);
        }
        LoadAddress(0, {0x00, 0x04});
        SmpSetCommand(0, 0xD0);
        EXPECT_EQ(SmpExchange(0, 0), c.at4);
        LoadAddress(0, {0x00, 20});
        SmpSetCommand(0, 0xD0);
        EXPECT_EQ(SmpExchange(0, 0), c.at20);

        if (c.after) {
            EXPECT_EQ(dir.Read("smp0.bin"), *c.after);
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir.File("smp0.bin")));
        }
        SmpOpen(0);
        EXPECT_EQ(SmpSlots[0].present, c.presentAtReset);
        EXPECT_TRUE(HostMessages.empty());
    }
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

// A write-protected image (here: read-only to a process that cannot override that) serves as a
// cartridge that can be read. A large one is read-only anyway and says nothing; a small one is
// reported, and what the machine writes to it is lost, the file staying as it was.
TEST_F(SmpTest, AWriteProtectedImageIsACartridgeThatCanOnlyBeRead) {
    for (const std::size_t size : {std::size_t{16}, std::size_t{SmpLargeSize}}) {
        SCOPED_TRACE(size);
        const Bytes image = Pattern(size);
        dir.Write("smp0.bin", image);
        std::filesystem::permissions(dir.File("smp0.bin"), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::group_read |
                                                               std::filesystem::perms::others_read);
        std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
        const int failed = test::RunUnprivileged([&] {
            HostMessages.clear();
            SmpOpen(0);
            if (!SmpSlots[0].present) return 1;
            if (HostMessages.size() != (size < SmpLargeSize ? 1u : 0u)) return 2;
            SmpSetCommand(0, 0xC0); // write, stepping up, from 0
            SmpExchange(0, static_cast<Byte>(~image[0]));
            LoadAddress(0, {0, 0, 0});
            SmpSetCommand(0, 0xD0);
            if (SmpExchange(0, 0) != image[0]) return 3;
            if (SmpExchange(0, 0) != image[1]) return 4;
            return 0;
        });
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(dir.Read("smp0.bin"), image);
    }
}

// While files are not saved, a writable image is a copy in memory: the machine reads back what
// it wrote, and the file keeps every byte.
TEST_F(SmpTest, WithoutSavingWritesStayInMemory) {
    const Bytes image = Pattern(16);
    SaveFiles = false;
    Insert(image);
    SmpSetCommand(0, 0xC0);
    for (Byte b : {0x11, 0x22, 0x33}) SmpExchange(0, b);
    LoadAddress(0, {0, 1});
    SmpSetCommand(0, 0xD0);
    EXPECT_EQ(SmpExchange(0, 0), 0x22);
    EXPECT_EQ(SmpExchange(0, 0), 0x33);
    EXPECT_EQ(SmpExchange(0, 0), image[3]);
    SmpClose(0);
    SaveFiles = true;
    EXPECT_EQ(dir.Read("smp0.bin"), image);
    EXPECT_TRUE(HostMessages.empty());
}

} // namespace
} // namespace ravo
