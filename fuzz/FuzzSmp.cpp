// The memory cartridges under any sequence of commands, held against a model: for each slot a
// byte vector standing for the image file, the address register, the command and the size read
// at the last opening. Every answer must be the model's, and the image files must hold exactly
// the model's bytes whenever they are looked at and at the end.
//
// Input: byte 0 which images exist (bit 0 slot 0, bit 1 slot 1) and which are large, read-only
// ones (bit 2, bit 3); bytes 1-4 the two sizes (little-endian words: a small image has that
// many bytes, a large one 65536 more); then operations, each a byte whose bits 4-5 pick the slot
// (3 stands for slot 2, which does not exist, for the direct operations) and whose low four
// bits say what is done:
//   0  set the command to the next byte            1  exchange the next byte
//   2  the next byte mod 64 exchanges of 0         3  reopen the slot (a machine reset)
//   4  close the slot                              5  send: through the serial interface, the
//                                                     command (next byte), then n bytes
//                                                     (n = the byte after it mod 16, then the
//                                                     bytes)
//   6  receive: through the serial interface, the command (next byte), then n bytes read
//      (n = the byte after it mod 64)
//   7  compare the image files with the model      8  cut the slot's image file to the next
//                                                     byte / 256 of its length, under the
//                                                     open slot
//   other  nothing
// Image bytes start as a pattern of their offsets.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "machine/Def.h"
#include "machine/Host.h"
#include "machine/IoSystem.h"
#include "machine/RunControl.h"
#include "machine/Smp.h"
#include "machine/SysCon.h"

namespace ravo::fuzz {
namespace {

constexpr const char* ImageNames[SmpSlotCount] = {"smp0.bin", "smp1.bin"};

// The bytes an image starts with: a pattern of their offsets, made once.
constexpr std::size_t MaxImageSize = 0x20000;
const std::vector<Byte>& InitialBytes(unsigned slot) {
    static const std::array<std::vector<Byte>, SmpSlotCount> bytes = [] {
        std::array<std::vector<Byte>, SmpSlotCount> b;
        for (unsigned slot = 0; slot < SmpSlotCount; ++slot)
            for (std::size_t i = 0; i < MaxImageSize; ++i)
                b[slot].push_back(static_cast<Byte>(i * 131 + (i >> 8) + slot * 7));
        return b;
    }();
    return bytes[slot];
}

// A cartridge as its description has it.
struct Model {
    bool present = false;
    std::vector<Byte> file; // what the image file holds
    std::uint32_t size = 0; // the length at the last opening
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
    Byte command = 0;

    void Open(bool exists) {
        present = exists;
        if (!exists) return;
        size = static_cast<std::uint32_t>(file.size());
        mask = size < 0x10000 ? 0xFFFF : 0xFFFFFF;
        address = 0;
        command = 0;
    }

    // Reads step up when command bit 7 is set, writes when bit 5 is clear; both wrap with the
    // mask. Bytes beyond the size, or beyond the file should it have become shorter, read as
    // 0xFF and cannot be written.
    Byte Exchange(Byte g) {
        if (!present) return 0xFF;
        const bool inFile = address < size && address < file.size();
        switch (command >> 4) {
        case 0x1:
        case 0xD: {
            const Byte answer = inFile ? file[address] : Byte{0xFF};
            address = (command & 0x80 ? address + 1 : address - 1) & mask;
            return answer;
        }
        case 0x2:
        case 0xC:
        case 0xE:
            if (inFile && size < 0x10000) file[address] = g;
            address = (command & 0x20 ? address - 1 : address + 1) & mask;
            return 0xFF;
        case 0xA:
            address = (address << 8 | g) & mask;
            return 0xFF;
        case 0x0:
            return 0x00;
        default:
            return 0xFF;
        }
    }
};

std::array<Model, SmpSlotCount> Models;
std::array<bool, SmpSlotCount> Exists;

// Accesses to the serial interface's registers, each ending as an instruction does: with the
// device's commit.
void EndInstruction() {
    if (const HookProc hook = PostHook) {
        PostHook = nullptr;
        hook();
    }
}
Word ReadRegister(Word address) {
    BusAddr = address;
    const Word w = GetWord(ReadCell());
    EndInstruction();
    return w;
}
void WriteRegister(Word address, Word w) {
    BusAddr = address;
    PutWord(WriteCell(), w);
    EndInstruction();
}

constexpr Word DataRegister = SerialBase, ControlRegister = SerialBase + 4,
               TransferRegister = SerialBase + 6;

void ExpectAnswer(const char* what, unsigned slot, int got, int want) {
    if (got != want)
        Fail("%s, slot %u: answered %02X, expected %02X (address %06X, command %02X)", what, slot,
             got, want, Models[slot].address, Models[slot].command);
}

void ExpectSlot(unsigned slot) {
    const CartridgeSlot& s = SmpSlots[slot];
    const Model& m = Models[slot];
    if (s.present != m.present)
        Fail("slot %u present: %d, expected %d", slot, s.present, m.present);
    if (m.present && (s.address != m.address || s.command != m.command || s.size != m.size))
        Fail("slot %u: address %06X command %02X size %X, expected %06X %02X %X", slot, s.address,
             s.command, s.size, m.address, m.command, m.size);
}

// Read into one buffer kept from call to call: files are compared often, and large.
void CompareFiles(const ScratchFolder& folder) {
    static std::vector<Byte> bytes(MaxImageSize + 1);
    for (unsigned slot = 0; slot < SmpSlotCount; ++slot) {
        if (!Exists[slot]) continue;
        const std::vector<Byte>& want = Models[slot].file;
        const int fd = ::open(folder.File(ImageNames[slot]).c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd < 0 ? -1 : ::pread(fd, bytes.data(), bytes.size(), 0);
        if (fd >= 0) ::close(fd);
        if (n == static_cast<ssize_t>(want.size()) &&
            std::equal(want.begin(), want.end(), bytes.begin()))
            continue;
        std::size_t i = 0;
        while (static_cast<ssize_t>(i) < n && i < want.size() && bytes[i] == want[i]) ++i;
        Fail("image %s: %zd bytes, expected %zu; first difference at %zX", ImageNames[slot], n,
             want.size(), i);
    }
}

// Sending through the serial interface: the command through the transfer register, then each
// byte through the data register.
void Send(unsigned slot, Byte command, const std::vector<Byte>& bytes) {
    WriteRegister(ControlRegister, static_cast<Word>(DeviceSend0 + slot));
    WriteRegister(TransferRegister, command);
    Models[slot].command = command;
    for (const Byte g : bytes) {
        WriteRegister(DataRegister, g);
        Models[slot].Exchange(g);
    }
    ReadRegister(TransferRegister);
}

// Receiving: the command as for sending, then the receiving device, which fetches the first
// byte; each read of the data register returns the byte waiting and fetches the next.
void Receive(unsigned slot, Byte command, unsigned count) {
    WriteRegister(ControlRegister, static_cast<Word>(DeviceSend0 + slot));
    WriteRegister(TransferRegister, command);
    Models[slot].command = command;
    WriteRegister(ControlRegister, static_cast<Word>(DeviceReceive0 + slot));
    int waiting = Models[slot].Exchange(0);
    for (unsigned i = 0; i < count; ++i) {
        ExpectAnswer("serial receive", slot, ReadRegister(DataRegister), waiting);
        waiting = Models[slot].Exchange(0);
    }
    ExpectAnswer("end of serial receive", slot, ReadRegister(TransferRegister), waiting);
}

} // namespace
} // namespace ravo::fuzz

using namespace ravo;
using namespace ravo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder folder;
    WorkDir = folder.Path().string();
    Host.Warning = Host.Error = &Quiet;
    RunStopped = false;
    std::fill(std::begin(SysConRegs), std::end(SysConRegs), Word{0});
    CloseFastPath();
    std::fill(std::begin(SerialRegs), std::end(SerialRegs), Word{0});
    SerialCell = 0;
    PostHook = nullptr;

    InputReader in(data, size);
    const Byte setup = in.Byte8();
    for (unsigned slot = 0; slot < SmpSlotCount; ++slot) {
        const std::uint32_t length = in.Word16() + ((setup >> (2 + slot)) & 1u ? 0x10000u : 0u);
        Exists[slot] = (setup >> slot) & 1u;
        Model& m = Models[slot];
        m.present = false;
        m.size = m.address = m.mask = 0;
        m.command = 0;
        m.file.clear(); // keeps its memory for the next input
        if (Exists[slot]) {
            m.file.assign(InitialBytes(slot).begin(), InitialBytes(slot).begin() + length);
            folder.Write(ImageNames[slot], m.file.data(), m.file.size());
        } else {
            folder.Remove(ImageNames[slot]);
        }
    }
    SerialReset(); // opens both slots
    for (unsigned slot = 0; slot < SmpSlotCount; ++slot) Models[slot].Open(Exists[slot]);

    while (!in.AtEnd()) {
        const Byte op = in.Byte8();
        const unsigned pick = (op >> 4) & 3u;
        const unsigned slot = std::min(pick, 2u); // 2 names no slot
        const unsigned modelSlot = pick & 1u;     // what the serial interface reaches
        switch (op & 0x0F) {
        case 0: {
            const Byte b = in.Byte8();
            if (SmpSetCommand(slot, b) != 0) Fail("setting a command answered non-zero");
            if (slot < SmpSlotCount) Models[slot].command = b;
            break;
        }
        case 1: {
            const Byte g = in.Byte8();
            const int want = slot < SmpSlotCount ? Models[slot].Exchange(g) : 0xFF;
            ExpectAnswer("exchange", slot, SmpExchange(slot, g), want);
            break;
        }
        case 2:
            for (unsigned n = in.Byte8() % 64; n > 0; --n) {
                const int want = slot < SmpSlotCount ? Models[slot].Exchange(0) : 0xFF;
                ExpectAnswer("exchange", slot, SmpExchange(slot, 0), want);
            }
            break;
        case 3:
            SmpOpen(slot);
            if (slot < SmpSlotCount) Models[slot].Open(Exists[slot]);
            break;
        case 4:
            SmpClose(slot);
            if (slot < SmpSlotCount) Models[slot].present = false;
            break;
        case 5: {
            const Byte command = in.Byte8();
            std::vector<Byte> bytes(in.Byte8() % 16);
            for (Byte& g : bytes) g = in.Byte8();
            Send(modelSlot, command, bytes);
            break;
        }
        case 6: {
            const Byte command = in.Byte8();
            Receive(modelSlot, command, in.Byte8() % 64);
            break;
        }
        case 7:
            CompareFiles(folder);
            break;
        case 8: {
            const Byte part = in.Byte8();
            if (slot >= SmpSlotCount || !Exists[slot]) break;
            std::vector<Byte>& file = Models[slot].file;
            file.resize(file.size() * part / 256);
            if (::truncate(folder.File(ImageNames[slot]).c_str(),
                           static_cast<off_t>(file.size())) != 0)
                Fail("cannot cut the image");
            break;
        }
        default:
            break;
        }
        for (unsigned s = 0; s < SmpSlotCount; ++s) ExpectSlot(s);
    }
    CompareFiles(folder);
    SerialClose();
    return 0;
}
