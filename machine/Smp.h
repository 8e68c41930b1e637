// The two memory cartridge slots. A cartridge is a byte memory with an address register and a
// command byte, reached one byte at a time through the serial interface. Slot 0 is backed by
// "smp0.bin", slot 1 by "smp1.bin" in the working folder: the file is the cartridge's memory,
// read and written in place, byte by byte, with nothing cached (unless SaveFiles is off: then a
// writable image is copied into memory when it opens, and the machine's writes stay there).
#pragma once

#include <cstdint>
#include <vector>

#include "machine/Types.h"

namespace ravo {

inline constexpr unsigned SmpSlotCount = 2;

// Images below this size take 16-bit addresses and can be written; larger ones take 24-bit
// addresses and are read-only.
inline constexpr std::uint32_t SmpLargeSize = 0x10000;
// The largest image a slot takes: all that 24-bit addresses reach (16 MiB). A larger one is
// refused with a message, and the slot stays empty.
inline constexpr std::uint32_t SmpMaxSize = 0x1000000;

struct CartridgeSlot {
    int image = -1;              // the open image file, -1 when none is open
    bool present = false;        // the image was there and opened at the last machine reset
    std::uint32_t size = 0;      // the image's length, read when it was opened
    std::uint32_t address = 0;   // the address register
    std::uint32_t mask = 0;      // 0xFFFF or 0xFFFFFF, by size
    Byte command = 0;            // its high four bits select what an exchange does
    bool writeProtected = false; // the file could only be opened for reading
    std::vector<Byte> copy;      // the image in memory while SaveFiles is off; else empty
};

inline CartridgeSlot SmpSlots[SmpSlotCount];

// While set, an image the machine may write is still opened for writing, but copied into memory
// as it opens, and the machine's writes stay in the copy until SmpWriteHeld puts them in the
// file. A run whose end may yet be taken back (ravo-run --back) holds them, so that the files
// get the images as they were at the moment it ends at, or, when it fails, stay as they were.
inline bool HoldImageWrites;

// Writes each held copy into its image file, in place, and lets the machine write to the files
// from then on. A file that cannot be written is reported through Host.Error.
void SmpWriteHeld();

// Opens the slot's image anew (closing one still open). A missing image leaves the slot empty;
// one that exists but cannot be opened is reported through Host.Warning and the slot counts as
// empty too. An image that can be read but not written (a write-protected file) is opened for
// reading: a large image is read-only anyway; a small one is reported, and the machine's writes
// to it are lost. Other slot numbers do nothing.
void SmpOpen(unsigned slot);
void SmpClose(unsigned slot);

// Puts an earlier byte back at offset of the slot's image (or its copy in memory), as a step
// back in time does; nothing else writes an image from outside the machine.
void SmpPutBack(unsigned slot, std::uint32_t offset, Byte b);

// Sets the command byte, whether or not a cartridge is there. Always answers 0.
Byte SmpSetCommand(unsigned slot, Byte command);

// Exchanges one byte with the cartridge: g is the byte sent (0 when receiving); the answer is
// the byte received, 0xFF from an empty slot.
Byte SmpExchange(unsigned slot, Byte g);

// The CRC-32 of a slot's image as the machine sees it now (its copy in memory while files are
// not saved); 0 for an empty slot.
std::uint32_t CartridgeHash(unsigned slot);

// The slots' state section (StateArchive.h).
class StateArchive;
void SmpState(StateArchive& a);

} // namespace ravo
