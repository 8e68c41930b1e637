// The file assembler's instructions: the debugger's line assembler reads them, with the hooks
// through which it takes expressions for numbers; and what to say when it turns a line away.
#include <cassert>

#include "tools/ravo-asm/AsmSyntax.h"
#include "tools/ravo-asm/FileAsmCore.h"

namespace ravo {

namespace {

// How the operands of each line-assembler format are written, for messages.
std::string_view FormatUsage(OperandFormat format) {
    switch (format) {
    case FmtReg:
        return "REG";
    case FmtDouble:
    case FmtAddSub:
        return "SRC,DST";
    case FmtSingle:
    case FmtSingleWord:
        return "DST";
    case FmtRegDst:
        return "REG,DST";
    case FmtSrcReg:
        return "SRC,REG";
    case FmtBranch:
        return "TARGET";
    case FmtSob:
        return "REG,TARGET";
    case FmtPriority:
        return "a number 0 to 7";
    case FmtMark:
        return "a number 0 to 63";
    case FmtTrap:
        return "a number 0 to 255";
    case FmtConditions:
        return "condition letters from c, v, z, n in this order";
    case FmtWord:
        return "VALUE";
    default:
        return "no operands";
    }
}

FileAssembler* Active = nullptr; // the assembler whose instruction the line assembler reads

bool ReadNumberHookEntry(bool& outOfRange) { return Active->ReadNumberHook(outOfRange); }

// A register name ends where no name character follows it.
bool NameEndsHookEntry() {
    const auto pos = static_cast<std::size_t>(AsmPos - 1);
    return pos >= AsmText.size() || !IsNameChar(AsmText[pos]);
}

} // namespace

LineAssemblerSession::LineAssemblerSession(FileAssembler* assembler) {
    assert(Active == nullptr);
    Active = assembler;
    AsmReadNumber = ReadNumberHookEntry;
    AsmNameEnds = NameEndsHookEntry;
}

LineAssemblerSession::~LineAssemblerSession() {
    AsmText = text_;
    AsmPos = pos_;
    AsmWords = words_;
    AsmCount = count_;
    BusAddr = busAddr_;
    AsmReadNumber = reader_;
    AsmNameEnds = nameEnds_;
    Active = nullptr;
}

void FileAssembler::InstructionStatement(std::size_t line) {
    AsmLine& l = lines_[line];
    currentLine_ = line;
    numberStart_ = numberEnd_ = 0;
    numberFault_ = numberUnknown_ = false;
    operandNames_.clear();
    AsmText = l.code;
    BusAddr = static_cast<Word>(pass_ == 1 ? addr_ : l.addr);
    collectNames_ = pass_ == 2;
    Assemble();
    collectNames_ = false;
    if (pass_ == 1) {
        Advance(line, static_cast<std::uint32_t>(2 * AsmCount));
        return;
    }
    // The size of every form follows from its text alone, so the first pass has it right (but
    // cut short at the end of the address space, which it reported).
    assert(AsmPos != 0 || static_cast<std::uint32_t>(2 * AsmCount) == l.size ||
           l.addr + l.size == AsmAddressEnd);
    if (AsmPos != 0) {
        if (!numberFault_) ExplainFailure(line);
        return;
    }
    if (numberFault_ || numberUnknown_) return;
    if (l.addr & 1) {
        OddAddress(line, "the instruction");
        return;
    }
    const OperandFormat format =
        InstrTable[static_cast<std::size_t>(LookupOpcode(AsmWords[0]))].Format;
    if ((format == FmtBranch || format == FmtSob) && (AsmWords[1] & 1)) {
        Error(line, numberStart_, "branch target at an odd address");
        return;
    }
    if (format != FmtBranch && format != FmtSob && format != FmtPriority && format != FmtMark &&
        format != FmtTrap && format != FmtConditions)
        for (const auto& [at, symbol] : operandNames_) {
            // "#X" is an immediate, "@#X" an absolute address; X, @X and X(Rn) reach memory.
            std::size_t hash = l.code.find_last_not_of(" \t", at - 1);
            const bool immediate = at > 0 && hash != std::string::npos && l.code[hash] == '#' &&
                                   (hash == 0 || l.code[hash - 1] != '@');
            if (!immediate) symbol->memory = true;
        }
    std::vector<Byte> bytes;
    for (int i = 0; i < AsmCount; ++i) {
        bytes.push_back(static_cast<Byte>(AsmWords[static_cast<std::size_t>(i)]));
        bytes.push_back(static_cast<Byte>(AsmWords[static_cast<std::size_t>(i)] >> 8));
    }
    Emit(line, bytes);
}

// Says why the line assembler turned the line away, with AsmPos where it stopped.
void FileAssembler::ExplainFailure(std::size_t line) {
    const AsmLine& l = lines_[line];
    const std::string& code = l.code;
    const std::size_t failed = static_cast<std::size_t>(AsmPos - 1);
    const std::size_t word = WordLength(code, l.stmt) + (code[l.stmt] == '.' ? 1 : 0);
    const std::string written = code.substr(l.stmt, std::max<std::size_t>(word, 1));

    AsmText = code;
    AsmPos = static_cast<int>(l.stmt) + 1;
    const int row = FindName(InstrTable);
    if (row < 0) {
        Error(line, l.stmt, "unknown instruction '" + written + "'");
        return;
    }
    const InstrRow& op = InstrTable[static_cast<std::size_t>(row)];
    std::size_t nameEnd = static_cast<std::size_t>(AsmPos - 1);
    if (HasByteForm(op.Format) && nameEnd < code.size() &&
        (code[nameEnd] == 'b' || code[nameEnd] == 'B'))
        ++nameEnd;
    if (nameEnd - l.stmt < word) {
        Error(line, l.stmt, "unknown instruction '" + written + "'");
        return;
    }
    if (op.Format == FmtIllegal) {
        Error(line, l.stmt, "'" + written + "' stands for words that are no instruction");
        return;
    }
    const std::string usage = "'" + written + "' takes " + std::string(FormatUsage(op.Format));
    if (numberUnknown_) return; // a name without a value, reported where it is defined

    // A number that the line assembler read but found out of reach or range.
    if (failed == numberEnd_ && numberEnd_ > numberStart_) {
        const Word target = AsmWords[1];
        const Word next = static_cast<Word>(l.addr + 2);
        const std::int32_t ahead = SignExtendWord(static_cast<Word>(target - next)) >> 1;
        const std::int32_t back = SignExtendWord(static_cast<Word>(next - target)) >> 1;
        const std::int64_t limit = NumberLimit(op.Format);
        if (op.Format == FmtBranch && (ahead < -128 || ahead > 127)) {
            Error(line, numberStart_,
                  "branch target " + AsmHex(target, 4) + " out of reach (-128 to 127 words from " +
                      AsmHex(next, 4) + ")");
            return;
        }
        if (op.Format == FmtSob && (back < 0 || back > 63)) {
            Error(line, numberStart_,
                  "loop target " + AsmHex(target, 4) + " out of reach (0 to 63 words back from " +
                      AsmHex(next, 4) + ")");
            return;
        }
        if ((op.Format == FmtPriority || op.Format == FmtMark || op.Format == FmtTrap) &&
            (numberValue_ < 0 || numberValue_ > limit)) {
            Error(line, numberStart_, "value out of range: " + usage);
            return;
        }
    }
    if (op.Format == FmtConditions && failed > nameEnd) {
        Error(line, failed, "expected " + std::string(FormatUsage(op.Format)));
        return;
    }
    // Trial readings, which record nothing: was the line complete before the failing character,
    // or would a comma there have made it so?
    bool complete = false, commaMissing = false;
    if (failed < code.size()) {
        quiet_ = true;
        AsmText = code.substr(0, failed);
        Assemble();
        complete = AsmPos == 0;
        AsmText = code.substr(0, failed) + "," + code.substr(failed);
        Assemble();
        commaMissing = AsmPos == 0;
        quiet_ = false;
    }
    if (complete)
        Error(line, failed, "unexpected text '" + code.substr(failed) + "'");
    else if (failed == nameEnd && failed >= code.size() && op.Format == FmtConditions)
        Error(line, failed, "'" + written + "' needs a space after it, even without letters");
    else if (failed == nameEnd && failed >= code.size())
        Error(line, failed, "missing operands: " + usage);
    else if (failed == nameEnd)
        Error(line, failed, "expected a space after '" + written + "'");
    else if (failed >= code.size())
        Error(line, failed, "missing operand: " + usage);
    else if (commaMissing)
        Error(line, failed, "expected ','");
    else
        Error(line, failed, "operand fits no form: " + usage);
}

bool FileAssembler::ReadNumberHook(bool& outOfRange) {
    const AsmLine& l = lines_[currentLine_];
    AsmCursor c{AsmText,      static_cast<std::size_t>(AsmPos - 1),
                currentLine_, BusAddr,
                l.radix,      pass_ == 2 && !quiet_};
    numberStart_ = SkipBlanks(c.text, c.pos);
    if (numberStart_ >= c.text.size())
        return false; // a missing operand, which is said better later
    const AsmValue v = Expression(c);
    AsmPos = static_cast<int>(c.pos) + 1;
    numberEnd_ = c.pos;
    if (!v.ok) {
        numberFault_ = true;
        return false;
    }
    std::int64_t value = numberValue_ = v.value;
    if (!v.known) {
        numberUnknown_ = true;
        value = 0;
    } else if (value < -0x8000 || value > 0xFFFF) {
        if (c.report)
            Error(currentLine_, numberStart_,
                  "value " + AsmSignedHex(value) + " does not fit in 16 bits");
        numberFault_ = true;
    }
    outOfRange = value < 0 || value > 0xFFFF;
    AsmWords[static_cast<std::size_t>(AsmCount)] = static_cast<Word>(value);
    return true;
}

} // namespace ravo
