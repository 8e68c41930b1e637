#include "machine/Smp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/Crc32.h"
#include "machine/Def.h"
#include "machine/Host.h"
#include "machine/HostFile.h"
#include "machine/Past.h"
#include "machine/StateArchive.h"

namespace ravo {

namespace {

constexpr const char* FileNames[SmpSlotCount] = {"smp0.bin", "smp1.bin"};

// One byte at an offset of the image, by positioned I/O: nothing is buffered, and a failure can
// never leave part of a write behind. Nothing is thrown either: the processor step calls this.
bool ReadImageByte(int fd, std::uint32_t offset, Byte& b) {
    for (;;) {
        const ssize_t n = ::pread(fd, &b, 1, static_cast<off_t>(offset));
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

// Only within the file as it is now: a write past its end would make an image that was cut
// short while open grow again, with a hole of zeros before the byte.
void WriteImageByte(int fd, std::uint32_t offset, Byte b) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= static_cast<off_t>(offset)) return;
    for (;;) {
        const ssize_t n = ::pwrite(fd, &b, 1, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

// The kept past hears of each byte the machine writes, with the byte it replaces.
void NoteWrite(unsigned slot, const CartridgeSlot& s, Byte value) {
    Byte old;
    if (!s.copy.empty())
        old = s.copy[s.address];
    else if (s.writeProtected || !ReadImageByte(s.image, s.address, old))
        return;
    PastNoteCartridgeWrite(slot, s.address, old, value);
}

std::uint32_t StepAddress(const CartridgeSlot& s, bool up) {
    return (up ? s.address + 1 : s.address - 1) & s.mask;
}

} // namespace

// An image that fails to open is reported, and the slot is then empty: it keeps its address and
// command as an empty slot does, and the rest of the machine reset goes on.
void SmpOpen(unsigned slot) {
    if (slot >= SmpSlotCount) return;
    CartridgeSlot& s = SmpSlots[slot];
    SmpClose(slot);
    const std::string path = WorkPath(FileNames[slot]);
    s.present = false;
    const auto refuse = [&](const std::string& why, int fd) {
        if (fd >= 0) ::close(fd);
        Host.Warning(std::string("Cannot open the file ") + FileNames[slot] + ": " + why, path);
    };

    // A write-protected file still serves as a cartridge that cannot be written. While files
    // are not saved, none is opened for writing. Nothing but a regular file is opened: a pipe
    // or a device would hold up the reset or answer without end.
    std::string error;
    FileFault fault;
    int fd = OpenRegularFile(path, SaveFiles ? O_RDWR : O_RDONLY, error, fault);
    const bool writeProtected = SaveFiles && fd < 0 && fault == FileFault::Failed &&
                                (errno == EACCES || errno == EROFS || errno == EPERM);
    if (writeProtected) fd = OpenRegularFile(path, O_RDONLY, error, fault);
    if (fd < 0) {
        if (fault != FileFault::Missing) refuse(error, -1); // a missing image is an empty slot
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        refuse(std::strerror(errno), fd);
        return;
    }
    // Addresses reach 24 bits: a larger image could never be used whole.
    if (static_cast<std::uint64_t>(st.st_size) > SmpMaxSize) {
        refuse("it is larger than 16 MiB, more than a cartridge's 24-bit addresses reach", fd);
        return;
    }
    s.present = true;
    s.image = fd;
    s.address = 0;
    s.size = static_cast<std::uint32_t>(st.st_size);
    s.mask = s.size < SmpLargeSize ? 0xFFFFu : 0xFFFFFFu;
    s.command = 0;
    s.writeProtected = writeProtected;
    if (writeProtected && s.size < SmpLargeSize)
        Host.Warning(std::string("The file ") + FileNames[slot] +
                         " is write-protected: the cartridge can be read, and what the machine "
                         "writes to it is lost",
                     path);
    if ((!SaveFiles || (HoldImageWrites && !writeProtected)) && s.size < SmpLargeSize) {
        // The bytes the file fails to give stay 0xFF, as a read beyond the image answers.
        s.copy.assign(s.size, 0xFF);
        std::uint32_t got = 0;
        while (got < s.size) {
            const ssize_t n = ::pread(fd, &s.copy[got], s.size - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::uint32_t>(n);
        }
    }
}

void SmpClose(unsigned slot) {
    if (slot >= SmpSlotCount) return;
    CartridgeSlot& s = SmpSlots[slot];
    if (s.image >= 0) ::close(s.image);
    s.image = -1;
    s.present = false;
    s.writeProtected = false;
    s.copy.clear();
}

void SmpWriteHeld() {
    for (unsigned slot = 0; slot < SmpSlotCount; ++slot) {
        CartridgeSlot& s = SmpSlots[slot];
        if (!s.present || s.copy.empty() || !SaveFiles || s.writeProtected) continue;
        // As the machine writes: in place, never past the file's end as it is now.
        struct stat st {};
        bool ok = ::fstat(s.image, &st) == 0;
        const std::size_t length =
            ok ? std::min<std::size_t>(s.copy.size(), static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)))
               : 0;
        std::size_t done = 0;
        while (ok && done < length) {
            const ssize_t n = ::pwrite(s.image, s.copy.data() + done, length - done,
                                       static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += static_cast<std::size_t>(n);
        }
        if (!ok)
            Host.Error(std::string("Cannot write the file ") + FileNames[slot] + ": " +
                           std::strerror(errno),
                       WorkPath(FileNames[slot]));
        s.copy.clear();
    }
}

void SmpPutBack(unsigned slot, std::uint32_t offset, Byte b) {
    if (slot >= SmpSlotCount || !SmpSlots[slot].present) return;
    CartridgeSlot& s = SmpSlots[slot];
    if (offset >= s.size) return;
    if (!s.copy.empty())
        s.copy[offset] = b;
    else if (!s.writeProtected)
        WriteImageByte(s.image, offset, b);
}

Byte SmpSetCommand(unsigned slot, Byte command) {
    if (slot < SmpSlotCount) SmpSlots[slot].command = command;
    return 0;
}

// A byte that the file fails to transfer (an I/O error, or an image that became shorter while
// open) counts as one beyond the image's end: a read answers 0xFF, a write is dropped, and the
// address steps all the same, so the machine's count of bytes stays right and its transfer
// goes on. Nothing is reported: this runs inside the processor step.
Byte SmpExchange(unsigned slot, Byte g) {
    if (slot >= SmpSlotCount || !SmpSlots[slot].present) return 0xFF;
    CartridgeSlot& s = SmpSlots[slot];
    switch (s.command >> 4) {
    case 0x1: // read, stepping down
    case 0xD: // read, stepping up
    {
        Byte answer = 0xFF;
        if (s.address >= s.size)
            answer = 0xFF;
        else if (!s.copy.empty())
            answer = s.copy[s.address];
        else if (!ReadImageByte(s.image, s.address, answer))
            answer = 0xFF;
        s.address = StepAddress(s, (s.command & 0x80) != 0);
        return answer;
    }
    case 0x2: // write, stepping down
    case 0xC: // write, stepping up
    case 0xE: // write, stepping down
        if (s.address < s.size && s.size < SmpLargeSize) {
            if (PastRecording || PastReplaying) [[unlikely]]
                NoteWrite(slot, s, g);
            if (!s.copy.empty())
                s.copy[s.address] = g;
            else if (!s.writeProtected)
                WriteImageByte(s.image, s.address, g);
        }
        s.address = StepAddress(s, (s.command & 0x20) == 0);
        return 0xFF;
    case 0xA: // load the address, most significant byte first
        s.address = ((s.address << 8) | g) & s.mask;
        return 0xFF;
    case 0x0:
        return 0x00;
    default:
        return 0xFF;
    }
}

namespace {

// The whole image through its open file, in blocks.
std::uint32_t FileHash(int fd, std::uint32_t size) {
    std::vector<Byte> block(1u << 16);
    std::uint32_t crc = 0;
    std::uint32_t done = 0;
    while (done < size) {
        const std::size_t want = std::min<std::size_t>(block.size(), size - done);
        const ssize_t n = ::pread(fd, block.data(), want, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // a file cut short hashes as far as it goes
        crc = Crc32(crc, block.data(), static_cast<std::size_t>(n));
        done += static_cast<std::uint32_t>(n);
    }
    return crc;
}

std::string Describe(bool present, std::uint32_t size, std::uint32_t hash) {
    if (!present) return "no image";
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", hash);
    return std::to_string(size) + " bytes, CRC-32 " + crc;
}

constexpr StateRange Masks{.low = 0xFFFF, .high = 0xFFFF, .beside = 0xFFFFFF};

} // namespace

std::uint32_t CartridgeHash(unsigned slot) {
    const CartridgeSlot& s = SmpSlots[slot];
    if (!s.present) return 0;
    if (!s.copy.empty()) return Crc32(0, s.copy.data(), s.copy.size());
    return FileHash(s.image, s.size);
}

// The image is media, not machine: of it only whether there was one, its size and the CRC-32 of
// its bytes as the machine saw them are kept, to tell a load whether it meets the same one. A
// load opens the images anew and keeps today's bytes; the kept past has the same images open and
// puts back only the address and the command.
void SmpState(StateArchive& a) {
    a.Each("per slot, 0 then 1", SmpSlotCount, [&](unsigned i) {
        CartridgeSlot& slot = SmpSlots[i];
        bool present = slot.present;
        std::uint32_t size = present ? slot.size : 0;
        std::uint32_t hash = a.Saving() && a.HashImages() ? CartridgeHash(i) : 0;
        std::uint32_t mask = slot.mask;
        present = a.Flag("SmpSlots.present", present);
        a.Note("an image was there");
        size = a.U32("SmpSlots.size", size);
        a.Note("the image's");
        hash = a.U32("SmpSlots.hash", hash);
        a.Note("CRC-32 of the image as the machine saw it");
        const std::uint32_t address = a.U32("SmpSlots.address", slot.address);
        mask = a.U32("SmpSlots.mask", mask);
        const char* name = FileNames[i];
        a.Require(mask == 0 || Masks.Holds(mask),
                  "0xFFFF below 64 KiB of image, else 0xFFFFFF; 0 for a slot never filled",
                  [&] { return std::string("the address mask of ") + name + " is unknown"; });
        a.Require(address <= (mask ? mask : 0xFFFFFFu), nullptr,
                  [&] { return std::string("the address of ") + name + " is out of range"; });
        a.Require(!present || mask == (size < SmpLargeSize ? 0xFFFFu : 0xFFFFFFu), nullptr, [&] {
            return std::string("the address mask of ") + name + " does not fit its size";
        });
        a.Require(present || (size == 0 && hash == 0), nullptr,
                  [&] { return std::string("an empty ") + name + " has a size"; });
        const Byte command = a.U8("SmpSlots.command", slot.command);
        if (a.FromFile()) {
            SmpOpen(i);
            if (slot.present) {
                // Today's image decides the mask; the address is the saved one, as far as it
                // reaches.
                slot.address = address & slot.mask;
            } else {
                slot.address = address;
                slot.mask = mask;
            }
            slot.command = command;
            const std::uint32_t sizeNow = slot.present ? slot.size : 0;
            const std::uint32_t hashNow = CartridgeHash(i);
            if (slot.present != present || sizeNow != size || hashNow != hash)
                a.Warn("The cartridge image " + std::string(name) +
                           " differs from the one the state was saved with (" +
                           Describe(present, size, hash) + " then, " +
                           Describe(slot.present, sizeNow, hashNow) +
                           (slot.present ? " now): the machine sees today's image"
                                         : " now): the slot is empty"),
                       WorkPath(name));
        }
    });
}

} // namespace ravo
