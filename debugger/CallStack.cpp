#include "debugger/CallStack.h"

#include <array>
#include <cstdio>

#include "debugger/Breakpoints.h"
#include "debugger/Pdp11dis.h"
#include "debugger/Symbols.h"
#include "processor/Exec.h"

namespace ravo {

namespace {

// A ring of the innermost frames: Depth of them, the innermost at Top - 1.
std::array<CallFrame, MaxCallFrames> Frames;
std::size_t Depth;
bool Tracked;

void Push(const CallFrame& f) {
    if (Depth == MaxCallFrames) {
        for (std::size_t i = 1; i < MaxCallFrames; ++i) Frames[i - 1] = Frames[i];
        --Depth;
    }
    Frames[Depth++] = f;
}

bool IsJsr(Word w) { return (w & 0xFE00) == 0x0800; }

std::string Hex4(Word w) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(w));
    return text;
}

// The name at or nearest below a, with the offset from it, while names are shown.
std::string NamedEntry(Word a) {
    if (!NamesShown()) return Hex4(a);
    const Symbol* best = nullptr;
    for (const Symbol& s : Names.All())
        if (s.kind != SymbolKind::Value && s.address <= a && (!best || s.address > best->address))
            best = &s;
    if (!best) return Hex4(a);
    if (best->address == a) return best->name;
    char offset[8];
    std::snprintf(offset, sizeof offset, "+%X", static_cast<unsigned>(a - best->address));
    return best->name + offset;
}

} // namespace

void TrackCalls(bool on) {
    if (Tracked == on) return;
    Depth = 0;
    Tracked = on;
    StopsChanged();
}

bool CallsTracked() { return Tracked; }

void ForgetCallFrames() { Depth = 0; }

std::vector<CallFrame> CallFrames() {
    std::vector<CallFrame> frames;
    for (std::size_t i = Depth; i-- > 0;) frames.push_back(Frames[i]);
    return frames;
}

std::string CallFrameText(const CallFrame& f) {
    return NamedEntry(f.entry) + "  from " + Hex4(f.from) + "  sp " + Hex4(f.sp);
}

std::vector<std::string> CallStackLines() {
    std::vector<std::string> lines;
    const auto frames = CallFrames();
    for (std::size_t i = 0; i < frames.size(); ++i)
        lines.push_back("frame " + std::to_string(i) + ": " + CallFrameText(frames[i]));
    return lines;
}

void SeeCallStep(Word pc, bool told, StepEvent event, Word vector) {
    if (told && event == StepEvent::Waited) return;
    const Word sp = static_cast<Word>(Regs[SP]);
    const Word now = static_cast<Word>(Regs[PC]);
    if (told && event == StepEvent::Interrupt) {
        Push({now, pc, sp, vector});
        return;
    }
    // A return gives back the stack of the frame it closes, and so does SP moved up by hand:
    // a frame whose return lies below SP now is gone.
    while (Depth > 0 && Frames[Depth - 1].sp < sp) --Depth;
    const bool trapped = told && event == StepEvent::Trap;
    // A JSR through a register traps without calling; one that called and then took a trap (the
    // trace trap) has its return below the trap's two words.
    if (IsJsr(static_cast<Word>(Opcode)) && !(trapped && vector == VecIllegal))
        Push({trapped ? PeekWord(sp) : now, pc, static_cast<Word>(trapped ? sp + 4 : sp), 0});
    if (trapped) Push({now, pc, sp, vector});
}

} // namespace ravo
