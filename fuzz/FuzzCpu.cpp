// The processor over random memory, registers, PSW, memory map and interrupt requests, for up to
// 4096 steps, with device events between steps. After every step: PC is even, the unmapped cell
// still reads 0xFFFF, and a step that only waits changes nothing. No ROM byte ever changes, and
// neither does any byte of the RAM array above the machine's RAM and its one guard byte: a store
// into most of them faults at once, the rest are compared with a copy every few steps. Whatever
// the program did to the cartridges, their image files keep their length, and the large one,
// which is read-only, its bytes. At the end the LCD picture is painted from wherever the
// program left the display start.
//
// Input (little-endian words; bytes past the end of the input read as 0):
//    0  R0..R7 (PC made even)
//   16  PSW           18  Cpc          20  Cps
//   22  MapCtl        24  RomCtl       26  RamSize (adjusted as the setting is)
//   28  steps: 1 + the word mod 4096
//   30  requests pending at the start: bits 0-3 Irq40, IrqC0, IrqC4, IrqC8; bit 4 WaitFlag;
//       bit 5 TraceInhibit; bit 6: slot 0 holds a small image, bit 7: slot 1 a large one
//   31  device events: bit k enables event k (below)
//   32  event interval: one event after every so many steps, 0 for none
//   33  the key a key event presses (a key number, mod 64)
//   34  memory pattern: every byte of RAM and ROM at address A is pattern[A mod length], zero
//       without a pattern. A program assembled for address 0 with a power-of-two length shows
//       up at every multiple of that length, ROM and reset address included.
//
// Events, taken in turn among the enabled ones: 0-3 a device sets Irq40, IrqC0, IrqC4 or IrqC8;
// 4 the clock's periodic tick; 5 the clock's second; 6 a key press; 7 the key let go.
//
// The working folder is a scratch folder, which holds nothing but the cartridge images the input
// asks for; the clock starts from a fixed time.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "FuzzSupport.h"
#include "frontend/LcdPicture.h"
#include "frontend/Session.h"
#include "machine/Def.h"
#include "machine/IoSystem.h"
#include "machine/Keyboard.h"
#include "machine/Lcd.h"
#include "machine/Rtc.h"
#include "machine/Smp.h"
#include "machine/SysCon.h"
#include "processor/cpu.h"

namespace ravo::fuzz {
namespace {

constexpr unsigned MaxSteps = 4096;
constexpr unsigned EdgeCheckSteps = 64;

// A stretch of storage the processor must never change. The whole pages inside it are made
// read-only while the processor runs, so a store there faults at the very instruction (ASan
// reports the write with its stack); the bytes at either end that share a page with other data
// are compared with a copy (every EdgeCheckSteps steps: comparing them after every step would
// cost more than the steps themselves).
class Untouchable {
  public:
    void Watch(Byte* begin, std::size_t size) {
        begin_ = begin;
        size_ = size;
        copy_.assign(begin, begin + size);
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto first = reinterpret_cast<std::uintptr_t>(begin);
        const auto end = first + size;
        const std::uintptr_t low = (first + page - 1) / page * page;
        const std::uintptr_t high = end / page * page;
        if (high > low) {
            pagesBegin_ = reinterpret_cast<Byte*>(low);
            pagesSize_ = high - low;
            if (::mprotect(pagesBegin_, pagesSize_, PROT_READ) != 0) Fail("mprotect failed");
        } else {
            pagesBegin_ = begin + size;
            pagesSize_ = 0;
        }
    }

    // Writable again, for the next input.
    void Release() {
        if (pagesSize_ != 0) ::mprotect(pagesBegin_, pagesSize_, PROT_READ | PROT_WRITE);
        pagesSize_ = 0;
        size_ = 0;
    }

    // The index of a changed byte at either end, or -1.
    long ChangedEdgeByte() const {
        const std::size_t head = static_cast<std::size_t>(pagesBegin_ - begin_);
        const std::size_t tail = head + pagesSize_;
        for (const auto& [from, to] : {std::pair{std::size_t{0}, head}, std::pair{tail, size_}}) {
            if (from >= to || std::memcmp(begin_ + from, copy_.data() + from, to - from) == 0)
                continue;
            for (std::size_t i = from; i < to; ++i)
                if (begin_[i] != copy_[i]) return static_cast<long>(i);
        }
        return -1;
    }

  private:
    Byte* begin_ = nullptr;
    std::size_t size_ = 0;
    Byte* pagesBegin_ = nullptr;
    std::size_t pagesSize_ = 0;
    std::vector<Byte> copy_;
};

Untouchable RomWatch;
Untouchable RamBeyondWatch;

// The cartridge images an input may ask for: a small writable one of 256 bytes for slot 0, a
// large read-only one (all zero, 64 KiB and a little more) for slot 1.
constexpr const char* SmallImage = "smp0.bin";
constexpr const char* LargeImage = "smp1.bin";
constexpr std::size_t SmallImageSize = 0x100;
constexpr std::size_t LargeImageSize = 0x10010;

void LayOutImages(const ScratchFolder& folder, bool small, bool large) {
    static const std::vector<Byte> smallBytes = [] {
        std::vector<Byte> b(SmallImageSize);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<Byte>(i ^ 0x5A);
        return b;
    }();
    if (small)
        folder.Write(SmallImage, smallBytes.data(), smallBytes.size());
    else
        folder.Remove(SmallImage);
    folder.Remove(LargeImage);
    if (large) {
        folder.Write(LargeImage, ""); // then stretched: a file of zeros without writing them
        if (::truncate(folder.File(LargeImage).c_str(), LargeImageSize) != 0)
            Fail("cannot lay out the large image");
    }
}

void CheckImages(const ScratchFolder& folder, bool small, bool large) {
    std::error_code ec;
    if (small && std::filesystem::file_size(folder.File(SmallImage), ec) != SmallImageSize)
        Fail("the small cartridge image changed its length");
    if (large) {
        const std::vector<Byte> bytes = folder.Read(LargeImage);
        if (bytes.size() != LargeImageSize ||
            std::any_of(bytes.begin(), bytes.end(), [](Byte b) { return b != 0; }))
            Fail("the large, read-only cartridge image changed");
    }
}

HostDateTime FixedTime() { return {2024, 3, 15, 5, 13, 45, 30}; }
// Every device back to one fixed state, so that an input always does the same.
void ResetDevices(const ScratchFolder& folder) {
    WorkDir = folder.Path().string();
    Host.LocalTime = &FixedTime;
    Host.Warning = &Quiet;
    Host.Error = &Quiet;
    RunStopped = false;
    std::fill(std::begin(LcdRegs), std::end(LcdRegs), Word{0});
    LcdCell = 0;
    std::fill(std::begin(SerialRegs), std::end(SerialRegs), Word{0});
    SerialCell = 0;
    std::fill(std::begin(SysConRegs), std::end(SysConRegs), Word{0});
    CloseFastPath();
    std::fill(std::begin(RtcRegs), std::end(RtcRegs), Byte{0});
    RtcCell = 0;
    MouseKey = KeyboardKey = 0;
    MachineReset(); // opens the images the folder holds
}

// storage[i] = pattern[(firstAddress + i) mod length], a run of the pattern at a time.
void FillWithPattern(Byte* storage, std::size_t size, std::size_t firstAddress, const Byte* pattern,
                     std::size_t length) {
    if (length == 0) {
        std::fill_n(storage, size, Byte{0});
        return;
    }
    std::size_t from = firstAddress % length;
    for (std::size_t i = 0; i < size;) {
        const std::size_t n = std::min(length - from, size - i);
        std::memcpy(storage + i, pattern + from, n);
        i += n;
        from = 0;
    }
}

void RaiseEvent(unsigned kind, int key) {
    switch (kind) {
    case 0:
        Irq40 = true;
        break;
    case 1:
        IrqC0 = true;
        break;
    case 2:
        IrqC4 = true;
        break;
    case 3:
        IrqC8 = true;
        break;
    case 4:
        RtcPeriodic();
        break;
    case 5:
        RtcSecond();
        break;
    case 6:
        MouseKey = key;
        KeyEvent();
        break;
    default:
        MouseKey = 0;
        break;
    }
}

void CheckStep(unsigned step, bool waited, const Word (&regsBefore)[8], Word pswBefore) {
    if (Regs[PC] & 1u) Fail("step %u: PC %04X is odd", step, WideWord{Regs[PC]});
    if (UnmappedCell != 0xFFFF) Fail("step %u: the unmapped cell holds %04X", step, UnmappedCell);
    if (waited && (PSW != pswBefore || !std::equal(std::begin(Regs), std::end(Regs), regsBefore)))
        Fail("step %u: a step that only waited changed the registers or PSW", step);
}

// The storage edges, checked after the steps up to `step`.
void CheckEdges(unsigned step) {
    if (const long i = RomWatch.ChangedEdgeByte(); i >= 0)
        Fail("by step %u: the ROM byte at %04lX changed", step, i + RomBase);
    if (const long i = RamBeyondWatch.ChangedEdgeByte(); i >= 0)
        Fail("by step %u: the RAM array byte %04lX beyond RamTop %04X changed", step,
             i + RamTop + 2, RamTop);
}

} // namespace
} // namespace ravo::fuzz

using namespace ravo;
using namespace ravo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFolder folder;

    InputReader in(data, size);
    Word regs[8];
    for (Word& r : regs) r = in.Word16();
    const Word psw = in.Word16(), cpc = in.Word16(), cps = in.Word16();
    const Word mapCtl = in.Word16(), romCtl = in.Word16(), ramSize = in.Word16();
    const unsigned steps = 1 + in.Word16() % MaxSteps;
    const Byte requests = in.Byte8();
    const Byte events = in.Byte8();
    const Byte interval = in.Byte8();
    const int key = in.Byte8() % KeyCount;

    const bool smallImage = requests & 64, largeImage = requests & 128;
    LayOutImages(folder, smallImage, largeImage);
    FillWithPattern(Ram, sizeof Ram, 0, in.Rest(), in.RestSize());
    FillWithPattern(Rom, sizeof Rom, RomBase, in.Rest(), in.RestSize());
    SetRamSize(AdjustRamSize(ramSize));
    ResetDevices(folder);
    std::copy(std::begin(regs), std::end(regs), std::begin(Regs));
    Regs[PC] &= 0xFFFE; // as every step leaves it, and the debugger's register panel too
    PSW = psw;
    Cpc = cpc;
    Cps = cps;
    MapCtl = mapCtl;
    RomCtl = romCtl;
    CloseFastPath();
    Irq40 = requests & 1;
    IrqC0 = requests & 2;
    IrqC4 = requests & 4;
    IrqC8 = requests & 8;
    WaitFlag = requests & 16;
    TraceInhibit = requests & 32;

    RomWatch.Watch(Rom, sizeof Rom);
    const std::size_t beyond = static_cast<std::size_t>(RamTop) + 2;
    RamBeyondWatch.Watch(Ram + beyond, sizeof Ram - std::min(beyond, sizeof Ram));

    unsigned nextEvent = 0;
    unsigned step = 1;
    for (; step <= steps; ++step) {
        const bool waits = WaitFlag && !Irq40 && !IrqC0 && !IrqC4 && !IrqC8;
        Word regsBefore[8];
        std::copy(std::begin(Regs), std::end(Regs), regsBefore);
        const Word pswBefore = PSW;
        if (CpuStep() != 1) Fail("step %u: CpuStep did not return 1", step);
        CheckStep(step, waits, regsBefore, pswBefore);
        if (step % EdgeCheckSteps == 0) CheckEdges(step);
        const bool noEvents = events == 0 || interval == 0;
        if (waits && noEvents) break; // nothing can end the wait
        if (!noEvents && step % interval == 0) {
            while (!(events & (1u << nextEvent))) nextEvent = (nextEvent + 1) % 8;
            RaiseEvent(nextEvent, key);
            nextEvent = (nextEvent + 1) % 8;
        }
    }

    CheckEdges(std::min(step, steps));
    SerialClose();
    CheckImages(folder, smallImage, largeImage);
    static LcdPixels picture;
    ForgetPaintedLcd();
    PaintLcd(picture);
    RomWatch.Release();
    RamBeyondWatch.Release();
    return 0;
}
