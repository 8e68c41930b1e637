/*
 * Assembles a source file and everything it includes in two passes over one flat list of lines.
 * Pass 1 reads each file through ReadSource and FirstPass, which strip comments and labels,
 * classify the statement, place it at the current address and read included files in place, so
 * lines_ holds the lines in assembly order. Pass 2 runs Statement on every line again, with all
 * labels placed, to evaluate assignments and emit bytes into image_, while owner_ records which
 * line wrote each address. Errors are collected, deduplicated and sorted, and only an error-free
 * run builds the image, listing and symbols.
 */
#include "tools/ravo-asm/FileAsm.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "machine/HostFile.h"
#include "tools/ravo-asm/AsmSyntax.h"
#include "tools/ravo-asm/FileAsmCore.h"

namespace ravo {

namespace {

constexpr int MaxIncludeDepth = 16; // files open within each other
constexpr std::size_t MaxErrorsKept = 10000;
// Applies to every single file read, the top one included.
constexpr std::size_t MaxSourceBytes = 16u << 20; // one file
// Only included text adds to this total, once for each time a file is included; the top file does
// not count.
constexpr std::uintmax_t MaxTotalBytes = 64u << 20;  // all files, every time they are included

// Rows of the words of an instruction or .word, or of the bytes of .byte and text, in the
// listing; both fill the same width.
constexpr std::size_t ListWordsPerRow = 3;
constexpr std::size_t ListBytesPerRow = 5;
// Three words "WWWW WWWW WWWW" and five bytes "BB BB BB BB BB" are both 14 characters, so the
// source column lines up either way.
constexpr std::size_t ListDataWidth = 14;

struct DirectiveName {
    std::string_view name;
    AsmDirective directive;
};

// Looked up by the lowercased name after the dot, so ".ORG" and ".org" are the same directive.
constexpr std::array<DirectiveName, 10> Directives = {{
    {"radix", AsmDirective::Radix},
    {"org", AsmDirective::Org},
    {"word", AsmDirective::Word},
    {"byte", AsmDirective::Byte},
    {"ascii", AsmDirective::Ascii},
    {"asciz", AsmDirective::Asciz},
    {"even", AsmDirective::Even},
    {"blkb", AsmDirective::Blkb},
    {"blkw", AsmDirective::Blkw},
    {"include", AsmDirective::Include},
}};

} // namespace

// ---------------------------------------------------------------------------------------------
// Errors

void FileAssembler::Error(std::size_t line, std::size_t pos, std::string message) {
    // While quiet_ is set nothing is recorded, and past MaxErrorsKept further errors are dropped
    // silently.
    if (quiet_ || errors_.size() >= MaxErrorsKept) return;
    if (!seen_.emplace(line, pos, message).second) return; // both passes may meet a fault
    const AsmLine& l = lines_[line];
    // The column is pos + 1 because positions in code count from 0 and reported columns from 1.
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
    FileFault fault;
    // On success text holds the whole file; on failure the fault picks a short reason, and any
    // other fault keeps ReadWholeFile's own message after "cannot be read: ".
    if (ReadWholeFile(path, MaxSourceBytes, text, why, &fault)) return true;
    switch (fault) {
    case FileFault::Missing:
        why = "no such file";
        break;
    case FileFault::NotRegular:
        why = "not a regular file";
        break;
    case FileFault::TooLarge:
        why = "too large for a source file";
        break;
    default:
        why = "cannot be read: " + why;
        break;
    }
    return false;
}

void FileAssembler::ReadSource(int file, std::string_view text) {
    // including_ is the stack of files being read, innermost last; Include checks it for cycles
    // and its size against MaxIncludeDepth.
    including_.push_back(file);
    int number = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string_view row = text.substr(from, end - from);
        // One trailing carriage return is dropped so CRLF files read like LF ones; a final newline
        // adds no empty line, since the loop ends once from reaches the size.
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        from = end + 1;
        AsmLine l;
        l.file = file;
        l.number = ++number;
        l.text = row;
        lines_.push_back(std::move(l));
        // Each line goes through pass 1 as soon as it is read, so an .include reads the whole
        // included file here, before the next line of this one, and lines_ ends up in assembly
        // order.
        FirstPass(lines_.size() - 1);
    }
    including_.pop_back();
}

void FileAssembler::DefineName(std::size_t line, std::size_t pos, std::string_view name,
                               bool label) {
    // Register names and names made only of hexadecimal digits would be ambiguous in operands, so
    // both are refused before anything is stored.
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
    AsmSymbol s;
    s.name = name;
    s.label = label;
    s.line = line;
    // A label's value is the address where its line starts, known at once; an assigned symbol gets
    // its value only when pass 2 evaluates it.
    if (label) {
        s.state = AsmSymbol::Known;
        s.value = lines_[line].start;
    }
    // Keys are lowercased, so names are compared without case; on a duplicate the first definition
    // stays and the error points back to it.
    const auto [it, added] = symbols_.emplace(LowerName(name), s);
    if (!added) {
        const AsmLine& first = lines_[it->second.line];
        Error(line, pos,
              "'" + std::string(name) + "' is already defined (at " +
                  files_[static_cast<std::size_t>(first.file)].path + ":" +
                  std::to_string(first.number) + ")");
    }
}

void FileAssembler::FirstPass(std::size_t index) {
    AsmLine& l = lines_[index];
    // Each line keeps the base and the address that were in force when pass 1 read it.
    l.radix = radix_;
    // start is the address before anything on the line and stays the labels' value, while addr may
    // move, e.g. with .org. A line that starts odd takes the oddSince of the line before if set,
    // else its own index, so a whole odd run shares the index of its first line.
    l.start = l.addr = addr_;
    // Lines are read in order, so the line before this one is the last that moved the address.
    if (addr_ & 1)
        l.oddSince = index > 0 && lines_[index - 1].oddSince ? lines_[index - 1].oddSince : index;

    std::string& code = l.code;
    code = l.text.substr(0, CommentStart(l.text));
    // Tabs become spaces one for one, so every position in code is still the column in text that
    // error reports use.
    std::replace(code.begin(), code.end(), '\t', ' ');

    // Labels: "name:" at the start, any number of them.
    std::size_t pos = SkipBlanks(code, 0);
    for (;;) {
        const std::size_t n = WordLength(code, pos);
        // A word counts as a label only when a colon follows it directly; in "loop :" it does not.
        if (n == 0 || pos + n >= code.size() || code[pos + n] != ':') break;
        // A bad name is reported, but the line still counts as labelled and the loop goes on to
        // any further labels.
        if (!IsNameStart(code[pos]))
            Error(index, pos, "'" + code.substr(pos, n) + "' is no name for a label");
        else
            DefineName(index, pos, std::string_view(code).substr(pos, n), true);
        l.labelled = true;
        // The label and its colon are blanked instead of cut out, keeping positions equal to
        // columns, and the rest of the line is parsed as if the label were not there.
        std::fill_n(code.begin() + static_cast<std::ptrdiff_t>(pos), n + 1, ' ');
        pos = SkipBlanks(code, pos + n + 1);
    }

    l.stmt = pos;
    if (pos >= code.size()) {
        l.kind = AsmStatement::None;
    } else if (const std::size_t n = WordLength(code, pos);
               n > 0 && IsNameStart(code[pos]) && SkipBlanks(code, pos + n) < code.size() &&
               code[SkipBlanks(code, pos + n)] == '=') {
        l.kind = AsmStatement::Assign;
        DefineName(index, pos, std::string_view(code).substr(pos, n), false);
        const auto it = symbols_.find(LowerName(std::string_view(code).substr(pos, n)));
        // Only the line that really defined the name stores the column just after '=', where
        // evaluation starts; a duplicate leaves the first definition's column alone.
        if (it != symbols_.end() && it->second.line == index)
            it->second.column = SkipBlanks(code, pos + n) + 1;
    } else if (code[pos] == '.' && pos + 1 < code.size() && IsLetter(code[pos + 1])) {
        l.kind = AsmStatement::Directive;
        const std::size_t len = WordLength(code, pos + 1);
        const std::string name = LowerName(std::string_view(code).substr(pos + 1, len));
        const auto found = std::find_if(Directives.begin(), Directives.end(),
                                        [&](const DirectiveName& d) { return d.name == name; });
        if (found == Directives.end()) {
            Error(index, pos, "unknown directive '." + code.substr(pos + 1, len) + "'");
            // An unknown directive becomes an empty statement, so neither pass lays out or emits
            // anything for it.
            l.kind = AsmStatement::None;
        } else {
            l.directive = found->directive;
        }
    } else {
        l.kind = AsmStatement::Instruction;
    }
    // The pass 1 work for the statement (layout, includes, radix) runs now, while addr_ and radix_
    // still hold this line's state.
    Statement(index);
}

void FileAssembler::Include(std::size_t index, std::size_t pos) {
    const AsmLine& l = lines_[index];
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
    // Text after the closing quote is refused before any file is opened.
    if (!Trailing(index, q.end)) return;
    if (q.bytes.empty()) {
        Error(index, pos, "empty file name");
        return;
    }
    // including_ holds the current file too, so the sixteenth open file cannot include a
    // seventeenth.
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
        // Marks the error so Run sorts it ahead of all others; the line test guards against Error
        // having dropped this message, which would mark some other error.
        if (!errors_.empty() && errors_.back().line == index) errors_.back().missingFile = true;
        return;
    }
    totalBytes_ += text.size();
    // The size is added before the check and never taken back, so once the total is exceeded every
    // later include fails too.
    if (totalBytes_ > MaxTotalBytes) {
        Error(index, pos, "too much source in all (more than 64 MiB with every include)");
        return;
    }
    std::error_code ec;
    // The identity is the canonical path, or the normalised absolute one when canonical fails, so
    // two spellings of one file compare equal.
    std::filesystem::path identity = std::filesystem::canonical(path, ec);
    if (ec) identity = std::filesystem::absolute(path, ec).lexically_normal();
    // Only files still open are compared, so a file may be included again once an earlier include
    // of it has finished; files_ then gets one entry per include.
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
    AsmLine& l = lines_[line];
    l.addr = addr_;
    l.size = size;
    // The size is clipped to what is left before AsmAddressEnd, so addr_ stops there instead of
    // going past it.
    if (addr_ + size > AsmAddressEnd) {
        Error(line, l.stmt, "goes past the end of the address space (FFFF)");
        l.size = AsmAddressEnd - addr_;
    }
    addr_ += l.size;
}

// One fault however many words and instructions follow at odd addresses (a stray byte before an
// include makes every one of the included file odd): placed at the line that made the address
// odd, where the fix goes.
void FileAssembler::OddAddress(std::size_t line, const char* what) {
    const AsmLine& l = lines_[line];
    if (quiet_) return;
    if (l.oddSince == 0) { // not reached: the address starts even
        Error(line, l.stmt, std::string(what) + " at an odd address (put .even before them)");
        return;
    }
    // oddReported_ holds the index of a run's first line, so a whole run of odd words or
    // instructions gives one error.
    if (!oddReported_.insert(l.oddSince).second) return;
    // origin is the line before the run, the one whose size made the address odd; lines_[origin +
    // 1].start is the first odd address.
    const std::size_t origin = l.oddSince - 1;
    Error(origin, lines_[origin].stmt,
          "the address is odd after this line (" + AsmHex(lines_[origin + 1].start, 4) + "), but " +
              what + " at " + files_[static_cast<std::size_t>(l.file)].path + ":" +
              std::to_string(l.number) + " must start at an even one (put .even after this line)");
}

void FileAssembler::Emit(std::size_t line, const std::vector<Byte>& bytes) {
    AsmLine& l = lines_[line];
    bool outside = false;
    std::uint32_t overlap = 0;
    // Bytes at or past AsmAddressEnd are dropped; bytes outside the range are still written and
    // only reported, and Run later cuts the image to the range.
    for (std::size_t i = 0; i < bytes.size() && l.addr + i < AsmAddressEnd; ++i) {
        const std::uint32_t a = l.addr + static_cast<std::uint32_t>(i);
        if (options_.range && (a < options_.range->first || a > options_.range->last))
            outside = true;
        // owner_ holds the line index plus one, so 0 means free; the first line to write an
        // address keeps it, later writers are skipped, and the first conflicting owner is named
        // once.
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
              "outside the output range " + AsmHex(options_.range->first, 4) + ":" +
                  AsmHex(options_.range->last, 4));
    if (overlap != 0) {
        const AsmLine& other = lines_[overlap - 1];
        Error(line, l.stmt,
              "overlaps bytes already assembled by " +
                  files_[static_cast<std::size_t>(other.file)].path + ":" +
                  std::to_string(other.number));
    }
}

void FileAssembler::Statement(std::size_t line) {
    switch (lines_[line].kind) {
    case AsmStatement::None:
        break;
    case AsmStatement::Assign:
        // Assignments wait for pass 2, when every label already has its address.
        if (pass_ == 2) Assignment(line);
        break;
    case AsmStatement::Directive:
        DirectiveStatement(line);
        break;
    case AsmStatement::Instruction:
        InstructionStatement(line);
        break;
    }
}

void FileAssembler::Assignment(std::size_t line) {
    const AsmLine& l = lines_[line];
    const auto it = symbols_.find(
        LowerName(std::string_view(l.code).substr(l.stmt, WordLength(l.code, l.stmt))));
    // A name refused at definition, or a duplicate that did not replace the first, is not
    // evaluated here; its error is already recorded.
    if (it == symbols_.end() || it->second.line != line) return; // refused when it was defined
    std::size_t end = 0;
    const AsmValue v = EvaluateAssignment(it->second, true, &end);
    if (v.ok) Trailing(line, end);
}

void FileAssembler::DirectiveStatement(std::size_t line) {
    AsmLine& l = lines_[line];
    // pos is just after the directive name, where its operands start.
    std::size_t pos = l.stmt + 1 + WordLength(l.code, l.stmt + 1);
    const bool first = pass_ == 1;

    switch (l.directive) {
    case AsmDirective::Radix: {
        if (!first) return;
        pos = SkipBlanks(l.code, pos);
        const std::size_t n = WordLength(l.code, pos);
        int value = 0;
        // The loop stops once the value passes 16 and turns any non-digit into 99, so nothing
        // overflows and "1x" or "100" are both refused, while "8", "10" and "16" are accepted.
        for (std::size_t i = 0; i < n && value <= 16; ++i)
            value = IsDecimalDigit(l.code[pos + i]) ? value * 10 + (l.code[pos + i] - '0') : 99;
        if (n == 0 || value < 8 || value > 16) {
            Error(line, pos, "the radix is a decimal number from 8 to 16");
            return;
        }
        // Each line took radix_ in FirstPass, so the new base applies from the next line on.
        if (Trailing(line, pos + n)) radix_ = value;
        return;
    }
    case AsmDirective::Org: {
        if (!first) return;
        // Like every directive that moves the address, .org acts only in pass 1; pass 2 finds the
        // address in l.addr.
        const auto value = LayoutValue(line, pos, ".org");
        if (!value) return;
        if (*value < 0 || *value > 0xFFFF) {
            Error(line, l.stmt, "address " + AsmSignedHex(*value) + " is outside 0000 to FFFF");
            return;
        }
        l.addr = addr_ = static_cast<std::uint32_t>(*value);
        return;
    }
    case AsmDirective::Even:
        if (!first) return;
        Trailing(line, pos);
        // Adds one when addr_ is odd and nothing when it is even; no byte is emitted, so the
        // skipped address has no owner.
        addr_ += addr_ & 1;
        return;
    case AsmDirective::Blkb:
    case AsmDirective::Blkw: {
        if (!first) return;
        const auto value =
            LayoutValue(line, pos, l.directive == AsmDirective::Blkb ? ".blkb" : ".blkw");
        if (!value) return;
        // .blkw 3 at 8000 reserves six bytes and leaves addr_ at 8006; a negative count or one
        // running past the end is refused and addr_ stays put.
        const std::int64_t bytes = *value * (l.directive == AsmDirective::Blkw ? 2 : 1);
        if (*value < 0 || addr_ + bytes > AsmAddressEnd) {
            Error(line, l.stmt,
                  "cannot reserve " + AsmSignedHex(*value) + " from " + AsmHex(addr_, 4));
            return;
        }
        l.addr = addr_;
        addr_ += static_cast<std::uint32_t>(bytes);
        return;
    }
    case AsmDirective::Include:
        if (first) Include(line, pos);
        return;
    case AsmDirective::Word:
    case AsmDirective::Byte: {
        const bool words = l.directive == AsmDirective::Word;
        // In pass 1 only the number of items matters, to advance the address; the last argument is
        // set only in pass 2, which works with the values.
        const auto items = ValueList(line, pos, !first);
        if (first) {
            Advance(line, static_cast<std::uint32_t>(items.size() * (words ? 2 : 1)));
            return;
        }
        if (items.empty()) return; // reported by ValueList
        if (!Trailing(line, pos)) return;
        if (words && (l.addr & 1)) {
            OddAddress(line, "the words");
            return;
        }
        // A word takes -8000 to FFFF and a byte -80 to FF, signed or unsigned: -1 as a byte gives
        // FF, and 1234 as a word gives 34 then 12, low byte first.
        const std::int64_t low = words ? -0x8000 : -0x80, high = words ? 0xFFFF : 0xFF;
        std::vector<Byte> bytes;
        bool good = true;
        for (const auto& [v, at] : items) {
            if (!v.ok || !v.known) {
                good = false;
            } else if (v.value < low || v.value > high) {
                Error(line, at,
                      "value " + AsmSignedHex(v.value) + " does not fit in a " +
                          (words ? "word" : "byte"));
                good = false;
            }
            // Bytes are still pushed for refused items, but nothing is emitted unless every item
            // is good.
            bytes.push_back(static_cast<Byte>(v.value));
            if (words) bytes.push_back(static_cast<Byte>(v.value >> 8));
        }
        if (good) Emit(line, bytes);
        return;
    }
    case AsmDirective::Ascii:
    case AsmDirective::Asciz: {
        pos = SkipBlanks(l.code, pos);
        Quoted q;
        if (pos < l.code.size() && l.code[pos] == '"')
            q = ReadQuoted(l.code, pos);
        else
            q.error = "expected text in double quotes", q.end = pos;
        // .asciz adds the terminating zero before the size is taken, so pass 1 reserves room for
        // it.
        if (l.directive == AsmDirective::Asciz) q.bytes += '\0';
        if (first) {
            // Pass 1 advances even when the text is malformed, by whatever bytes were read; the
            // error is reported in pass 2 only.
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

// ---------------------------------------------------------------------------------------------
// Listing:   AAAA  WWWW WWWW WWWW  source

std::string FileAssembler::Listing() const {
    std::string out;
    // Each row is the address, two spaces, the data padded to ListDataWidth, two spaces and the
    // source; trailing spaces are cut, so a row without source ends after its data.
    auto row = [&](std::string addr, std::string data, const std::string& text) {
        data.resize(ListDataWidth, ' ');
        std::string r = addr + "  " + data + "  " + text;
        r.erase(r.find_last_not_of(' ') + 1);
        out += r + "\n";
    };
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const AsmLine& l = lines_[i];
        // The address column is blank by default, shows the line start for a label and the
        // statement's address for an instruction or directive; .radix and .include show none
        // unless labelled.
        std::string addr = "    ";
        if (l.labelled) addr = AsmHex(l.start, 4);
        if (l.kind == AsmStatement::Instruction || l.kind == AsmStatement::Directive)
            addr = AsmHex(l.addr, 4);
        if (l.kind == AsmStatement::Directive &&
            (l.directive == AsmDirective::Radix || l.directive == AsmDirective::Include) &&
            !l.labelled)
            addr = "    ";
        if (l.kind == AsmStatement::Assign) {
            const auto it = symbols_.find(
                LowerName(std::string_view(l.code).substr(l.stmt, WordLength(l.code, l.stmt))));
            // The listing is built only after an error-free run, so the name on every assignment
            // line was defined by that line and the lookup finds it.
            row(addr, "=" + AsmSignedHex(it->second.value), l.text);
            continue;
        }
        const bool words = l.kind == AsmStatement::Instruction ||
                           (l.kind == AsmStatement::Directive && l.directive == AsmDirective::Word);
        const std::size_t step = words ? 2 : 1;
        const std::size_t perRow = words ? ListWordsPerRow : ListBytesPerRow;
        std::vector<std::string> cells;
        // Cells come only from emitted lines, and only whole cells fit; words are read from image_
        // low byte first.
        for (std::size_t k = 0; l.emitted && k + step <= l.size; k += step) {
            const std::size_t a = l.addr + k;
            cells.push_back(words ? AsmHex(image_[a] | image_[a + 1] << 8, 4)
                                  : AsmHex(image_[a], 2));
        }
        std::size_t k = 0;
        // At least one row is printed even with no cells; later rows carry the address of their
        // first cell and no source, e.g. seven .byte values at 8000 give five at 8000 and two at
        // 8005.
        do {
            std::string data;
            for (std::size_t j = k; j < cells.size() && j < k + perRow; ++j)
                data += (j > k ? " " : "") + cells[j];
            row(k == 0 ? addr : AsmHex(l.addr + k * step, 4), data, k == 0 ? l.text : "");
            k += perRow;
        } while (k < cells.size());
    }
    out += "\nSymbols\n";
    for (const auto& [key, s] : symbols_) {
        std::string name = s.name;
        // Names are padded to 16 columns with at least one space after, so a long name stays apart
        // from its value.
        name.resize(std::max<std::size_t>(name.size() + 1, 16), ' ');
        out += name + AsmSignedHex(s.value) + "\n";
    }
    return out;
}

std::vector<Symbol> FileAssembler::Symbols() const {
    // A label labels an instruction when the first statement at or after its line is one, at
    // the label's address (a label alone on a line names what the next line holds).
    const auto labelsCode = [&](const AsmSymbol& s) {
        for (std::size_t i = s.line; i < lines_.size(); ++i) {
            const AsmLine& l = lines_[i];
            if (l.kind == AsmStatement::None || l.kind == AsmStatement::Assign) continue;
            return l.kind == AsmStatement::Instruction && l.addr == s.value;
        }
        return false;
    };
    // A label is code or data; a symbol is data when an instruction reaches memory through it,
    // otherwise a value (a constant, a count, a command byte), never shown as an address.
    const auto kindOf = [&](const AsmSymbol& s) {
        if (s.label) return labelsCode(s) ? SymbolKind::Code : SymbolKind::Data;
        return s.memory ? SymbolKind::Data : SymbolKind::Value;
    };
    std::vector<std::pair<const AsmSymbol*, SymbolKind>> kept;
    for (const auto& [key, s] : symbols_)
        // Names for what is no 16-bit number, or that a symbol file does not take, are left out.
        if (s.state == AsmSymbol::Known && s.value >= 0 && s.value <= 0xFFFF &&
            IsSymbolName(s.name))
            kept.push_back({&s, kindOf(s)});
    // Sorted by value, and by defining line among equal values, so names for one address keep
    // source order.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first->value, a.first->line) < std::tie(b.first->value, b.first->line);
    });
    std::vector<Symbol> out;
    for (const auto& [s, kind] : kept) out.push_back({s->name, static_cast<Word>(s->value), kind});
    return out;
}

// ---------------------------------------------------------------------------------------------

AsmResult FileAssembler::Run(const std::string& name, const std::string* given) {
    AsmResult result;
    std::string text, why;
    // Given text is used as it is and never read from disk, but its name still serves in error
    // messages and as the base for include paths.
    if (given) {
        text = *given;
    } else if (!LoadFile(name, text, why)) {
        // A top file that cannot be read ends the run before either pass, with this single error.
        FileError(name, "cannot read: " + why);
        result.errors.push_back(errors_.back().error);
        result.errorCount = 1;
        return result;
    }
    std::error_code ec;
    // The top file's identity is taken the same way as for includes, so a file that includes the
    // top file is caught as a cycle.
    std::filesystem::path identity = std::filesystem::canonical(name, ec);
    if (ec) identity = std::filesystem::absolute(name, ec).lexically_normal();
    files_.push_back({name, identity});

    {
        // The session object lives across both passes and ends before the results are gathered.
        LineAssemblerSession session(this);
        pass_ = 1;
        ReadSource(0, text);
        pass_ = 2;
        // Pass 2 walks the flat lines_ list, so included lines are handled in place without
        // reading any file again.
        for (std::size_t i = 0; i < lines_.size(); ++i) Statement(i);
    }

    if (!errors_.empty()) {
        // In source order, but a file that could not be included first: the names it would
        // have defined are undefined everywhere before it.
        std::stable_sort(errors_.begin(), errors_.end(), [](const Recorded& a, const Recorded& b) {
            return std::tuple(!a.missingFile, a.line, a.pos) <
                   std::tuple(!b.missingFile, b.line, b.pos);
        });
        // errorCount counts every error kept; only the first MaxAsmErrorsShown go into
        // result.errors.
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
        // Without a range the image spans the lowest to the highest owned address, gaps included;
        // if nothing was assembled, first reaches AsmAddressEnd and the image stays empty.
        std::uint32_t a = 0;
        while (a < AsmAddressEnd && owner_[a] == 0) ++a;
        first = a;
        last = a;
        for (std::uint32_t b = a; b < AsmAddressEnd; ++b)
            if (owner_[b] != 0) last = b;
    }
    result.origin = static_cast<Word>(first);
    if (first < AsmAddressEnd)
        result.image.assign(image_.begin() + first, image_.begin() + last + 1);
    // Listing and symbols are built only when asked for, after the error check, so both see a
    // complete image.
    if (options_.listing) result.listing = Listing();
    if (options_.symbols) result.symbols = Symbols();
    for (const AsmSourceFile& f : files_)
        if (std::find(result.files.begin(), result.files.end(), f.path) == result.files.end())
            result.files.push_back(f.path);
    return result;
}

// The assembler holds the whole address space twice over: on the heap, not the stack.
AsmResult AssembleFile(const std::string& path, const AsmOptions& options) {
    return std::make_unique<FileAssembler>(options)->Run(path, nullptr);
}

AsmResult AssembleText(std::string_view text, const std::string& name, const AsmOptions& options) {
    // Run takes a pointer to a std::string, so the view is copied into one that lives through the
    // call.
    const std::string copy(text);
    return std::make_unique<FileAssembler>(options)->Run(name, &copy);
}

std::string ErrorText(const AsmError& e) {
    if (e.line == 0) return e.file + ": " + e.message;
    return e.file + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " +
           e.message;
}

} // namespace ravo
