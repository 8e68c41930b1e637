#include "tools/ravo-asm/FileAsm.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "debugger/Pdp11dis.h"
#include "machine/Def.h"
#include "tools/ravo-asm/AsmSyntax.h"

namespace ravo {

namespace {

constexpr int DefaultRadix = 16;    // the debugger's
constexpr int MaxIncludeDepth = 16; // files open within each other
constexpr int MaxNesting = 64;      // parentheses and signs, and symbols defined by symbols
constexpr std::size_t MaxErrorsKept = 10000;
constexpr std::uintmax_t MaxSourceBytes = 16u << 20; // one file
constexpr std::uintmax_t MaxTotalBytes = 64u << 20;  // all files, every time they are included
constexpr std::uint32_t AddressEnd = 0x10000;        // one past the last address

// Rows of the words of an instruction or .word, or of the bytes of .byte and text, in the
// listing; both fill the same width.
constexpr std::size_t ListWordsPerRow = 3;
constexpr std::size_t ListBytesPerRow = 5;
constexpr std::size_t ListDataWidth = 14;

std::string Hex(std::uint64_t value, int digits) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), Digits[value & 15]);
        value >>= 4;
    } while (value != 0 || static_cast<int>(text.size()) < digits);
    return text;
}

std::string SignedHex(std::int64_t value) {
    if (value >= 0 && value <= 0xFFFF) return Hex(static_cast<std::uint64_t>(value), 4);
    return value < 0 ? "-" + Hex(0 - static_cast<std::uint64_t>(value), 1)
                     : Hex(static_cast<std::uint64_t>(value), 1);
}

std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    return pos;
}

enum class Kind { None, Assign, Directive, Instruction };

enum class Directive { Radix, Org, Word, Byte, Ascii, Asciz, Even, Blkb, Blkw, Include };

struct DirectiveName {
    std::string_view name;
    Directive directive;
};

constexpr std::array<DirectiveName, 10> Directives = {{
    {"radix", Directive::Radix},
    {"org", Directive::Org},
    {"word", Directive::Word},
    {"byte", Directive::Byte},
    {"ascii", Directive::Ascii},
    {"asciz", Directive::Asciz},
    {"even", Directive::Even},
    {"blkb", Directive::Blkb},
    {"blkw", Directive::Blkw},
    {"include", Directive::Include},
}};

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

struct SourceFile {
    std::string path;               // as named, for messages
    std::filesystem::path identity; // the canonical path, to refuse include cycles
};

struct Line {
    int file = 0;
    int number = 0;
    std::string text; // as read, for the listing
    // The statement alone: the text without its comment and labels, tabs turned into spaces.
    // Its positions are those of the text, so an index into it is the column less one.
    std::string code;
    std::size_t stmt = 0; // where the statement starts in code
    Kind kind = Kind::None;
    Directive directive = Directive::Word;
    bool labelled = false;
    int radix = DefaultRadix;
    std::uint32_t start = 0; // the address at the start of the line, which its labels take
    std::uint32_t addr = 0;  // where its bytes go
    std::uint32_t size = 0;  // how many it makes
    bool emitted = false;    // its bytes are in the image
};

struct Symbol {
    enum State { Pending, Evaluating, Known, Failed };
    std::string name; // as first written
    bool label = false;
    State state = Pending;
    std::int64_t value = 0;
    std::size_t line = 0;   // where it is defined
    std::size_t column = 0; // where an assignment's expression starts in that line's code
};

// An expression's value. ok is false when the text is no expression; known is false when a
// name in it has no value (yet).
struct Value {
    bool ok = true;
    bool known = true;
    bool circular = false; // unknown because a symbol is defined through itself
    std::int64_t value = 0;
    std::string unknownName; // the first name without a value
};

Value Invalid() {
    Value v;
    v.ok = false;
    return v;
}

Value Of(std::int64_t value) {
    Value v;
    v.value = value;
    return v;
}

Value Unknown(bool circular = false) {
    Value v;
    v.known = false;
    v.circular = circular;
    return v;
}

// Where an expression is read, and as part of what.
struct Cursor {
    std::string_view text;
    std::size_t pos;
    std::size_t line; // for messages
    std::int64_t dot; // the value of "."
    int radix;
    bool report; // errors are recorded
    int depth = 0;
};

class FileAssembler;
FileAssembler* Active = nullptr; // the assembler whose instruction the line assembler reads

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
    bool Trailing(std::size_t line, std::size_t pos);

    // -- expressions
    Value Expression(Cursor& c);
    Value Term(Cursor& c);
    Value Primary(Cursor& c);
    Value NameValue(Cursor& c, std::size_t at, std::string_view name);
    Value SymbolValue(Symbol& symbol);
    Value EvaluateAssignment(Symbol& symbol, bool report, std::size_t* end);
    void Fail(Cursor& c, std::size_t at, std::string message);
    Cursor At(std::size_t line, std::size_t pos, std::int64_t dot, bool report) const;
    // A value of a layout directive, which must be known in the first pass.
    std::optional<std::int64_t> LayoutValue(std::size_t line, std::size_t& pos,
                                            std::string_view what);
    // A list of expressions separated by commas; each item's value and where it starts.
    std::vector<std::pair<Value, std::size_t>> ValueList(std::size_t line, std::size_t& pos,
                                                         bool report);

    std::string Listing() const;

    const AsmOptions& options_;
    std::vector<SourceFile> files_;
    std::deque<Line> lines_;
    std::map<std::string, Symbol> symbols_; // by lower-case name
    std::vector<int> including_;            // the files being read, outermost first
    std::uintmax_t totalBytes_ = 0;

    int pass_ = 1;
    int radix_ = DefaultRadix;
    std::uint32_t addr_ = 0;
    int symbolDepth_ = 0;
    bool quiet_ = false; // trial assemblies while explaining a failure record nothing

    // What the hook saw in the current instruction.
    std::size_t numberStart_ = 0, numberEnd_ = 0; // the last number read, 0-based
    std::int64_t numberValue_ = 0;
    bool numberFault_ = false;   // a number that was reported as wrong
    bool numberUnknown_ = false; // a number without a value
    std::size_t currentLine_ = 0;

    std::array<Byte, AddressEnd> image_;
    std::array<std::uint32_t, AddressEnd> owner_; // 1 + the line that made each byte, or 0

    struct Recorded {
        std::size_t line; // index into lines_, or SIZE_MAX for a file as a whole
        std::size_t pos;
        AsmError error;
    };
    std::vector<Recorded> errors_;
    std::set<std::tuple<std::size_t, std::size_t, std::string>> seen_;
};

bool ReadNumberHookEntry(bool& outOfRange) { return Active->ReadNumberHook(outOfRange); }

// A register name ends where no name character follows it.
bool NameEndsHookEntry() {
    const auto pos = static_cast<std::size_t>(AsmPos - 1);
    return pos >= AsmText.size() || !IsNameChar(AsmText[pos]);
}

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

// ---------------------------------------------------------------------------------------------
// Errors

void FileAssembler::Error(std::size_t line, std::size_t pos, std::string message) {
    if (quiet_ || errors_.size() >= MaxErrorsKept) return;
    if (!seen_.emplace(line, pos, message).second) return; // both passes may meet a fault
    const Line& l = lines_[line];
    errors_.push_back({line,
                       pos,
                       {files_[static_cast<std::size_t>(l.file)].path, l.number,
                        static_cast<int>(pos + 1), std::move(message)}});
}

void FileAssembler::FileError(const std::string& path, std::string message) {
    errors_.push_back({SIZE_MAX, 0, {path, 0, 0, std::move(message)}});
}

// ---------------------------------------------------------------------------------------------
// Pass 1

bool FileAssembler::LoadFile(const std::string& path, std::string& text, std::string& why) const {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        why = "no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        why = "not a regular file";
        return false;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > MaxSourceBytes) {
        why = ec ? ec.message() : "too large for a source file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || !in.is_open()) {
        why = "cannot be read";
        return false;
    }
    return true;
}

void FileAssembler::ReadSource(int file, std::string_view text) {
    including_.push_back(file);
    int number = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string_view row = text.substr(from, end - from);
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        from = end + 1;
        Line l;
        l.file = file;
        l.number = ++number;
        l.text = row;
        lines_.push_back(std::move(l));
        FirstPass(lines_.size() - 1);
    }
    including_.pop_back();
}

void FileAssembler::DefineName(std::size_t line, std::size_t pos, std::string_view name,
                               bool label) {
    const std::string what = label ? "label" : "symbol";
    if (IsRegisterName(name)) {
        Error(line, pos, "'" + std::string(name) + "' is a register and cannot name a " + what);
        return;
    }
    if (ReadsAsNumber(name)) {
        Error(line, pos,
              "'" + std::string(name) + "' reads as a number and cannot name a " + what +
                  " (a name needs a character other than 0-9 and a-f)");
        return;
    }
    Symbol s;
    s.name = name;
    s.label = label;
    s.line = line;
    if (label) {
        s.state = Symbol::Known;
        s.value = lines_[line].start;
    }
    const auto [it, added] = symbols_.emplace(LowerName(name), s);
    if (!added) {
        const Line& first = lines_[it->second.line];
        Error(line, pos,
              "'" + std::string(name) + "' is already defined (at " +
                  files_[static_cast<std::size_t>(first.file)].path + ":" +
                  std::to_string(first.number) + ")");
    }
}

void FileAssembler::FirstPass(std::size_t index) {
    Line& l = lines_[index];
    l.radix = radix_;
    l.start = l.addr = addr_;

    std::string& code = l.code;
    code = l.text.substr(0, CommentStart(l.text));
    std::replace(code.begin(), code.end(), '\t', ' ');

    // Labels: "name:" at the start, any number of them.
    std::size_t pos = SkipBlanks(code, 0);
    for (;;) {
        const std::size_t n = WordLength(code, pos);
        if (n == 0 || pos + n >= code.size() || code[pos + n] != ':') break;
        if (!IsNameStart(code[pos]))
            Error(index, pos, "'" + code.substr(pos, n) + "' is no name for a label");
        else
            DefineName(index, pos, std::string_view(code).substr(pos, n), true);
        l.labelled = true;
        std::fill_n(code.begin() + static_cast<std::ptrdiff_t>(pos), n + 1, ' ');
        pos = SkipBlanks(code, pos + n + 1);
    }

    l.stmt = pos;
    if (pos >= code.size()) {
        l.kind = Kind::None;
    } else if (const std::size_t n = WordLength(code, pos);
               n > 0 && IsNameStart(code[pos]) && SkipBlanks(code, pos + n) < code.size() &&
               code[SkipBlanks(code, pos + n)] == '=') {
        l.kind = Kind::Assign;
        DefineName(index, pos, std::string_view(code).substr(pos, n), false);
        const auto it = symbols_.find(LowerName(std::string_view(code).substr(pos, n)));
        if (it != symbols_.end() && it->second.line == index)
            it->second.column = SkipBlanks(code, pos + n) + 1;
    } else if (code[pos] == '.' && pos + 1 < code.size() && IsLetter(code[pos + 1])) {
        l.kind = Kind::Directive;
        const std::size_t len = WordLength(code, pos + 1);
        const std::string name = LowerName(std::string_view(code).substr(pos + 1, len));
        const auto found = std::find_if(Directives.begin(), Directives.end(),
                                        [&](const DirectiveName& d) { return d.name == name; });
        if (found == Directives.end()) {
            Error(index, pos, "unknown directive '." + code.substr(pos + 1, len) + "'");
            l.kind = Kind::None;
        } else {
            l.directive = found->directive;
        }
    } else {
        l.kind = Kind::Instruction;
    }
    Statement(index);
}

void FileAssembler::Include(std::size_t index, std::size_t pos) {
    const Line& l = lines_[index];
    pos = SkipBlanks(l.code, pos);
    if (pos >= l.code.size() || l.code[pos] != '"') {
        Error(index, pos, "expected a file name in double quotes");
        return;
    }
    const Quoted q = ReadQuoted(l.code, pos);
    if (!q.ok) {
        Error(index, q.end, q.error);
        return;
    }
    if (!Trailing(index, q.end)) return;
    if (q.bytes.empty()) {
        Error(index, pos, "empty file name");
        return;
    }
    if (static_cast<int>(including_.size()) >= MaxIncludeDepth) {
        Error(index, pos,
              "includes nested too deeply (more than " + std::to_string(MaxIncludeDepth) +
                  " files)");
        return;
    }
    // Relative to the folder of the file that includes it, whatever the working folder is.
    const std::filesystem::path name(q.bytes);
    const std::filesystem::path from(files_[static_cast<std::size_t>(l.file)].path);
    const std::string path =
        name.is_absolute() ? name.string() : (from.parent_path() / name).string();

    std::string text, why;
    if (!LoadFile(path, text, why)) {
        Error(index, pos, "cannot include '" + path + "': " + why);
        return;
    }
    totalBytes_ += text.size();
    if (totalBytes_ > MaxTotalBytes) {
        Error(index, pos, "too much source in all (more than 64 MiB with every include)");
        return;
    }
    std::error_code ec;
    std::filesystem::path identity = std::filesystem::canonical(path, ec);
    if (ec) identity = std::filesystem::absolute(path, ec).lexically_normal();
    for (const int open : including_) {
        if (files_[static_cast<std::size_t>(open)].identity == identity) {
            Error(index, pos, "include cycle: '" + path + "' is already being read");
            return;
        }
    }
    files_.push_back({path, identity});
    // The included file starts in the base of this line; this file goes on in its own.
    const int radix = radix_;
    ReadSource(static_cast<int>(files_.size()) - 1, text);
    radix_ = radix;
}

// ---------------------------------------------------------------------------------------------
// Statements

// The line goes on with nothing but spaces from pos.
bool FileAssembler::Trailing(std::size_t line, std::size_t pos) {
    const std::string& code = lines_[line].code;
    pos = SkipBlanks(code, pos);
    if (pos >= code.size()) return true;
    Error(line, pos, "unexpected text '" + code.substr(pos) + "'");
    return false;
}

// Pass 1 places size bytes at the current address.
void FileAssembler::Advance(std::size_t line, std::uint32_t size) {
    Line& l = lines_[line];
    l.addr = addr_;
    l.size = size;
    if (addr_ + size > AddressEnd) {
        Error(line, l.stmt, "goes past the end of the address space (FFFF)");
        l.size = AddressEnd - addr_;
    }
    addr_ += l.size;
}

void FileAssembler::Emit(std::size_t line, const std::vector<Byte>& bytes) {
    Line& l = lines_[line];
    bool outside = false;
    std::uint32_t overlap = 0;
    for (std::size_t i = 0; i < bytes.size() && l.addr + i < AddressEnd; ++i) {
        const std::uint32_t a = l.addr + static_cast<std::uint32_t>(i);
        if (options_.range && (a < options_.range->first || a > options_.range->last))
            outside = true;
        if (owner_[a] != 0) {
            if (overlap == 0) overlap = owner_[a];
            continue;
        }
        image_[a] = bytes[i];
        owner_[a] = static_cast<std::uint32_t>(line) + 1;
    }
    l.emitted = true;
    if (outside)
        Error(line, l.stmt,
              "outside the output range " + Hex(options_.range->first, 4) + ":" +
                  Hex(options_.range->last, 4));
    if (overlap != 0) {
        const Line& other = lines_[overlap - 1];
        Error(line, l.stmt,
              "overlaps bytes already assembled by " +
                  files_[static_cast<std::size_t>(other.file)].path + ":" +
                  std::to_string(other.number));
    }
}

void FileAssembler::Statement(std::size_t line) {
    switch (lines_[line].kind) {
    case Kind::None:
        break;
    case Kind::Assign:
        if (pass_ == 2) Assignment(line);
        break;
    case Kind::Directive:
        DirectiveStatement(line);
        break;
    case Kind::Instruction:
        InstructionStatement(line);
        break;
    }
}

void FileAssembler::Assignment(std::size_t line) {
    const Line& l = lines_[line];
    const auto it = symbols_.find(
        LowerName(std::string_view(l.code).substr(l.stmt, WordLength(l.code, l.stmt))));
    if (it == symbols_.end() || it->second.line != line) return; // refused when it was defined
    std::size_t end = 0;
    const Value v = EvaluateAssignment(it->second, true, &end);
    if (v.ok) Trailing(line, end);
}

void FileAssembler::DirectiveStatement(std::size_t line) {
    Line& l = lines_[line];
    std::size_t pos = l.stmt + 1 + WordLength(l.code, l.stmt + 1);
    const bool first = pass_ == 1;

    switch (l.directive) {
    case Directive::Radix: {
        if (!first) return;
        pos = SkipBlanks(l.code, pos);
        const std::size_t n = WordLength(l.code, pos);
        int value = 0;
        for (std::size_t i = 0; i < n && value <= 16; ++i)
            value = IsDecimalDigit(l.code[pos + i]) ? value * 10 + (l.code[pos + i] - '0') : 99;
        if (n == 0 || value < 8 || value > 16) {
            Error(line, pos, "the radix is a decimal number from 8 to 16");
            return;
        }
        if (Trailing(line, pos + n)) radix_ = value;
        return;
    }
    case Directive::Org: {
        if (!first) return;
        const auto value = LayoutValue(line, pos, ".org");
        if (!value) return;
        if (*value < 0 || *value > 0xFFFF) {
            Error(line, l.stmt, "address " + SignedHex(*value) + " is outside 0000 to FFFF");
            return;
        }
        l.addr = addr_ = static_cast<std::uint32_t>(*value);
        return;
    }
    case Directive::Even:
        if (!first) return;
        Trailing(line, pos);
        addr_ += addr_ & 1;
        return;
    case Directive::Blkb:
    case Directive::Blkw: {
        if (!first) return;
        const auto value =
            LayoutValue(line, pos, l.directive == Directive::Blkb ? ".blkb" : ".blkw");
        if (!value) return;
        const std::int64_t bytes = *value * (l.directive == Directive::Blkw ? 2 : 1);
        if (*value < 0 || addr_ + bytes > AddressEnd) {
            Error(line, l.stmt, "cannot reserve " + SignedHex(*value) + " from " + Hex(addr_, 4));
            return;
        }
        l.addr = addr_;
        addr_ += static_cast<std::uint32_t>(bytes);
        return;
    }
    case Directive::Include:
        if (first) Include(line, pos);
        return;
    case Directive::Word:
    case Directive::Byte: {
        const bool words = l.directive == Directive::Word;
        const auto items = ValueList(line, pos, !first);
        if (first) {
            Advance(line, static_cast<std::uint32_t>(items.size() * (words ? 2 : 1)));
            return;
        }
        if (items.empty()) return; // reported by ValueList
        if (!Trailing(line, pos)) return;
        if (words && (l.addr & 1)) {
            Error(line, l.stmt, "words at an odd address (put .even before them)");
            return;
        }
        const std::int64_t low = words ? -0x8000 : -0x80, high = words ? 0xFFFF : 0xFF;
        std::vector<Byte> bytes;
        bool good = true;
        for (const auto& [v, at] : items) {
            if (!v.ok || !v.known) {
                good = false;
            } else if (v.value < low || v.value > high) {
                Error(line, at,
                      "value " + SignedHex(v.value) + " does not fit in a " +
                          (words ? "word" : "byte"));
                good = false;
            }
            bytes.push_back(static_cast<Byte>(v.value));
            if (words) bytes.push_back(static_cast<Byte>(v.value >> 8));
        }
        if (good) Emit(line, bytes);
        return;
    }
    case Directive::Ascii:
    case Directive::Asciz: {
        pos = SkipBlanks(l.code, pos);
        Quoted q;
        if (pos < l.code.size() && l.code[pos] == '"')
            q = ReadQuoted(l.code, pos);
        else
            q.error = "expected text in double quotes", q.end = pos;
        if (l.directive == Directive::Asciz) q.bytes += '\0';
        if (first) {
            Advance(line, static_cast<std::uint32_t>(q.bytes.size()));
            return;
        }
        if (!q.ok) {
            Error(line, q.end, q.error);
            return;
        }
        if (Trailing(line, q.end)) Emit(line, std::vector<Byte>(q.bytes.begin(), q.bytes.end()));
        return;
    }
    }
}

void FileAssembler::InstructionStatement(std::size_t line) {
    Line& l = lines_[line];
    currentLine_ = line;
    numberStart_ = numberEnd_ = 0;
    numberFault_ = numberUnknown_ = false;
    AsmText = l.code;
    BusAddr = static_cast<Word>(pass_ == 1 ? addr_ : l.addr);
    Assemble();
    if (pass_ == 1) {
        Advance(line, static_cast<std::uint32_t>(2 * AsmCount));
        return;
    }
    // The size of every form follows from its text alone, so the first pass has it right (but
    // cut short at the end of the address space, which it reported).
    assert(AsmPos != 0 || static_cast<std::uint32_t>(2 * AsmCount) == l.size ||
           l.addr + l.size == AddressEnd);
    if (AsmPos != 0) {
        if (!numberFault_) ExplainFailure(line);
        return;
    }
    if (numberFault_ || numberUnknown_) return;
    if (l.addr & 1) {
        Error(line, l.stmt, "instruction at an odd address (put .even before it)");
        return;
    }
    const OperandFormat format =
        MnemonicTable[static_cast<std::size_t>(LookupOpcode(AsmWords[0]))].Format;
    if ((format == FmtBranch || format == FmtSob) && (AsmWords[1] & 1)) {
        Error(line, numberStart_, "branch target at an odd address");
        return;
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
    const Line& l = lines_[line];
    const std::string& code = l.code;
    const std::size_t failed = static_cast<std::size_t>(AsmPos - 1);
    const std::size_t word = WordLength(code, l.stmt) + (code[l.stmt] == '.' ? 1 : 0);
    const std::string written = code.substr(l.stmt, std::max<std::size_t>(word, 1));

    AsmText = code;
    AsmPos = static_cast<int>(l.stmt) + 1;
    const int row = FindName(MnemonicTable, static_cast<int>(MnemonicTable.size()) - 1);
    if (row < 0) {
        Error(line, l.stmt, "unknown instruction '" + written + "'");
        return;
    }
    const OpcodeRow& op = MnemonicTable[static_cast<std::size_t>(row)];
    std::size_t nameEnd = static_cast<std::size_t>(AsmPos - 1);
    if ((op.Format == FmtDouble || op.Format == FmtSingle) && nameEnd < code.size() &&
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
        const std::int64_t limit = op.Format == FmtPriority ? 7 : op.Format == FmtMark ? 63 : 255;
        if (op.Format == FmtBranch && (ahead < -128 || ahead > 127)) {
            Error(line, numberStart_,
                  "branch target " + Hex(target, 4) + " out of reach (-128 to 127 words from " +
                      Hex(next, 4) + ")");
            return;
        }
        if (op.Format == FmtSob && (back < 0 || back > 63)) {
            Error(line, numberStart_,
                  "loop target " + Hex(target, 4) + " out of reach (0 to 63 words back from " +
                      Hex(next, 4) + ")");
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

// ---------------------------------------------------------------------------------------------
// Expressions
//
//   expression = term { ("+" | "-") term }
//   term       = ("-" | "+") term | "(" expression ")" | number | 'c' | "." | name
//
// Spaces may stand around the operators and inside the parentheses. Values are exact (64-bit);
// where they are used they must fit.

Cursor FileAssembler::At(std::size_t line, std::size_t pos, std::int64_t dot, bool report) const {
    return Cursor{lines_[line].code, pos, line, dot, lines_[line].radix, report};
}

void FileAssembler::Fail(Cursor& c, std::size_t at, std::string message) {
    if (c.report) Error(c.line, at, std::move(message));
}

Value FileAssembler::Expression(Cursor& c) {
    Value v = Term(c);
    while (v.ok) {
        const std::size_t before = c.pos;
        c.pos = SkipBlanks(c.text, c.pos);
        if (c.pos >= c.text.size() || (c.text[c.pos] != '+' && c.text[c.pos] != '-')) {
            c.pos = before; // the spaces belong to what follows
            break;
        }
        const bool minus = c.text[c.pos] == '-';
        const std::size_t at = c.pos++;
        const Value r = Term(c);
        if (!r.ok) return r;
        if (v.known && r.known) {
            const bool overflow = minus ? __builtin_sub_overflow(v.value, r.value, &v.value)
                                        : __builtin_add_overflow(v.value, r.value, &v.value);
            if (overflow) {
                Fail(c, at, "value too large");
                v.ok = false;
            }
        } else if (v.known) {
            v.known = false;
            v.circular = r.circular;
            v.unknownName = r.unknownName;
        }
    }
    return v;
}

Value FileAssembler::Term(Cursor& c) {
    c.pos = SkipBlanks(c.text, c.pos);
    if (c.pos >= c.text.size()) {
        Fail(c, c.pos, "expected a value");
        return Invalid();
    }
    const char ch = c.text[c.pos];
    if (ch != '-' && ch != '+' && ch != '(') return Primary(c);
    if (++c.depth > MaxNesting) {
        Fail(c, c.pos, "expression nested too deeply");
        return Invalid();
    }
    const std::size_t at = c.pos++;
    Value v;
    if (ch == '(') {
        v = Expression(c);
        if (v.ok) {
            c.pos = SkipBlanks(c.text, c.pos);
            if (c.pos < c.text.size() && c.text[c.pos] == ')') {
                ++c.pos;
            } else {
                Fail(c, c.pos, "expected ')' to close the '(' at column " + std::to_string(at + 1));
                v.ok = false;
            }
        }
    } else {
        v = Term(c);
        if (ch == '-' && v.ok && v.known && __builtin_sub_overflow(0, v.value, &v.value)) {
            Fail(c, at, "value too large");
            v.ok = false;
        }
    }
    --c.depth;
    return v;
}

Value FileAssembler::Primary(Cursor& c) {
    const std::size_t at = c.pos;
    const char ch = c.text[at];
    if (ch == '.' && (at + 1 >= c.text.size() || !IsNameChar(c.text[at + 1]))) {
        ++c.pos;
        return Of(c.dot);
    }
    if (ch == '\'') {
        const Quoted q = ReadQuoted(c.text, at);
        if (!q.ok) {
            Fail(c, q.end, q.error);
            return Invalid();
        }
        if (q.bytes.size() != 1) {
            Fail(c, at, "a character constant holds one character");
            return Invalid();
        }
        c.pos = q.end;
        return Of(static_cast<unsigned char>(q.bytes[0]));
    }
    if (!IsNameChar(ch)) {
        Fail(c, at, "expected a value");
        return Invalid();
    }
    const Token t = ReadToken(c.text, at, c.radix);
    c.pos = at + t.length;
    switch (t.kind) {
    case Token::Number:
        return Of(t.value);
    case Token::Name:
        return NameValue(c, at, c.text.substr(at, t.length));
    default:
        Fail(c, at, t.error);
        return Invalid();
    }
}

Value FileAssembler::NameValue(Cursor& c, std::size_t at, std::string_view name) {
    if (IsRegisterName(name)) {
        Fail(c, at, "register '" + std::string(name) + "' where a value belongs");
        return Invalid();
    }
    const auto it = symbols_.find(LowerName(name));
    Value v;
    if (it == symbols_.end()) {
        v.known = false;
        if (pass_ == 2) Fail(c, at, "undefined symbol '" + std::string(name) + "'");
    } else {
        v = SymbolValue(it->second);
        if (v.circular && !v.known)
            Fail(c, at, "'" + std::string(name) + "' is defined through itself");
    }
    if (!v.known && v.unknownName.empty()) v.unknownName = name;
    return v;
}

// A symbol's value, worked out from its definition the first time it is needed. Faults of the
// definition are recorded where the definition is assembled, not where it is used.
Value FileAssembler::SymbolValue(Symbol& s) {
    switch (s.state) {
    case Symbol::Known:
        return Of(s.value);
    case Symbol::Failed:
        return Unknown();
    case Symbol::Evaluating:
        return Unknown(true);
    case Symbol::Pending:
        break;
    }
    return EvaluateAssignment(s, false, nullptr);
}

Value FileAssembler::EvaluateAssignment(Symbol& s, bool report, std::size_t* end) {
    if (symbolDepth_ >= MaxNesting) {
        if (report) Error(s.line, s.column, "symbols defined through too many others");
        return Unknown();
    }
    ++symbolDepth_;
    s.state = Symbol::Evaluating;
    // "." in a definition is the address of its own line.
    Cursor c = At(s.line, s.column, lines_[s.line].start, report);
    Value v = Expression(c);
    --symbolDepth_;
    if (end) *end = c.pos;
    if (v.ok && v.known) {
        s.state = Symbol::Known;
        s.value = v.value;
    } else {
        s.state = pass_ == 2 ? Symbol::Failed : Symbol::Pending; // in pass 1, perhaps later
    }
    if (!v.ok) v = Unknown();
    return v;
}

std::optional<std::int64_t> FileAssembler::LayoutValue(std::size_t line, std::size_t& pos,
                                                       std::string_view what) {
    Cursor c = At(line, pos, addr_, true);
    const std::size_t start = SkipBlanks(c.text, pos);
    const Value v = Expression(c);
    pos = c.pos;
    if (!v.ok) return std::nullopt;
    if (!v.known) {
        Error(line, start,
              "the value of " + std::string(what) + " must be known here, but '" + v.unknownName +
                  "' is not defined above this line");
        return std::nullopt;
    }
    if (!Trailing(line, pos)) return std::nullopt;
    return v.value;
}

std::vector<std::pair<Value, std::size_t>> FileAssembler::ValueList(std::size_t line,
                                                                    std::size_t& pos, bool report) {
    std::vector<std::pair<Value, std::size_t>> items;
    const Line& l = lines_[line];
    for (;;) {
        Cursor c = At(line, pos, l.addr, report);
        const std::size_t start = SkipBlanks(l.code, pos);
        const Value v = Expression(c);
        items.emplace_back(v, start);
        pos = c.pos;
        if (!v.ok) {
            pos = l.code.size(); // nothing more to say about this line
            break;
        }
        const std::size_t next = SkipBlanks(l.code, pos);
        if (next >= l.code.size() || l.code[next] != ',') break;
        pos = next + 1;
    }
    return items;
}

bool FileAssembler::ReadNumberHook(bool& outOfRange) {
    const Line& l = lines_[currentLine_];
    Cursor c{AsmText,      static_cast<std::size_t>(AsmPos - 1),
             currentLine_, BusAddr,
             l.radix,      pass_ == 2 && !quiet_};
    numberStart_ = SkipBlanks(c.text, c.pos);
    if (numberStart_ >= c.text.size())
        return false; // a missing operand, which is said better later
    const Value v = Expression(c);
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
                  "value " + SignedHex(value) + " does not fit in 16 bits");
        numberFault_ = true;
    }
    outOfRange = value < 0 || value > 0xFFFF;
    AsmWords[static_cast<std::size_t>(AsmCount)] = static_cast<Word>(value);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Listing:   AAAA  WWWW WWWW WWWW  source

std::string FileAssembler::Listing() const {
    std::string out;
    auto row = [&](std::string addr, std::string data, const std::string& text) {
        data.resize(ListDataWidth, ' ');
        std::string r = addr + "  " + data + "  " + text;
        r.erase(r.find_last_not_of(' ') + 1);
        out += r + "\n";
    };
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        std::string addr = "    ";
        if (l.labelled) addr = Hex(l.start, 4);
        if (l.kind == Kind::Instruction || l.kind == Kind::Directive) addr = Hex(l.addr, 4);
        if (l.kind == Kind::Directive &&
            (l.directive == Directive::Radix || l.directive == Directive::Include) && !l.labelled)
            addr = "    ";
        if (l.kind == Kind::Assign) {
            const auto it = symbols_.find(
                LowerName(std::string_view(l.code).substr(l.stmt, WordLength(l.code, l.stmt))));
            row(addr, "=" + SignedHex(it->second.value), l.text);
            continue;
        }
        const bool words = l.kind == Kind::Instruction ||
                           (l.kind == Kind::Directive && l.directive == Directive::Word);
        const std::size_t step = words ? 2 : 1;
        const std::size_t perRow = words ? ListWordsPerRow : ListBytesPerRow;
        std::vector<std::string> cells;
        for (std::size_t k = 0; l.emitted && k + step <= l.size; k += step) {
            const std::size_t a = l.addr + k;
            cells.push_back(words ? Hex(image_[a] | image_[a + 1] << 8, 4) : Hex(image_[a], 2));
        }
        std::size_t k = 0;
        do {
            std::string data;
            for (std::size_t j = k; j < cells.size() && j < k + perRow; ++j)
                data += (j > k ? " " : "") + cells[j];
            row(k == 0 ? addr : Hex(l.addr + k * step, 4), data, k == 0 ? l.text : "");
            k += perRow;
        } while (k < cells.size());
    }
    out += "\nSymbols\n";
    for (const auto& [key, s] : symbols_) {
        std::string name = s.name;
        name.resize(std::max<std::size_t>(name.size() + 1, 16), ' ');
        out += name + SignedHex(s.value) + "\n";
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

AsmResult FileAssembler::Run(const std::string& name, const std::string* given) {
    AsmResult result;
    std::string text, why;
    if (given) {
        text = *given;
    } else if (!LoadFile(name, text, why)) {
        FileError(name, "cannot read: " + why);
        result.errors.push_back(errors_.back().error);
        result.errorCount = 1;
        return result;
    }
    std::error_code ec;
    std::filesystem::path identity = std::filesystem::canonical(name, ec);
    if (ec) identity = std::filesystem::absolute(name, ec).lexically_normal();
    files_.push_back({name, identity});

    {
        LineAssemblerSession session(this);
        pass_ = 1;
        ReadSource(0, text);
        pass_ = 2;
        for (std::size_t i = 0; i < lines_.size(); ++i) Statement(i);
    }

    if (!errors_.empty()) {
        std::stable_sort(errors_.begin(), errors_.end(), [](const Recorded& a, const Recorded& b) {
            return std::tie(a.line, a.pos) < std::tie(b.line, b.pos);
        });
        result.errorCount = errors_.size();
        for (std::size_t i = 0; i < errors_.size() && i < MaxAsmErrorsShown; ++i)
            result.errors.push_back(errors_[i].error);
        return result;
    }

    std::uint32_t first = 0, last = 0;
    if (options_.range) {
        first = options_.range->first;
        last = options_.range->last;
    } else {
        std::uint32_t a = 0;
        while (a < AddressEnd && owner_[a] == 0) ++a;
        first = a;
        last = a;
        for (std::uint32_t b = a; b < AddressEnd; ++b)
            if (owner_[b] != 0) last = b;
    }
    result.origin = static_cast<Word>(first);
    if (first < AddressEnd) result.image.assign(image_.begin() + first, image_.begin() + last + 1);
    if (options_.listing) result.listing = Listing();
    for (const SourceFile& f : files_)
        if (std::find(result.files.begin(), result.files.end(), f.path) == result.files.end())
            result.files.push_back(f.path);
    return result;
}

} // namespace

// The assembler holds the whole address space twice over: on the heap, not the stack.
AsmResult AssembleFile(const std::string& path, const AsmOptions& options) {
    return std::make_unique<FileAssembler>(options)->Run(path, nullptr);
}

AsmResult AssembleText(std::string_view text, const std::string& name, const AsmOptions& options) {
    const std::string copy(text);
    return std::make_unique<FileAssembler>(options)->Run(name, &copy);
}

std::string ErrorText(const AsmError& e) {
    if (e.line == 0) return e.file + ": " + e.message;
    return e.file + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " +
           e.message;
}

} // namespace ravo
