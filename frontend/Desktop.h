// What the window's desktop commands decide without a toolkit: the numbered state slots and the
// state kept at exit, where a dropped image goes, the recent folders, and cartridge images put in
// and taken out of the run folder without losing the one that was there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/Host.h"

namespace ravo {

inline constexpr int FirstStateSlot = 1;
inline constexpr int LastStateSlot = 9;

// The file of state slot n: "ravo-N.state".
std::string SlotStateFileName(int n);

// The state saved when the window closes and loaded at the next start, while the preference
// "Resume where I left off" is on.
inline constexpr const char* ExitStateFileName = "ravo-exit.state";

// Where an image dropped on the face goes.
enum class ImagePlace { Rom, Slot0, Slot1 };

// The place preselected for a dropped .bin of that name and size: a name that starts with "rom"
// is a ROM image, one with "smp1" (or "slot1") slot 1's, "smp0" (or "slot0") slot 0's; any
// other name is a ROM image when it is exactly as large as the ROM area (32512 bytes), else a
// cartridge for slot 0.
ImagePlace GuessImagePlace(const std::string& name, std::uint64_t size);

// The recent folders with folder first: an earlier entry of it taken out, at most max kept.
std::vector<std::string> RememberFolder(std::vector<std::string> list, const std::string& folder,
                                        std::size_t max = 8);

// Moves the file at path aside to a free name beside it with the time t: "smp0.bin" becomes
// "smp0-YYYYMMDD-HHMMSS.bin" (then "-1", "-2", ...). moved gets the new path, empty when nothing
// was there to move. A file open in the machine stays open under its new name. False with error
// set when the rename fails.
bool MoveAside(const std::string& path, const HostDateTime& t, std::string& moved,
               std::string& error);

// Puts a new image at target, the one there moved aside first (moved, as MoveAside): a copy of
// the file from, or, with from empty, blankBytes zero bytes (a blank cartridge).
bool PutImage(const std::string& from, std::size_t blankBytes, const std::string& target,
              const HostDateTime& t, std::string& moved, std::string& error);

// The size of a blank cartridge: what the build lays out as smp0.bin.
inline constexpr std::size_t BlankCartridgeBytes = 8192;

} // namespace ravo
