// Inside the file assembler: the lines, symbols and expression values it works with and the
// assembler itself, shared by its three parts (FileAsm.cpp: reading, layout, directives, image
// and listing; FileAsmExpr.cpp: expressions and symbols; FileAsmInstr.cpp: instructions through
// the line assembler). Nothing else uses it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "debugger/Pdp11dis.h"
#include "machine/Def.h"
#include "tools/ravo-asm/FileAsm.h"

namespace ravo {

inline constexpr int AsmDefaultRadix = 16; // the debugger's
inline constexpr int AsmMaxNesting = 64;   // parentheses and signs, and symbols defined by symbols
inline constexpr std::uint32_t AsmAddressEnd = 0x10000; // one past the last address

inline std::string AsmHex(std::uint64_t value, int digits) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), Digits[value & 15]);
        value >>= 4;
    } while (value != 0 || static_cast<int>(text.size()) < digits);
    return text;
}

inline std::string AsmSignedHex(std::int64_t value) {
    if (value >= 0 && value <= 0xFFFF) return AsmHex(static_cast<std::uint64_t>(value), 4);
    return value < 0 ? "-" + AsmHex(0 - static_cast<std::uint64_t>(value), 1)
                     : AsmHex(static_cast<std::uint64_t>(value), 1);
}

inline std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    return pos;
}

enum class AsmStatement { None, Assign, Directive, Instruction };

enum class AsmDirective { Radix, Org, Word, Byte, Ascii, Asciz, Even, Blkb, Blkw, Include };

struct AsmSourceFile {
    std::string path;               // as named, for messages
    std::filesystem::path identity; // the canonical path, to refuse include cycles
};

struct AsmLine {
    int file = 0;
    int number = 0;
    std::string text; // as read, for the listing
    // The statement alone: the text without its comment and labels, tabs turned into spaces.
    // Its positions are those of the text, so an index into it is the column less one.
    std::string code;
    std::size_t stmt = 0; // where the statement starts in code
    AsmStatement kind = AsmStatement::None;
    AsmDirective directive = AsmDirective::Word;
    bool labelled = false;
    int radix = AsmDefaultRadix;
    std::uint32_t start = 0; // the address at the start of the line, which its labels take
    std::uint32_t addr = 0;  // where its bytes go
    std::uint32_t size = 0;  // how many it makes
    bool emitted = false;    // its bytes are in the image
    // With an odd start: 1 + the line after which the address became odd (0 with an even start).
    std::size_t oddSince = 0;
};

struct AsmSymbol {
    enum State { Pending, Evaluating, Known, Failed };
    std::string name; // as first written
    bool label = false;
    State state = Pending;
    std::int64_t value = 0;
    std::size_t line = 0;   // where it is defined
    std::size_t column = 0; // where an assignment's expression starts in that line's code
    bool memory = false;    // an instruction uses it as a memory operand, not an immediate
};

// An expression's value. ok is false when the text is no expression; known is false when a
// name in it has no value (yet).
struct AsmValue {
    bool ok = true;
    bool known = true;
    bool circular = false; // unknown because a symbol is defined through itself
    std::int64_t value = 0;
    std::string unknownName; // the first name without a value
};

inline AsmValue InvalidValue() {
    AsmValue v;
    v.ok = false;
    return v;
}

inline AsmValue KnownValue(std::int64_t value) {
    AsmValue v;
    v.value = value;
    return v;
}

inline AsmValue UnknownValue(bool circular = false) {
    AsmValue v;
    v.known = false;
    v.circular = circular;
    return v;
}

// Where an expression is read, and as part of what.
struct AsmCursor {
    std::string_view text;
    std::size_t pos;
    std::size_t line; // for messages
    std::int64_t dot; // the value of "."
    int radix;
    bool report; // errors are recorded
    int depth = 0;
};

class FileAssembler;

// Saves the line assembler's state and the bus address, installs the hooks, and puts all back.
class LineAssemblerSession {
  public:
    explicit LineAssemblerSession(FileAssembler* assembler);
    ~LineAssemblerSession();
    LineAssemblerSession(const LineAssemblerSession&) = delete;
    LineAssemblerSession& operator=(const LineAssemblerSession&) = delete;

  private:
    std::string text_ = AsmText;
    int pos_ = AsmPos;
    std::array<Word, 3> words_ = AsmWords;
    int count_ = AsmCount;
    Word busAddr_ = BusAddr;
    AsmNumberReader reader_ = AsmReadNumber;
    AsmNameEndTest nameEnds_ = AsmNameEnds;
};

class FileAssembler {
  public:
    explicit FileAssembler(const AsmOptions& options) : options_(options) {
        image_.fill(0xFF);
        owner_.fill(0);
    }

    AsmResult Run(const std::string& name, const std::string* text);

    bool ReadNumberHook(bool& outOfRange);

  private:
    // -- errors
    void Error(std::size_t line, std::size_t pos, std::string message);
    void FileError(const std::string& path, std::string message);

    // -- pass 1: reading, labels, layout
    bool LoadFile(const std::string& path, std::string& text, std::string& why) const;
    void ReadSource(int file, std::string_view text);
    void FirstPass(std::size_t line);
    void DefineName(std::size_t line, std::size_t pos, std::string_view name, bool label);
    void Include(std::size_t line, std::size_t pos);

    // -- statements, in either pass
    void Statement(std::size_t line);
    void DirectiveStatement(std::size_t line);
    void InstructionStatement(std::size_t line);
    void ExplainFailure(std::size_t line);
    void Assignment(std::size_t line);
    void Advance(std::size_t line, std::uint32_t size);
    void Emit(std::size_t line, const std::vector<Byte>& bytes);
    void OddAddress(std::size_t line, const char* what);
    bool Trailing(std::size_t line, std::size_t pos);

    // -- expressions
    AsmValue Expression(AsmCursor& c);
    AsmValue Term(AsmCursor& c);
    AsmValue Primary(AsmCursor& c);
    AsmValue NameValue(AsmCursor& c, std::size_t at, std::string_view name);
    AsmValue SymbolValue(AsmSymbol& symbol);
    AsmValue EvaluateAssignment(AsmSymbol& symbol, bool report, std::size_t* end);
    void Fail(AsmCursor& c, std::size_t at, std::string message);
    AsmCursor At(std::size_t line, std::size_t pos, std::int64_t dot, bool report) const;
    // A value of a layout directive, which must be known in the first pass.
    std::optional<std::int64_t> LayoutValue(std::size_t line, std::size_t& pos,
                                            std::string_view what);
    // A list of expressions separated by commas; each item's value and where it starts.
    std::vector<std::pair<AsmValue, std::size_t>> ValueList(std::size_t line, std::size_t& pos,
                                                            bool report);

    std::string Listing() const;
    std::vector<Symbol> Symbols() const;

    const AsmOptions& options_;
    std::vector<AsmSourceFile> files_;
    std::deque<AsmLine> lines_;
    std::map<std::string, AsmSymbol> symbols_; // by lower-case name
    std::vector<int> including_;               // the files being read, outermost first
    std::uintmax_t totalBytes_ = 0;

    int pass_ = 1;
    int radix_ = AsmDefaultRadix;
    std::uint32_t addr_ = 0;
    int symbolDepth_ = 0;
    bool quiet_ = false; // trial assemblies while explaining a failure record nothing

    // What the hook saw in the current instruction.
    std::size_t numberStart_ = 0, numberEnd_ = 0; // the last number read, 0-based
    std::int64_t numberValue_ = 0;
    bool numberFault_ = false;   // a number that was reported as wrong
    bool numberUnknown_ = false; // a number without a value
    std::size_t currentLine_ = 0;
    // The names each operand of the current instruction read directly, with where its number
    // starts: after the instruction, those outside an immediate are memory operands.
    std::vector<std::pair<std::size_t, AsmSymbol*>> operandNames_;
    bool collectNames_ = false;

    std::array<Byte, AsmAddressEnd> image_;
    std::array<std::uint32_t, AsmAddressEnd> owner_; // 1 + the line that made each byte, or 0

    struct Recorded {
        std::size_t line; // index into lines_, or SIZE_MAX for a file as a whole
        std::size_t pos;
        AsmError error;
        bool missingFile = false; // an include that failed: the likely cause of the rest
    };
    std::vector<Recorded> errors_;
    std::set<std::tuple<std::size_t, std::size_t, std::string>> seen_;
    std::set<std::size_t> oddReported_; // the oddSince of each stretch of odd addresses reported
};

} // namespace ravo
