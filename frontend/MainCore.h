// The life of one emulator run without the window: settings, ROM images, the machine reset, the
// run tick with the debugger's stop, trace count and breakpoint, and the shut-down of the devices
// and the ROM save. The main window and the headless runner both drive the machine through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "machine/Def.h"

namespace ravo {

// ---------------------------------------------------------------------------------------------
// Settings ("ravo.ini"), read once at start-up

inline constexpr int DefaultCpuSpeed = 400;
inline constexpr int DefaultRamSize = 0x4000;

inline int CpuSpeed = DefaultCpuSpeed; // CpuStep calls per run tick; 0 or less runs nothing
inline int SaveRom = 0;                // non-zero: offer to save a modified ROM image at exit

// ---------------------------------------------------------------------------------------------
// Run control, shared with the debug window and read by the devices

inline bool RunStopped;     // while true, run ticks execute nothing
inline int RunDelay;        // run ticks still to be skipped
inline int StepCount = -1;  // steps left in a counted trace; -1 = none
inline int BreakPoint = -1; // address at which running stops; -1 = none
inline bool RomModified;    // the debugger has stored an assembled instruction into memory

// ---------------------------------------------------------------------------------------------
// What the machine asks of its host: the window answers with boxes and dialogs, the headless
// runner and the tests with their own procedures.

struct HostSeams {
    // The warning box with one OK button ("Failed to load the file rom.bin").
    void (*Warning)(const std::string& text);
    // The toolkit's own error box, for a file that exists but cannot be read.
    void (*Error)(const std::string& text);
    // Shows the debug window (which stops the run).
    void (*ShowDebugger)();
    // The save dialog for the modified ROM image: the chosen file, or nothing when cancelled.
    std::optional<std::string> (*AskRomFileName)();
};

// The defaults print to stderr, stop the run in place of a debug window and save nothing.
extern HostSeams Host;
void ResetHostSeams();

// ---------------------------------------------------------------------------------------------
// Start-up

// RamSize as the settings give it: the value's low 16 bits, raised to 0x4000, lowered to 0x8000,
// rounded up to a multiple of 16.
Word AdjustRamSize(Word value);

// Reads CpuSpeed, RamSize (unadjusted) and SaveRom from "ravo.ini" of the working folder.
void LoadSettings();

// Fills Rom with 0xFF and loads "romt.bin" (0x4000..0x7FFF) and "rom.bin" (0x8000..0xFEFF).
// A missing "rom.bin" is a warning; an image that exists but cannot be read is an error that
// ends the loading there. Returns false after an error.
bool LoadRoms();

// What the window does when it is created: settings, RAM size, ROM images.
void StartUp();

// The run-control variables as the first showing of the window sets them.
void ResetRunControl();

// Display controller, serial interface and cartridges, configuration registers, clock, then the
// processor. Ram is not cleared.
void MachineReset();

// ---------------------------------------------------------------------------------------------
// Running

// One run tick with step standing for CpuStep: up to CpuSpeed steps, stopping for the trace
// count and the breakpoint, which show the debug window. The headless runner passes a step that
// also writes its trace.
template <class StepProc>
void RunTick(StepProc step) {
    if (RunDelay > 0) {
        --RunDelay;
        return;
    }
    if (RunStopped) return;
    // Steps change none of the run controls, so without a trace count or a breakpoint nothing
    // can end the tick early: only the count of steps is kept.
    if (StepCount <= 0 && BreakPoint < 0) {
        for (int n = 0; n < CpuSpeed;) n += step();
        return;
    }
    for (int n = 0; n < CpuSpeed;) {
        if (RunStopped) return;
        n += step();
        if (StepCount > 0 && --StepCount == 0) {
            Host.ShowDebugger();
            return;
        }
        if (BreakPoint >= 0 && static_cast<WideWord>(BreakPoint) == Regs[PC]) {
            Host.ShowDebugger();
            return;
        }
    }
}

// The run tick of RunTimer (every 10 ms).
void OnRunTimer();

// ---------------------------------------------------------------------------------------------
// Shut-down

// Closes the devices in order: display controller, configuration registers, serial interface
// with the cartridges, clock (which writes its image).
void ShutDownDevices();

// Writes the 0x7F00 bytes of Rom for 0x8000..0xFEFF as a whole new file at path.
bool WriteRomImage(const std::string& path, std::string& error);

// Offers to save the ROM image when SaveRom is set and the debugger changed memory.
void SaveModifiedRom();

} // namespace ravo
