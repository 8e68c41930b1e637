#include "debugger/Pdp11dis.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

#include "debugger/Numbers.h"
#include "machine/Def.h"

namespace ravo {

namespace {

constexpr int LastRow = static_cast<int>(InstrTable.size()) - 1;

// The row of every word, made at the first look: LookupOpcode searches the table row by row,
// which a trace would do for every line.
static_assert(InstrTable.size() <= 256);
int RowOf(Word w) {
    static const std::unique_ptr<const Byte[]> rows = [] {
        auto table = std::make_unique<Byte[]>(0x10000);
        for (unsigned v = 0; v < 0x10000; ++v)
            table[v] = static_cast<Byte>(LookupOpcode(static_cast<Word>(v)));
        return std::unique_ptr<const Byte[]>(std::move(table));
    }();
    return rows[w];
}

// ---------------------------------------------------------------------------------------------
// Where an instruction's words come from: the bus, or an array the caller holds. Next() is the
// address after the last word taken, from which branch and PC-relative targets count.

struct BusWords {
    Word Fetch() { return FetchWord(); }
    Word Next() const { return BusAddr; }
};

struct ArrayWords {
    const std::array<Word, 3>& words;
    Word next;
    int taken;

    Word Fetch() {
        next = static_cast<Word>(next + 2);
        return words[static_cast<std::size_t>(taken++)];
    }
    Word Next() const { return next; }
};

// Where the text goes: a string that grows, or a caller's buffer that cuts what does not fit
// and never allocates (unless a tool's DisNumberText does).
struct StringOut {
    std::string& text;

    void Put(char c) { text += c; }
    void Put(std::string_view t) { text += t; }
    void Number(Word value, char pad) {
        text += DisNumberText ? DisNumberText(value) : WordToText(value, pad);
    }
};

struct BufferOut {
    char* data;
    std::size_t capacity;
    std::size_t size = 0;

    void Put(char c) {
        if (size < capacity) data[size++] = c;
    }
    void Put(std::string_view t) {
        const std::size_t n = std::min(t.size(), capacity - size);
        // Register names and numbers are a few characters: a call of memcpy costs more.
        if (n <= 8)
            for (std::size_t i = 0; i < n; ++i) data[size + i] = t[i];
        else
            std::memcpy(data + size, t.data(), n);
        size += n;
    }
    void Number(Word value, char pad) {
        if (DisNumberText) {
            Put(DisNumberText(value));
            return;
        }
        char digits[16];
        Put(std::string_view(digits, PutWordText(digits, value, pad)));
    }
};

template <class Out>
void AppendWord(Out& out, Word value, char pad) {
    out.Number(value, pad);
}

// An operand that is an address: its name while a namer gives one.
template <class Out>
void AppendAddress(Out& out, Word value, char pad = '0') {
    if (DisNameOf)
        if (const char* name = DisNameOf(value)) {
            out.Put(std::string_view(name));
            return;
        }
    AppendWord(out, value, pad);
}

template <class Out, class Source>
void AppendOperand(Out& out, Source& src, Word specifier) {
    const unsigned r = specifier & 7u;
    const unsigned mode = (specifier >> 3) & 7u;
    const std::string_view reg = RegisterName(r);
    // Mode 1 is the deferred form of mode 0 but is written "(r)", without the "@".
    if (mode == 3 || mode == 5 || mode == 7) out.Put('@');
    switch (mode) {
    case 0:
        out.Put(reg);
        break;
    case 1:
        out.Put('(');
        out.Put(reg);
        out.Put(')');
        break;
    case 2:
    case 3:
        if (r == PC) {
            out.Put('#');
            // "@#n" is an absolute address; "#n" an immediate, which stays a number.
            if (mode == 3)
                AppendAddress(out, src.Fetch(), ' ');
            else
                AppendWord(out, src.Fetch(), ' ');
        } else {
            out.Put('(');
            out.Put(reg);
            out.Put(")+");
        }
        break;
    case 4:
    case 5:
        out.Put("-(");
        out.Put(reg);
        out.Put(')');
        break;
    default: // 6, 7
        if (r == PC) {
            const Word offset = src.Fetch();
            AppendAddress(out, static_cast<Word>(src.Next() + offset));
        } else {
            AppendWord(out, src.Fetch(), '0');
            out.Put('(');
            out.Put(reg);
            out.Put(')');
        }
        break;
    }
}

template <class Out, class Source>
void PutOperands(Out& out, Source& src, int row, Word w) {
    assert(row >= 0 && row <= LastRow);
    const Word src6 = (w >> 6) & 0x3Fu;
    const Word dst6 = w & 0x3Fu;
    switch (InstrTable[static_cast<std::size_t>(row)].Format) {
    case FmtReg:
        out.Put(RegisterName(w));
        break;
    case FmtDouble:
    case FmtAddSub:
        AppendOperand(out, src, src6); // the source's extension word comes first
        out.Put(',');
        AppendOperand(out, src, dst6);
        break;
    case FmtSingle:
    case FmtSingleWord:
        AppendOperand(out, src, dst6);
        break;
    case FmtRegDst:
        out.Put(RegisterName(w >> 6));
        out.Put(',');
        AppendOperand(out, src, dst6);
        break;
    case FmtSrcReg:
        AppendOperand(out, src, dst6);
        out.Put(',');
        out.Put(RegisterName(w >> 6));
        break;
    case FmtBranch:
        AppendAddress(out, static_cast<Word>(src.Next() + 2 * SignExtendByte(w & 0xFFu)));
        break;
    case FmtSob:
        out.Put(RegisterName(w >> 6));
        out.Put(',');
        AppendAddress(out, static_cast<Word>(src.Next() - 2 * (w & 0x3Fu)));
        break;
    case FmtPriority:
        out.Put(DigitChars[w & 7u]);
        break;
    case FmtMark:
        AppendWord(out, w & 0x3Fu, ' ');
        break;
    case FmtTrap:
        AppendWord(out, w & 0xFFu, ' ');
        break;
    case FmtConditions:
        for (unsigned i = 0; i < 4; ++i)
            if (w & (1u << i)) out.Put("cvzn"[i]);
        break;
    default: // illop, no operands, .word
        break;
    }
}

template <class Source>
std::string OperandTextFrom(Source& src, int row, Word w) {
    std::string text;
    StringOut out{text};
    PutOperands(out, src, row, w);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Memory

Word FetchWord() {
    const Word w = GetWord(ReadCell());
    BusAddr = static_cast<Word>(BusAddr + 2);
    return w;
}

void StoreWord(Word w) {
    if (InRom(BusAddr) || InRam(BusAddr)) {
        Byte* cell = ReadCell();
        // An unmapped address must go on reading 0xFFFF.
        if (cell != CellOf(UnmappedCell)) PutWord(cell, w);
    }
    BusAddr = static_cast<Word>(BusAddr + 2);
}

// A read seen from storage: RAM where the processor may read it, ROM where it is visible, 0xFF
// elsewhere (a device register cannot be read without its side effects).
Byte PeekByte(Word a) {
    if (CanRead(a)) return InRam(a) ? Ram[a] : Byte{0xFF};
    if (RomVisible(a) && InRom(a)) return Rom[a - RomBase];
    return 0xFF;
}

Word PeekWordAnywhere(Word a) {
    return static_cast<Word>(PeekByte(a) | PeekByte(static_cast<Word>(a + 1)) << 8);
}

// ---------------------------------------------------------------------------------------------
// Disassembler

std::string MnemonicText(int row, char suffix) {
    assert(row >= 0 && row <= LastRow);
    const InstrRow& op = InstrTable[static_cast<std::size_t>(row)];
    std::string text(op.Name);
    if (HasByteForm(op.Format)) text += suffix;
    return text;
}

std::string OperandText(int row, Word w) {
    BusWords src;
    return OperandTextFrom(src, row, w);
}

std::string SpecText(Word specifier) {
    BusWords src;
    std::string text;
    StringOut out{text};
    AppendOperand(out, src, specifier & 0x3Fu);
    return text;
}

std::string_view RegisterName(unsigned r) { return RegisterTable[r & 7u].Name; }

std::string ConditionLetters(Word bits) {
    std::string letters;
    for (unsigned i = 0; i < 4; ++i)
        if (bits & (1u << i)) letters += "cvzn"[i];
    return letters;
}

Disassembly DisassembleNext() {
    const Word start = BusAddr;
    const Word w = FetchWord();
    const int row = LookupOpcode(w);
    BusWords src;
    Disassembly d{MnemonicText(row, ByteSuffix(w)), OperandTextFrom(src, row, w), 0};
    d.Length = static_cast<Word>(BusAddr - start) / 2;
    return d;
}

Disassembly DisassembleWords(Word addr, const std::array<Word, 3>& words) {
    ArrayWords src{words, addr, 0};
    const Word w = src.Fetch();
    const int row = RowOf(w);
    Disassembly d{MnemonicText(row, ByteSuffix(w)), OperandTextFrom(src, row, w), 0};
    d.Length = src.taken;
    return d;
}

void DisassembleWords(Word addr, const std::array<Word, 3>& words, DisassemblyText& text) {
    ArrayWords src{words, addr, 0};
    const Word w = src.Fetch();
    const int row = RowOf(w);
    const InstrRow& op = InstrTable[static_cast<std::size_t>(row)];
    BufferOut mnemonic{text.Mnemonic, sizeof text.Mnemonic};
    mnemonic.Put(op.Name);
    if (HasByteForm(op.Format)) mnemonic.Put(ByteSuffix(w));
    BufferOut operands{text.Operands, sizeof text.Operands};
    PutOperands(operands, src, row, w);
    text.MnemonicSize = mnemonic.size;
    text.OperandsSize = operands.size;
    text.Length = src.taken;
}

// ---------------------------------------------------------------------------------------------
// Line assembler

namespace {

bool AtEnd() { return AsmPos < 1 || static_cast<std::size_t>(AsmPos) > AsmText.size(); }

char Current() { return AsmText[static_cast<std::size_t>(AsmPos - 1)]; }

// ASCII only: the names are ASCII, and a locale must not change what a line means.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ParseDigits, telling besides whether the number as written was above 0xFFFF: the word keeps
// only its low 16 bits, but such a number is over every small operand's limit.
int ReadNumber(bool& tooLarge) {
    assert(AsmCount >= 0 && AsmCount < static_cast<int>(AsmWords.size()));
    std::uint32_t value = 0; // the low 16 bits, plus 0x10000 once the number is past 0xFFFF
    int digits = 0;
    while (!AtEnd()) {
        const int d = DigitValue(Current());
        if (d >= Radix) break;
        value = value * static_cast<std::uint32_t>(Radix) + static_cast<std::uint32_t>(d);
        if (value > 0xFFFF) value = 0x10000 + (value & 0xFFFF);
        ++digits;
        ++AsmPos;
    }
    tooLarge = value > 0xFFFF;
    AsmWords[static_cast<std::size_t>(AsmCount)] = static_cast<Word>(value);
    return digits;
}

// A number into AsmWords[AsmCount], through the tool's reader when one is set; false when there
// is none.
bool ReadAnyNumber(bool& tooLarge) {
    tooLarge = false;
    if (AsmReadNumber) return AsmReadNumber(tooLarge);
    Word value = 0;
    std::size_t length = 0;
    if (AsmReadName && !AtEnd() &&
        AsmReadName(std::string_view(AsmText).substr(static_cast<std::size_t>(AsmPos - 1)), value,
                    length)) {
        AsmWords[static_cast<std::size_t>(AsmCount)] = value;
        AsmPos += static_cast<int>(length);
        return true;
    }
    return ReadNumber(tooLarge) > 0;
}

bool ReadAnyNumber() {
    bool tooLarge = false;
    return ReadAnyNumber(tooLarge);
}

// A number, no larger than limit, into AsmWords[AsmCount].
bool ParseLimited(Word limit) {
    bool tooLarge = false;
    if (!ReadAnyNumber(tooLarge)) return false;
    return !tooLarge && AsmWords[static_cast<std::size_t>(AsmCount)] <= limit;
}

// A register name: its number, or -1.
int ParseRegister() {
    const int start = AsmPos;
    const int row = FindName(RegisterTable);
    if (row < 0) return -1;
    if (AsmNameEnds && !AsmNameEnds()) {
        AsmPos = start;
        return -1;
    }
    return RegisterTable[static_cast<std::size_t>(row)].Number;
}

// The rest of "(r)" after the "(": the register's number, or -1.
int ParseRegisterClose() {
    const int reg = ParseRegister();
    return reg >= 0 && MatchChar(')') ? reg : -1;
}

// The operands of a row with the given format, ORed into AsmWords[0].
bool AssembleOperands(OperandFormat format) {
    Word& op = AsmWords[0];
    switch (format) {
    case FmtNone:
        return true;
    case FmtReg: {
        const int reg = ParseRegister();
        if (reg < 0) return false;
        op |= static_cast<Word>(reg);
        return true;
    }
    case FmtDouble:
    case FmtAddSub: {
        const int src = ParseOperand();
        if (src < 0 || !MatchComma()) return false;
        const int dst = ParseOperand();
        if (dst < 0) return false;
        op |= static_cast<Word>(src << 6 | dst);
        return true;
    }
    case FmtSingle:
    case FmtSingleWord: {
        const int dst = ParseOperand();
        if (dst < 0) return false;
        op |= static_cast<Word>(dst);
        return true;
    }
    case FmtRegDst: {
        const int reg = ParseRegister();
        if (reg < 0 || !MatchComma()) return false;
        const int dst = ParseOperand();
        if (dst < 0) return false;
        op |= static_cast<Word>(reg << 6 | dst);
        return true;
    }
    case FmtSrcReg: {
        const int src = ParseOperand();
        if (src < 0 || !MatchComma()) return false;
        const int reg = ParseRegister();
        if (reg < 0) return false;
        op |= static_cast<Word>(reg << 6 | src);
        return true;
    }
    case FmtBranch: {
        if (!ReadAnyNumber()) return false;
        const Word diff = static_cast<Word>(AsmWords[1] - (BusAddr + 2));
        const std::int32_t offset = SignExtendWord(diff) >> 1; // rounds down, also below 0
        if (offset < -128 || offset > 127) return false;
        op |= static_cast<Word>(offset & 0xFF);
        return true;
    }
    case FmtSob: {
        const int reg = ParseRegister();
        if (reg < 0 || !MatchComma() || !ReadAnyNumber()) return false;
        const Word diff = static_cast<Word>(BusAddr + 2 - AsmWords[1]);
        const std::int32_t offset = SignExtendWord(diff) >> 1;
        if (offset < 0 || offset > 63) return false; // SOB only branches backwards
        op |= static_cast<Word>(reg << 6 | offset);
        return true;
    }
    case FmtPriority:
    case FmtMark:
    case FmtTrap: {
        if (!ParseLimited(NumberLimit(format))) return false;
        op |= AsmWords[1];
        return true;
    }
    case FmtConditions:
        for (unsigned i = 0; i < 4; ++i)
            if (MatchChar("cvzn"[i])) op |= static_cast<Word>(1u << i);
        return true;
    case FmtWord:
        if (!ReadAnyNumber()) return false;
        op = AsmWords[1];
        return true;
    default: // illop rows are turned away before their operands
        return false;
    }
}

} // namespace

void SetAsmText(std::string_view line) { AsmText = line.substr(0, AsmTextMax); }

bool SkipSpaces() {
    const int start = AsmPos;
    while (!AtEnd() && Current() == ' ') ++AsmPos;
    return AsmPos != start;
}

bool MatchChar(char c) {
    if (AtEnd() || Current() != c) return false;
    ++AsmPos;
    return true;
}

bool MatchComma() {
    SkipSpaces();
    const bool comma = MatchChar(',');
    SkipSpaces();
    return comma;
}

bool MatchName(std::string_view name) {
    if (AsmPos < 1) return false;
    const std::size_t from = static_cast<std::size_t>(AsmPos - 1);
    if (from > AsmText.size() || AsmText.size() - from < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (Lower(AsmText[from + i]) != name[i]) return false;
    AsmPos += static_cast<int>(name.size());
    return true;
}

int ParseDigits() {
    bool tooLarge = false;
    return ReadNumber(tooLarge);
}

int ParseOperand() {
    const int deferred = MatchChar('@') ? 0x08 : 0;
    const std::size_t slot = static_cast<std::size_t>(AsmCount);
    const int formStart = AsmPos;

    if (const int reg = ParseRegister(); reg >= 0) return deferred + reg; // r, @r
    if (MatchChar('#')) {                                                 // #n, @#n
        if (!ReadAnyNumber()) return -1;
        ++AsmCount;
        return 0x17 + deferred;
    }
    if (MatchChar('-')) { // -(r), @-(r)
        const int reg = MatchChar('(') ? ParseRegisterClose() : -1;
        if (reg >= 0) return 0x20 + deferred + reg;
        if (!AsmReadNumber) return -1;
        AsmPos = formStart; // a number that begins with a minus
    } else if (MatchChar('(')) {
        const int reg = ParseRegisterClose();
        if (reg >= 0) {
            if (MatchChar('+')) return 0x10 + deferred + reg; // (r)+, @(r)+
            if (!deferred) return 0x08 + reg;                 // (r)
            AsmWords[slot] = 0;                               // @(r) is @0(r)
            ++AsmCount;
            return 0x38 + reg;
        }
        if (!AsmReadNumber) return -1;
        AsmPos = formStart; // a number in parentheses
    }
    if (!ReadAnyNumber()) return -1;
    if (MatchChar('(')) { // x(r), @x(r)
        const int reg = ParseRegisterClose();
        if (reg < 0) return -1;
        ++AsmCount;
        return 0x30 + deferred + reg;
    }
    // A bare number is an address, reached relative to the PC, which points past this word.
    AsmWords[slot] = static_cast<Word>(AsmWords[slot] - BusAddr - 2 * AsmCount - 2);
    ++AsmCount;
    return 0x37 + deferred;
}

void Assemble() {
    AsmPos = 1;
    AsmCount = 0;
    AsmWords = {};
    SkipSpaces();
    if (AtEnd()) {
        AsmPos = 0;
        return;
    }
    const int row = FindName(InstrTable);
    if (row < 0) return;
    const InstrRow& op = InstrTable[static_cast<std::size_t>(row)];
    if (op.Format == FmtIllegal) return;
    AsmWords[0] = op.Value;
    AsmCount = 1;
    if (HasByteForm(op.Format) && !AtEnd() && Lower(Current()) == 'b') {
        ++AsmPos;
        AsmWords[0] |= 0x8000;
    }
    // Operands need at least one space after the mnemonic.
    if (!SkipSpaces() && op.Format != FmtNone) return;
    if (!AssembleOperands(op.Format)) return;
    SkipSpaces();
    if (AtEnd()) AsmPos = 0;
}

} // namespace ravo
