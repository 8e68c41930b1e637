// The whole machine as plain values: storage, processor, bus, configuration registers and every
// device, gathered from the live machine and put back into it. A state holds the machine's
// sections (MachineSections) as a state file holds them; keeping it a separate object lets a load
// check everything before it changes anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/Def.h"
#include "machine/IoSystem.h"
#include "machine/Keyboard.h"
#include "machine/Lcd.h"
#include "machine/Rtc.h"
#include "machine/Smp.h"
#include "machine/StateArchive.h"
#include "machine/SysCon.h"

namespace ravo {

// The machine's parts in the order a state file holds them, each one procedure that names its
// variables (beside the part's other procedures).
inline constexpr std::array<StateSection, 9> MachineSections = {{
    {{'C', 'P', 'U', ' '}, &CpuState},
    {{'R', 'A', 'M', ' '}, &RamState, StateKind::Memory},
    {{'R', 'O', 'M', ' '}, &RomState, StateKind::Firmware},
    {{'S', 'C', 'F', 'G'}, &SysConState},
    {{'S', 'E', 'R', 'I'}, &SerialState},
    {{'C', 'A', 'R', 'T'}, &SmpState},
    {{'R', 'T', 'C', ' '}, &RtcState},
    {{'L', 'C', 'D', ' '}, &LcdState},
    {{'K', 'E', 'Y', 'S'}, &KeysState},
}};

// The machine's sections, each a tag, a length and its fields, in the table's order.
struct MachineState {
    std::vector<Byte> body;

    bool operator==(const MachineState&) const = default;
};

// What s holds for a variable of the machine (one that a section names).
template <class T>
T MachineValue(const MachineState& s, const T& live) {
    return PickField(MachineSections, s.body, live);
}

// Fills s from the live machine. Fails (error set) only when PostHook holds a procedure that
// a state cannot name. Without hashImages the cartridges' hashes are left 0 (an image may be
// large).
bool GatherMachine(MachineState& s, std::string& error, bool hashImages = true);

// Whether s is a machine this program can be: its sections whole, RAM size in range, known hook,
// pending register indexes in range, key numbers, cartridge address masks. error says what is
// wrong.
bool CheckMachine(const MachineState& s, std::string& error);

// Puts a checked state into the machine. The cartridge images are opened anew from the working
// folder (nothing is ever written to them here) and keep today's bytes; a slot whose image is
// not the one the state was saved with is reported through Host.Warning, once the machine is
// whole. RomModified is set when the state's ROM differs from the ROM in place.
void ApplyMachine(const MachineState& s);
// The same for a checked body of sections of table (the machine's and others).
void ApplySections(StateTable table, const std::vector<Byte>& body);

// Puts back a state gathered from this machine with the same images open: as ApplyMachine, but
// the slots keep their images and only their address and command are put back.
void RestoreMachine(const MachineState& s);

// Every variable of the machine at its power-on value, as the program starts: zeroed RAM of
// 16 KiB, zeroed ROM, cleared processor and devices, nothing held. Open cartridge images and
// RomModified stay as they are.
void ResetMachine();

} // namespace ravo
