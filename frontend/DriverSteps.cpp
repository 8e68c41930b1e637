// The steps a driven run takes: CpuStep, or one that writes the trace (a line per instruction
// and interrupt entry) or keeps the record of the last instructions with their registers; the
// loops that take them without the timers; and the lines people read of them.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <iterator>

#include "debugger/Coverage.h"
#include "debugger/History.h"
#include "debugger/Pdp11dis.h"
#include "debugger/Symbols.h"
#include "frontend/Driver.h"
#include "frontend/DriverSteps.h"
#include "machine/Past.h"

namespace ravo {

namespace {

// The lines are put together by hand in a buffer, not by printf: a trace writes one for every
// step.

constexpr const char* RegisterNames[8] = {"R0", "R1", "R2", "R3", "R4", "R5", "SP", "PC"};

// Two hexadecimal digits, capitals, for each byte.
constexpr std::array<char, 512> HexPairs = [] {
    constexpr char Digits[] = "0123456789ABCDEF";
    std::array<char, 512> pairs{};
    for (unsigned b = 0; b < 256; ++b) {
        pairs[2 * b] = Digits[b >> 4];
        pairs[2 * b + 1] = Digits[b & 15u];
    }
    return pairs;
}();

// The same pairs as words of two bytes, the first digit in the low byte (as a little-endian
// host stores them), and each register's "NAME=" and the space after its digits in a word of
// eight bytes: the registers' fields are stored a word at a time.
static_assert(std::endian::native == std::endian::little);
constexpr std::array<std::uint16_t, 256> HexPairWords = [] {
    std::array<std::uint16_t, 256> words{};
    for (unsigned b = 0; b < 256; ++b)
        words[b] = static_cast<std::uint16_t>(static_cast<unsigned char>(HexPairs[2 * b]) |
                                              static_cast<unsigned char>(HexPairs[2 * b + 1]) << 8);
    return words;
}();
constexpr std::array<std::uint64_t, 8> RegisterFields = [] {
    constexpr const char* names[8] = {"R0", "R1", "R2", "R3", "R4", "R5", "SP", "PC"};
    std::array<std::uint64_t, 8> fields{};
    for (unsigned r = 0; r < 8; ++r)
        fields[r] = std::uint64_t{static_cast<unsigned char>(names[r][0])} |
                    std::uint64_t{static_cast<unsigned char>(names[r][1])} << 8 |
                    std::uint64_t{'='} << 16 | std::uint64_t{' '} << 56;
    return fields;
}();

// Four hexadecimal digits of the low 16 bits of value at out.
inline void PutHex4(char* out, unsigned value) {
    std::memcpy(out, &HexPairs[2 * ((value >> 8) & 0xFFu)], 2);
    std::memcpy(out + 2, &HexPairs[2 * (value & 0xFFu)], 2);
}

// A line of text being written; text beyond what it holds is cut.
class LineText {
  public:
    std::size_t Size() const { return size_; }
    const char* Data() const { return text_; }
    void Cut(std::size_t size) { size_ = std::min(size_, size); }

    LineText& Put(const char* text, std::size_t n) {
        n = std::min(n, sizeof text_ - size_);
        std::memcpy(text_ + size_, text, n);
        size_ += n;
        return *this;
    }
    LineText& Put(const std::string& text) { return Put(text.data(), text.size()); }
    template <std::size_t N>
    LineText& Put(const char (&text)[N]) {
        return Put(text, N - 1);
    }
    LineText& Put(char c) {
        if (size_ < Capacity) text_[size_++] = c;
        return *this;
    }

    // Four hexadecimal digits, capitals, as "%04X" writes a word.
    LineText& Hex4(unsigned value) {
        if (size_ + 4 > Capacity) return *this;
        PutHex4(text_ + size_, value);
        size_ += 4;
        return *this;
    }

    LineText& Put(std::string_view text) { return Put(text.data(), text.size()); }

    // text, then spaces up to width ("%-*s").
    LineText& Padded(std::string_view text, std::size_t width) {
        Put(text);
        if (text.size() < width) {
            // Spaces written whole into the slack past the capacity, then counted as far as
            // they go.
            static_assert(Slack >= 32);
            std::memset(text_ + size_, ' ', 32);
            size_ = std::min(size_ + std::min<std::size_t>(width - text.size(), 32), Capacity);
        }
        return *this;
    }

    // "NAME=XXXX " for a name of two characters.
    LineText& Register(const char* name, unsigned value) {
        if (size_ + 8 > Capacity) return *this;
        text_[size_] = name[0];
        text_[size_ + 1] = name[1];
        text_[size_ + 2] = '=';
        size_ += 3;
        Hex4(value & 0xFFFFu);
        text_[size_++] = ' ';
        return *this;
    }

    // The address, four hexadecimal digits, and after it a shown name with a colon: the address
    // always leads, so that a trace is searched by address with names shown or not.
    LineText& Address(Word pc) {
        Hex4(pc);
        if (const Symbol* s = ShownName(pc)) Put(' ').Put(s->name).Put(':');
        return *this;
    }

    // "  ", the mnemonic and the operands padded to 6 and 24 columns, and a space; cut to at most
    // limit characters.
    LineText& Head(const DisassemblyText& d, std::size_t limit = Capacity) {
        const std::size_t start = size_;
        Put("  ").Padded(d.MnemonicView(), 6).Padded(d.OperandsView(), 24).Put(' ');
        Cut(start + limit);
        return *this;
    }

    // The registers and PSW as they stand.
    LineText& Registers() {
        if (size_ + RegistersSize > Capacity) {
            for (unsigned r = 0; r < 8; ++r) Register(RegisterNames[r], Regs[r]);
            return Put("PSW=").Hex4(PSW);
        }
        char* out = text_ + size_;
        for (unsigned r = 0; r < 8; ++r, out += 8) {
            // "NAME=XXXX " put together in one word of eight bytes, the first in its low byte.
            const unsigned v = Regs[r] & 0xFFFFu;
            const std::uint64_t field = RegisterFields[r] |
                                        std::uint64_t{HexPairWords[v >> 8]} << 24 |
                                        std::uint64_t{HexPairWords[v & 0xFFu]} << 40;
            std::memcpy(out, &field, 8);
        }
        std::memcpy(out, "PSW=", 4);
        PutHex4(out + 4, PSW);
        size_ += RegistersSize;
        return *this;
    }

    std::string Text() const { return {text_, size_}; }

  private:
    static constexpr std::size_t Capacity = 400;
    static constexpr std::size_t Slack = 32;
    static constexpr std::size_t RegistersSize = 8 * 8 + 8; // "R0=XXXX " eight times, "PSW=XXXX"
    char text_[Capacity + Slack];
    std::size_t size_ = 0;
};

// The trace's line of an instruction: address, the head (always cut at 63 characters) and the
// registers.
LineText TraceLineText(Word pc, const std::array<Word, 3>& words) {
    DisassemblyText d;
    DisassembleWords(pc, words, d);
    LineText line;
    line.Address(pc).Head(d, 63).Registers();
    return line;
}

LineText InterruptLineText(Word pc, Word vector) {
    LineText line;
    line.Hex4(pc).Put("  interrupt through ").Hex4(vector);
    return line;
}

// What the step just taken told its observer.
struct {
    bool told;
    StepEvent event;
    Word vector;
} Seen;

void SeeStep(StepEvent event, Word vector) { Seen = {true, event, vector}; }

// One recorded instruction: where it was, its instruction word, and the registers it left. The
// words after the instruction word are read when the line is made. An interrupt entry is one
// too, as the trace shows it: the PC it came in at and its vector.
struct RecordEntry {
    Word pc;
    Word opcode;
    Word psw;
    Word interrupt;   // the vector of an interrupt entered here in place of an instruction, or 0
    WordSlot regs[8]; // R0..PC, copied whole
};

std::vector<RecordEntry> RecordKept; // a ring of a power of two entries, at least the count
std::uint64_t RecordWritten;
// The ring's storage and its size less one, kept apart from the vector so that the step reads
// two plain globals.
RecordEntry* RecordData;
std::uint64_t RecordMask;

[[gnu::always_inline]] inline void KeepRecord(Word pc, Word interrupt = 0) {
    RecordEntry& r = RecordData[RecordWritten++ & RecordMask];
    r.pc = pc;
    r.opcode = static_cast<Word>(Opcode);
    r.interrupt = interrupt;
    std::copy(std::begin(Regs), std::end(Regs), r.regs);
    r.psw = static_cast<Word>(PSW);
}

// A step that traces, waits or takes a request: the rare case, out of line. A waiting step
// leaves no entry; an interrupt entry leaves one of its own, as the step tells its observer.
[[gnu::noinline]] int RecordedSlowStep(Word pc) {
    Seen.told = false;
    if (TraceFile)
        TracedStep();
    else
        CpuStep();
    if (!Seen.told || Seen.event == StepEvent::Trap)
        KeepRecord(pc);
    else if (Seen.event == StepEvent::Interrupt)
        KeepRecord(pc, Seen.vector);
    return 1;
}

std::string RecordLine(const RecordEntry& r) {
    if (r.interrupt != 0) return InterruptLineText(r.pc, r.interrupt).Text();
    DisassemblyText d;
    DisassembleWords(r.pc,
                     {r.opcode, PeekWord(static_cast<Word>(r.pc + 2)),
                      PeekWord(static_cast<Word>(r.pc + 4))},
                     d);
    LineText line;
    line.Address(r.pc).Head(d);
    for (unsigned i = 0; i < 8; ++i) line.Register(RegisterNames[i], r.regs[i]);
    line.Put("PSW=").Hex4(r.psw);
    // The line has always been cut at 159 characters.
    line.Cut(159);
    return line.Text();
}

} // namespace

std::FILE* TraceFile;
bool RecordOn;

namespace {

void WriteTraceLine(LineText&& line) {
    line.Put('\n');
#ifdef __GLIBC__
    // A trace writes a line a step from the one thread: the stream's lock is no use.
    fwrite_unlocked(line.Data(), 1, line.Size(), TraceFile);
#else
    std::fwrite(line.Data(), 1, line.Size(), TraceFile);
#endif
}

} // namespace

int TracedStep() {
    const Word pc = Regs[PC];
    const std::array<Word, 3> words = {PeekWord(pc), PeekWord(static_cast<Word>(pc + 2)),
                                       PeekWord(static_cast<Word>(pc + 4))};
    Seen.told = false;
    CpuStep();
    if (Seen.told && Seen.event == StepEvent::Interrupt)
        WriteTraceLine(InterruptLineText(pc, Seen.vector));
    else if (!Seen.told || Seen.event != StepEvent::Waited)
        WriteTraceLine(TraceLineText(pc, words));
    return 1;
}

namespace {

// CpuStep, keeping its instruction in the record (and its trace line, with a trace); taken into
// the loop that runs it.
[[gnu::always_inline]] inline int RecordedStep() {
    const Word pc = static_cast<Word>(Regs[PC]);
    if (TraceFile || RequestOrWait()) [[unlikely]]
        return RecordedSlowStep(pc);
    CpuStep();
    KeepRecord(pc);
    return 1;
}

int PlainStep() { return CpuStep(); }
int KeptHistoryStep() { return HistoryStep(); }

// Step, noting it in the coverage and the profile first. Steps of their own, so that coverage
// and profile cost the other steps nothing while off.
template <int (*Step)()>
int CoveredStep() {
    NoteStep(static_cast<Word>(Regs[PC]), StepExecutesInstruction());
    return Step();
}

// The covered step for what else is armed.
int (*CoveredStepArmed())() {
    if (RecordOn) return &CoveredStep<&RecordedStep>;
    if (TraceFile) return &CoveredStep<&TracedStep>;
    if (HistoryOn) return &CoveredStep<&KeptHistoryStep>;
    return &CoveredStep<&PlainStep>;
}

// The step the run tick takes for what is armed.
void ChooseTickStep() {
    TickStep = CoverageOn || ProfileOn ? CoveredStepArmed()
               : RecordOn              ? &RecordedStep
               : TraceFile             ? &TracedStep
                                       : nullptr;
    SetRunObserver(TraceFile || RecordOn ? &SeeStep : nullptr);
}

} // namespace

namespace {

// Steps with the stops armed: each watched, the run ending at the first hit. One loop for each
// kind of step, so that the loop tests nothing but the stops.
template <int (*Step)()>
[[gnu::noinline]] std::uint64_t RunWatchedStepsOf(std::uint64_t count) {
    const WatchArming armed;
    if (!StopsArmed) {
        for (std::uint64_t i = 0; i < count; ++i) Step();
        return count;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        BeforeStep();
        Step();
        if (StopAfterStep()) return i + 1;
    }
    return count;
}

// Steps in a loop of its own, which keeps the counter in a register.
[[gnu::noinline]] void RunPlainSteps(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) CpuStep();
}

std::uint64_t RunStretch(std::uint64_t count) {
    if (CoverageOn || ProfileOn) {
        if (RecordOn) return RunWatchedStepsOf<&CoveredStep<&RecordedStep>>(count);
        if (TraceFile) return RunWatchedStepsOf<&CoveredStep<&TracedStep>>(count);
        if (HistoryOn) return RunWatchedStepsOf<&CoveredStep<&KeptHistoryStep>>(count);
        return RunWatchedStepsOf<&CoveredStep<&PlainStep>>(count);
    }
    if (RecordOn) return RunWatchedStepsOf<&RecordedStep>(count);
    if (StopsArmed) {
        if (TraceFile) return RunWatchedStepsOf<&TracedStep>(count);
        if (HistoryOn) return RunWatchedStepsOf<&HistoryStep>(count);
        return RunWatchedStepsOf<&PlainStep>(count);
    }
    if (HistoryOn && !TraceFile) return RunWatchedStepsOf<&HistoryStep>(count);
    if (TraceFile) {
        for (std::uint64_t i = 0; i < count; ++i) TracedStep();
    } else {
        RunPlainSteps(count);
    }
    return count;
}

} // namespace

std::uint64_t RunSteps(std::uint64_t n) {
    // While the past is kept, in stretches of the snapshot spacing, each noted as a run, so that
    // a step back replays little.
    std::uint64_t taken = 0;
    while (taken < n) {
        const std::uint64_t stretch =
            PastRecording ? std::min(n - taken, PastSnapshotSteps) : n - taken;
        if (PastRecording) PastNoteRun(nullptr);
        const std::uint64_t done = RunStretch(stretch);
        MachineSteps += done;
        taken += done;
        if (done < stretch) break; // a stop
    }
    return taken;
}

void ArmTrace(std::FILE* file) {
    TraceFile = file;
    ChooseTickStep();
}

void ArmCoverage(bool coverage, bool profile) {
    if (coverage && !CoverageOn) std::fill(std::begin(CoverageBits), std::end(CoverageBits), 0);
    if (profile && !ProfileOn) {
        std::fill(std::begin(ProfileCounts), std::end(ProfileCounts), 0);
        ProfileWaits = ProfileEntries = 0;
    }
    CoverageOn = coverage;
    ProfileOn = profile;
    ChooseTickStep();
}

void ArmRecord(std::uint64_t count) {
    RecordOn = count > 0;
    RecordKept.assign(RecordOn ? std::bit_ceil(count) : 0, RecordEntry{});
    RecordWritten = 0;
    RecordData = RecordKept.data();
    RecordMask = RecordOn ? RecordKept.size() - 1 : 0;
    ChooseTickStep();
}

void DisarmRecording() {
    TraceFile = nullptr;
    RecordOn = false;
    CoverageOn = false;
    ProfileOn = false;
    RecordKept = {};
    RecordData = nullptr;
    RecordMask = 0;
    RecordWritten = 0;
}

std::vector<std::string> RecordedLines(std::uint64_t count) {
    std::vector<std::string> lines;
    if (RecordKept.empty()) return lines;
    const std::uint64_t kept = std::min({RecordWritten, count, std::uint64_t{RecordKept.size()}});
    for (std::uint64_t i = RecordWritten - kept; i < RecordWritten; ++i)
        lines.push_back(RecordLine(RecordKept[i & RecordMask]));
    return lines;
}

std::string RegsLine() {
    LineText line;
    return line.Registers().Text();
}

std::string TraceAddress(Word pc) {
    LineText line;
    return line.Address(pc).Text();
}

std::string InstructionLine(Word pc, const std::array<Word, 3>& words) {
    LineText line;
    line.Address(pc);
    const std::size_t start = line.Size();
    const Disassembly d = DisassembleWords(pc, words);
    line.Put("  ").Padded(d.Mnemonic, 6).Padded(d.Operands, 24);
    line.Cut(start + 63);
    return line.Text();
}

std::string TraceLine(Word pc, const std::array<Word, 3>& words) {
    return TraceLineText(pc, words).Text();
}

std::string InterruptTraceLine(Word pc, Word vector) {
    return InterruptLineText(pc, vector).Text();
}

} // namespace ravo
