/*
 * Drives one emulator run without the window. Host holds replaceable procedures that by default
 * print to stderr, stop the run and offer no ROM file name. StartUp reads the settings, clamps the
 * RAM size and loads the ROM images. MachineReset and ShutDownDevices reset and close the devices
 * in a fixed order. At exit, SaveModifiedRom writes the changed ROM through Host.AskRomFileName.
 */
#include "frontend/MainCore.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "frontend/IniFile.h"
#include "machine/HostFile.h"
#include "machine/IoSystem.h"
#include "machine/Lcd.h"
#include "machine/Rtc.h"
#include "machine/SysCon.h"
#include "processor/cpu.h"

namespace ravo {

namespace {

struct RomImage {
    const char* name;
    Word address;
    std::size_t maxBytes;
    bool warnWhenMissing;
};

// The addresses are machine addresses and become Rom indexes by subtracting RomBase; maxBytes caps
// how much of each file is read.
constexpr RomImage RomImages[] = {
    {"romt.bin", 0x4000, 0x4000, false},
    {"rom.bin", 0x8000, 0x7F00, true},
};

constexpr Word SavedRomAddress = 0x8000;
constexpr std::size_t SavedRomBytes = 0x7F00;

void PrintWarning(const std::string& text) { std::fprintf(stderr, "ravo: %s\n", text.c_str()); }

void StopInsteadOfDebugger() { RunStopped = true; }

std::optional<std::string> NoRomFileName() { return std::nullopt; }

} // namespace

constinit HostSeams Host{&PrintWarning, &PrintWarning, &StopInsteadOfDebugger, &NoRomFileName};

void ResetHostSeams() {
    Host = HostSeams{&PrintWarning, &PrintWarning, &StopInsteadOfDebugger, &NoRomFileName};
}

Word AdjustRamSize(Word value) {
    unsigned size = value;
    if (size < 0x4000) size = 0x4000;
    if (size > 0x8000) size = 0x8000;
    // Rounds up to 16: 0x4001 becomes 0x4010, while 0x8000 stays 0x8000.
    return static_cast<Word>((size + 15) & ~15u);
}

void LoadSettings() {
    const std::string text = ReadIniText(WorkPath(SettingsFileName));
    CpuSpeed = IniInteger(text, "Settings", "CpuSpeed", DefaultCpuSpeed);
    // Only the low 16 bits survive; a setting of 0x18000 becomes 0x8000 and -1 becomes 0xFFFF,
    // which AdjustRamSize then lowers to 0x8000.
    RamSize = static_cast<Word>(
        static_cast<std::uint32_t>(IniInteger(text, "Settings", "RamSize", DefaultRamSize)));
    SaveRom = IniInteger(text, "Debugger", "SaveRom", 0);
}

bool LoadRoms() {
    // Areas that no image covers, or that a short file leaves, read as 0xFF.
    std::fill_n(Rom, RomLength, Byte{0xFF});
    for (const RomImage& image : RomImages) {
        const std::string path = WorkPath(image.name);
        if (!FileExists(path)) {
            if (image.warnWhenMissing)
                Host.Warning(std::string("Failed to load the file ") + image.name);
            // A missing romt.bin is skipped without a message.
            continue;
        }
        std::string error;
        if (ReadFilePrefix(path, &Rom[image.address - RomBase], image.maxBytes, error) < 0) {
            Host.Error(std::string("Cannot read the file ") + image.name + ": " + error);
            // Loading stops at the first unreadable image; images already read stay in Rom.
            return false;
        }
    }
    return true;
}

void StartUp() {
    LoadSettings();
    SetRamSize(AdjustRamSize(RamSize));
    LoadRoms();
}

void ResetRunControl() {
    RunStopped = false;
    RunDelay = 0;
    StepCount = -1;
    BreakPoint = -1;
}

void MachineReset() {
    LcdReset();
    SerialReset(); // opens the cartridge images again
    SysConReset();
    RtcReset(); // from the host's date and time
    CpuReset();
}

void OnRunTimer() {
    RunTick([] { return CpuStep(); });
}

void ShutDownDevices() {
    LcdClose();
    SysConClose();
    SerialClose(); // closes the cartridge images
    RtcSave();     // writes "rtc.bin"
}

bool WriteRomImage(const std::string& path, std::string& error) {
    // Only the region from 0x8000 is written, so changes in the romt.bin area are not saved.
    return ReplaceFile(path, &Rom[SavedRomAddress - RomBase], SavedRomBytes, error);
}

void SaveModifiedRom() {
    if (SaveRom == 0 || !RomModified) return;
    const std::optional<std::string> path = Host.AskRomFileName();
    if (!path) return;
    std::string error;
    if (!WriteRomImage(*path, error)) Host.Warning("Failed to save the file " + *path);
}

} // namespace ravo
