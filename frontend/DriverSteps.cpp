// The steps a driven run takes: CpuStep, or one that writes the trace (a line per instruction
// and interrupt entry) or keeps the record of the last instructions with their registers; the
// loops that take them without the timers; and the lines people read of them.
#include <algorithm>
#include <bit>
#include <cstdio>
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
    if (r.interrupt != 0) return InterruptTraceLine(r.pc, r.interrupt);
    const Disassembly d = DisassembleWords(r.pc, {r.opcode, PeekWord(static_cast<Word>(r.pc + 2)),
                                                  PeekWord(static_cast<Word>(r.pc + 4))});
    static constexpr const char* Names[8] = {"R0", "R1", "R2", "R3", "R4", "R5", "SP", "PC"};
    char line[160];
    int n = std::snprintf(line, sizeof line, "%s  %-6s%-24s ", TraceAddress(r.pc).c_str(),
                          d.Mnemonic.c_str(), d.Operands.c_str());
    for (unsigned i = 0; i < 8 && n > 0; ++i)
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%s=%04X ",
                           Names[i], static_cast<unsigned>(r.regs[i] & 0xFFFFu));
    std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "PSW=%04X", r.psw);
    return line;
}

} // namespace

std::FILE* TraceFile;
bool RecordOn;

int TracedStep() {
    const Word pc = Regs[PC];
    const std::array<Word, 3> words = {PeekWord(pc), PeekWord(static_cast<Word>(pc + 2)),
                                       PeekWord(static_cast<Word>(pc + 4))};
    Seen.told = false;
    CpuStep();
    if (Seen.told && Seen.event == StepEvent::Interrupt)
        std::fprintf(TraceFile, "%s\n", InterruptTraceLine(pc, Seen.vector).c_str());
    else if (!Seen.told || Seen.event != StepEvent::Waited)
        std::fprintf(TraceFile, "%s\n", TraceLine(pc, words).c_str());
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
    StepObserver = TraceFile || RecordOn ? &SeeStep : nullptr;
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
    static constexpr const char* Names[8] = {"R0", "R1", "R2", "R3", "R4", "R5", "SP", "PC"};
    std::string line;
    char field[16];
    for (unsigned r = 0; r < 8; ++r) {
        std::snprintf(field, sizeof field, "%s=%04X ", Names[r], WideWord{Regs[r]});
        line += field;
    }
    std::snprintf(field, sizeof field, "PSW=%04X", WideWord{PSW});
    return line + field;
}

std::string TraceAddress(Word pc) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", pc);
    // The address always leads, so that a trace is searched by address with names shown or not.
    if (const Symbol* s = ShownName(pc)) return hex + (" " + s->name + ":");
    return hex;
}

std::string InstructionLine(Word pc, const std::array<Word, 3>& words) {
    const Disassembly d = DisassembleWords(pc, words);
    char head[64];
    std::snprintf(head, sizeof head, "  %-6s%-24s", d.Mnemonic.c_str(), d.Operands.c_str());
    return TraceAddress(pc) + head;
}

std::string TraceLine(Word pc, const std::array<Word, 3>& words) {
    return InstructionLine(pc, words) + " " + RegsLine();
}

std::string InterruptTraceLine(Word pc, Word vector) {
    char line[48];
    std::snprintf(line, sizeof line, "%04X  interrupt through %04X", pc, vector);
    return line;
}

} // namespace ravo
