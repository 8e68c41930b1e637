// The whole machine as plain values: storage, processor, bus, configuration registers and every
// device, gathered from the live machine and put back into it. A saved state is made of this
// (plus the session's timers and run controls); keeping it a separate object lets a load check
// everything before it changes anything.
#pragma once

#include <cstdint>
#include <string>

#include "machine/Def.h"
#include "machine/IoSystem.h"
#include "machine/Lcd.h"
#include "machine/Rtc.h"
#include "machine/Smp.h"

namespace ravo {

// The procedures that may wait in PostHook between two steps, by a number that a file can hold.
enum class HookId : Byte { None, LcdCommit, SerialCommit, RtcClearC, RtcSetD };
inline constexpr Byte HookIdCount = 5;

// A slot as the machine left it. The image itself is media, not machine: only its size and a
// CRC-32 of its bytes (as the machine saw them) are kept, to tell whether a load meets the same
// one.
struct CartridgeState {
    bool present = false;
    std::uint32_t size = 0;
    std::uint32_t hash = 0;
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
    Byte command = 0;

    bool operator==(const CartridgeState&) const = default;
};

// The machine without its storage (RAM and ROM): a few hundred bytes.
struct MachineCore {
    Word ramSize = 0x4000;

    Word regs[8] = {};
    Word psw = 0, opcode = 0, cpc = 0, cps = 0;
    Word busAddr = 0, sizeMask = 0xFFFE;
    bool traceInhibit = false, waitFlag = false;
    bool irq40 = false, irqC0 = false, irqC4 = false, irqC8 = false;
    HookId hook = HookId::None;

    Word sysCon[4] = {};

    Word serialRegs[4] = {};
    Word serialCell = 0, serialPending = SerialNoPending, serialBuffer = 0xFFFF;
    Word serialStatus = 0xFFFF;
    bool serialActive = false;

    CartridgeState carts[SmpSlotCount];

    Byte rtcRegs[RtcRegisterCount] = {};
    Word rtcCell = 0, rtcPending = RtcNoPending;

    Word lcdRegs[2] = {};
    Word lcdCell = 0, lcdPending = LcdNoPending;

    int mouseKey = 0, keyboardKey = 0;

    bool operator==(const MachineCore&) const = default;
};

struct MachineState : MachineCore {
    // Ram[0..ramSize] counts: the byte just above RamTop is where the high byte of a word at an
    // odd RamTop goes. The rest is left zero.
    Byte ram[RamCapacity + 1] = {};
    Byte rom[RomLength] = {};

    bool operator==(const MachineState&) const = default;
};

// The CRC-32 of a slot's image as the machine sees it now (its copy in memory while files are
// not saved); 0 for an empty slot.
std::uint32_t CartridgeHash(unsigned slot);

// Fills s from the live machine. Fails (error set) only when PostHook holds a procedure that
// has no HookId. Without hashImages the cartridges' hashes are left 0 (an image may be large).
bool GatherMachine(MachineState& s, std::string& error, bool hashImages = true);
// The same without RAM and ROM.
bool GatherCore(MachineCore& s, std::string& error, bool hashImages);

// Whether s is a machine this program can be: RAM size in range, known hook, pending register
// indexes in range, key numbers, cartridge address masks. error says what is wrong.
bool CheckMachine(const MachineState& s, std::string& error);

// Puts a checked state into the machine. The cartridge images are opened anew from the working
// folder (nothing is ever written to them here) and keep today's bytes; a slot whose image is
// not the one the state was saved with is reported through Host.Warning, once the machine is
// whole. RomModified is set when the state's ROM differs from the ROM in place.
void ApplyMachine(const MachineState& s);

// Puts back a state gathered from this machine with the same images open: as ApplyMachine, but
// the slots keep their images and only their address and command are put back.
void RestoreMachine(const MachineState& s);
// The same without RAM and ROM (RamSize is set: the caller then fills Ram up to it).
void RestoreCore(const MachineCore& s);

} // namespace ravo
