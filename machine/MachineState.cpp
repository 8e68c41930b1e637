#include "machine/MachineState.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <unistd.h>
#include <vector>

#include "machine/Crc32.h"
#include "machine/Host.h"
#include "machine/Keyboard.h"
#include "machine/RunControl.h"
#include "machine/SysCon.h"
#include "processor/Srcdst.h"

namespace ravo {

namespace {

constexpr const char* ImageNames[SmpSlotCount] = {"smp0.bin", "smp1.bin"};

struct HookEntry {
    HookId id;
    HookProc proc;
};
constexpr HookEntry Hooks[] = {
    {HookId::LcdCommit, &LcdCommit},
    {HookId::SerialCommit, &SerialCommit},
    {HookId::RtcClearC, &RtcClearC},
    {HookId::RtcSetD, &RtcSetD},
};

HookProc ProcOf(HookId id) {
    for (const HookEntry& h : Hooks)
        if (h.id == id) return h.proc;
    return nullptr;
}

bool IdOf(HookProc proc, HookId& id) {
    if (!proc) {
        id = HookId::None;
        return true;
    }
    for (const HookEntry& h : Hooks) {
        if (h.proc == proc) {
            id = h.id;
            return true;
        }
    }
    return false;
}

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

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

std::string Describe(const CartridgeState& c) {
    if (!c.present) return "no image";
    return std::to_string(c.size) + " bytes, CRC-32 " + Hex(c.hash);
}

bool PendingOk(Word pending, Word last) { return pending <= last || pending == 0xFFFF; }

// RAM (with its size) and ROM.
void PutStorage(const MachineState& s) {
    if (!std::equal(s.rom, s.rom + RomLength, Rom)) RomModified = true;
    SetRamSize(s.ramSize);
    std::copy_n(s.ram, s.ramSize + 1u, Ram);
    std::copy_n(s.rom, RomLength, Rom);
}

// Everything but storage and the cartridge slots; RamSize too.
void PutCore(const MachineCore& s) {
    SetRamSize(s.ramSize);
    for (unsigned r = 0; r < 8; ++r) Regs[r] = s.regs[r];
    PSW = s.psw;
    Opcode = s.opcode;
    Cpc = s.cpc;
    Cps = s.cps;
    BusAddr = s.busAddr;
    SizeMask = s.sizeMask;
    TraceInhibit = s.traceInhibit;
    WaitFlag = s.waitFlag;
    Irq40 = s.irq40;
    IrqC0 = s.irqC0;
    IrqC4 = s.irqC4;
    IrqC8 = s.irqC8;
    PostHook = ProcOf(s.hook);

    std::copy_n(s.sysCon, 4, SysConRegs);

    std::copy_n(s.serialRegs, 4, SerialRegs);
    SerialCell = s.serialCell;
    SerialPending = s.serialPending;
    SerialBuffer = s.serialBuffer;
    SerialStatusBits = s.serialStatus;
    SerialTransferActive = s.serialActive;

    std::copy_n(s.rtcRegs, RtcRegisterCount, RtcRegs);
    RtcCell = s.rtcCell;
    RtcPending = s.rtcPending;

    std::copy_n(s.lcdRegs, 2, LcdRegs);
    LcdCell = s.lcdCell;
    LcdPending = s.lcdPending;

    MouseKey = s.mouseKey;
    KeyboardKey = s.keyboardKey;
}

} // namespace

std::uint32_t CartridgeHash(unsigned slot) {
    const CartridgeSlot& s = SmpSlots[slot];
    if (!s.present) return 0;
    if (!s.copy.empty()) return Crc32(0, s.copy.data(), s.copy.size());
    return FileHash(s.image, s.size);
}

bool GatherMachine(MachineState& s, std::string& error, bool hashImages) {
    if (!GatherCore(s, error, hashImages)) return false;
    std::copy_n(Ram, RamSize + 1u, s.ram);
    std::fill(s.ram + RamSize + 1u, std::end(s.ram), Byte{0});
    std::copy_n(Rom, RomLength, s.rom);
    return true;
}

bool GatherCore(MachineCore& s, std::string& error, bool hashImages) {
    HookId hook;
    if (!IdOf(PostHook, hook)) {
        error = "a device hook waits that a state cannot hold";
        return false;
    }
    s.hook = hook;
    s.ramSize = RamSize;

    for (unsigned r = 0; r < 8; ++r) s.regs[r] = static_cast<Word>(Regs[r]);
    s.psw = static_cast<Word>(PSW);
    s.opcode = static_cast<Word>(Opcode);
    s.cpc = Cpc;
    s.cps = Cps;
    s.busAddr = static_cast<Word>(BusAddr);
    s.sizeMask = static_cast<Word>(SizeMask);
    s.traceInhibit = TraceInhibit;
    s.waitFlag = WaitFlag;
    s.irq40 = Irq40;
    s.irqC0 = IrqC0;
    s.irqC4 = IrqC4;
    s.irqC8 = IrqC8;

    std::copy_n(SysConRegs, 4, s.sysCon);

    std::copy_n(SerialRegs, 4, s.serialRegs);
    s.serialCell = SerialCell;
    s.serialPending = SerialPending;
    s.serialBuffer = SerialBuffer;
    s.serialStatus = SerialStatusBits;
    s.serialActive = SerialTransferActive;

    for (unsigned i = 0; i < SmpSlotCount; ++i) {
        const CartridgeSlot& slot = SmpSlots[i];
        CartridgeState& c = s.carts[i];
        c.present = slot.present;
        c.size = slot.present ? slot.size : 0;
        c.hash = hashImages ? CartridgeHash(i) : 0;
        c.address = slot.address;
        c.mask = slot.mask;
        c.command = slot.command;
    }

    std::copy_n(RtcRegs, RtcRegisterCount, s.rtcRegs);
    s.rtcCell = RtcCell;
    s.rtcPending = RtcPending;

    std::copy_n(LcdRegs, 2, s.lcdRegs);
    s.lcdCell = LcdCell;
    s.lcdPending = LcdPending;

    s.mouseKey = MouseKey;
    s.keyboardKey = KeyboardKey;
    return true;
}

bool CheckMachine(const MachineState& s, std::string& error) {
    const auto fail = [&](const std::string& what) {
        error = what;
        return false;
    };
    if (s.ramSize < 0x4000 || s.ramSize > 0x8000 || s.ramSize % 16 != 0)
        return fail("its RAM size " + std::to_string(s.ramSize) +
                    " is not a multiple of 16 from 16384 to 32768");
    if (static_cast<Byte>(s.hook) >= HookIdCount) return fail("it names an unknown device hook");
    if (s.sizeMask != 0xFFFE && s.sizeMask != 0xFFFF) return fail("its operand size is unknown");
    if (!PendingOk(s.serialPending, 3) || !PendingOk(s.lcdPending, 1) ||
        !PendingOk(s.rtcPending, RtcRegisterCount - 1))
        return fail("a device's pending register is out of range");
    if (s.mouseKey < 0 || s.mouseKey >= KeyCount || s.keyboardKey < 0 || s.keyboardKey >= KeyCount)
        return fail("a held key is out of range");
    for (unsigned i = 0; i < SmpSlotCount; ++i) {
        const CartridgeState& c = s.carts[i];
        if (c.mask != 0 && c.mask != 0xFFFF && c.mask != 0xFFFFFF)
            return fail(std::string("the address mask of ") + ImageNames[i] + " is unknown");
        if (c.address > (c.mask ? c.mask : 0xFFFFFFu))
            return fail(std::string("the address of ") + ImageNames[i] + " is out of range");
        if (c.present && c.mask != (c.size < SmpLargeSize ? 0xFFFFu : 0xFFFFFFu))
            return fail(std::string("the address mask of ") + ImageNames[i] +
                        " does not fit its size");
        if (!c.present && (c.size != 0 || c.hash != 0))
            return fail(std::string("an empty ") + ImageNames[i] + " has a size");
    }
    return true;
}

void ApplyMachine(const MachineState& s) {
    // What opening the images reports waits until the machine is whole: a message box runs an
    // event loop of its own, in which the timers would run a machine half loaded.
    struct Held {
        bool error;
        std::string text, path;
    };
    static std::vector<Held> held;
    held.clear();
    const HostSeams host = Host;
    Host.Warning = [](const std::string& t, const std::string& p) {
        held.push_back({false, t, p});
    };
    Host.Error = [](const std::string& t, const std::string& p) { held.push_back({true, t, p}); };

    // The ROM travels in the state: a state saved with other ROM images brings its own, which a
    // person should hear of as of a changed cartridge.
    std::vector<std::pair<std::string, std::string>> differing;
    if (!std::equal(s.rom, s.rom + RomLength, Rom))
        differing.emplace_back("rom.bin",
                               "The ROM in the state differs from the one in use (CRC-32 " +
                                   Hex(Crc32(0, s.rom, RomLength)) + " then, CRC-32 " +
                                   Hex(Crc32(0, Rom, RomLength)) +
                                   " now): the machine runs the state's ROM");
    PutStorage(s);
    PutCore(s);
    for (unsigned i = 0; i < SmpSlotCount; ++i) {
        const CartridgeState& c = s.carts[i];
        SmpOpen(i);
        CartridgeSlot& slot = SmpSlots[i];
        if (slot.present) {
            // Today's image decides the mask; the address is the saved one, as far as it reaches.
            slot.address = c.address & slot.mask;
            slot.command = c.command;
        } else {
            slot.address = c.address;
            slot.mask = c.mask;
            slot.command = c.command;
        }
        CartridgeState now;
        now.present = slot.present;
        now.size = slot.present ? slot.size : 0;
        now.hash = CartridgeHash(i);
        if (now.present != c.present || now.size != c.size || now.hash != c.hash)
            differing.emplace_back(ImageNames[i], "The cartridge image " +
                                                      std::string(ImageNames[i]) +
                                                      " differs from the one the state was saved "
                                                      "with (" +
                                                      Describe(c) + " then, " + Describe(now) +
                                                      (now.present
                                                           ? " now): the machine sees today's image"
                                                           : " now): the slot is empty"));
    }

    Host.Warning = host.Warning;
    Host.Error = host.Error;
    std::vector<Held> messages;
    messages.swap(held);
    for (const Held& m : messages) (m.error ? Host.Error : Host.Warning)(m.text, m.path);
    for (const auto& [name, text] : differing) Host.Warning(text, WorkPath(name));
}

void RestoreMachine(const MachineState& s) {
    PutStorage(s);
    RestoreCore(s);
}

void RestoreCore(const MachineCore& s) {
    PutCore(s);
    for (unsigned i = 0; i < SmpSlotCount; ++i) {
        SmpSlots[i].address = s.carts[i].address;
        SmpSlots[i].command = s.carts[i].command;
    }
}

} // namespace ravo
