/*
 * Turns a raw memory image back into ravo-asm source that assembles to the same bytes. A
 * Disassembler follows code through a worklist from the entry points: the reset address, the
 * nonzero vectors, the address tables, the code symbols and each --entry. It keeps an instruction
 * only when ravo-asm assembles its text back to the same words. Run then emits the whole source,
 * assembles it and demotes to data each instruction blamed for an error or a differing byte,
 * repeating up to MaxRetries times before it falls back to plain data. Emit records which
 * instruction each output line holds, so the assembler's error lines map back to addresses.
 */
#include "tools/ravo-dis/Dis.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "debugger/Breakpoints.h"
#include "debugger/Numbers.h"
#include "debugger/Pdp11dis.h"
#include "debugger/Xrefs.h"
#include "machine/HostFile.h"
#include "tools/ravo-asm/AsmSyntax.h"
#include "tools/ravo-asm/FileAsm.h"

namespace ravo {

namespace {

// It is followed only when the image covers it; otherwise Run starts from the other entries alone.
constexpr Word ResetAddress = 0xF600; // where the processor starts
// The trap and interrupt vectors: each holds the address of its handler, then a PSW.
constexpr Word Vectors[] = {0x04, 0x08, 0x0C, 0x10, 0x18, 0x1C, 0x40, 0xC0, 0xC4, 0xC8};
constexpr std::size_t AsciiRunMin = 4; // printable bytes in a row that become .ascii
constexpr int WordsPerLine = 8;
constexpr std::size_t BlankRunMin = 32; // 0xFF runs this long become .blkb
// The number of emit, assemble and demote rounds Run tries before it writes the whole image as
// data.
constexpr int MaxRetries = 16;
// PadTo always leaves at least one space after the text, so a longer text pushes its comment
// further right instead of cutting it.
constexpr std::size_t CommentColumn = 40;

// Upper-case and zero-padded to at least digits: Hex(0x1F, 4) is "001F", and Hex(0xF600, 1) is
// "F600".
std::string Hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// A number as ravo-asm reads it in base 16: a leading letter digit needs a 0 before it.
std::string AsmNumber(unsigned value) {
    // Example: 0xF600 gives "F600", whose first character is a letter, so it is written "0F600".
    // 0x1234 stays "1234". Under .radix 16 both read back as the same value.
    std::string text = Hex(value, 1);
    return text[0] > '9' ? "0" + text : text;
}

// It has the NumberWriter shape, so DisassembleImage can install it as DisNumberText; instruction
// operands are then written exactly as the data lines are.
std::string AsmWordNumber(Word value) { return AsmNumber(value); }

// A byte .ascii writes as itself: printable, and no quote or backslash, which need escapes.
bool PlainText(Byte b) { return b >= 0x20 && b < 0x7F && b != '"' && b != '\\'; }

// Example: a 10-character text padded to column 40 becomes 40 characters, and a 45-character text
// becomes 46, so a comment never touches the code.
std::string PadTo(std::string text, std::size_t column) {
    text.resize(std::max(text.size() + 1, column), ' ');
    return text;
}

// Printable ASCII of bytes, "." for the rest; empty when fewer than half are printable.
std::string TextComment(const Byte* bytes, std::size_t n) {
    // Example: of 4 bytes with 2 printable, 2*2 >= 4, so the quoted text is returned; with 1
    // printable it is empty. The printable > 0 term makes n == 0 give the empty string.
    std::string text;
    std::size_t printable = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool p = bytes[i] >= 0x20 && bytes[i] < 0x7F;
        printable += p;
        text += p ? static_cast<char>(bytes[i]) : '.';
    }
    return printable * 2 >= n && printable > 0 ? "\"" + text + "\"" : std::string();
}

// Holds references to the caller's image and options, so both must outlive it. The per-byte
// vectors are indexed by address minus org_; Follow fills them and Demote clears one instruction's
// share again.
class Disassembler {
  public:
    Disassembler(const std::vector<Byte>& image, const DisOptions& options)
        : image_(image), org_(options.org), end_(options.org + image.size()),
          length_(image.size(), 0), inCode_(image.size(), false), options_(options) {}

    std::string Run();

  private:
    bool InImage(std::uint32_t a) const { return a >= org_ && a < end_; }
    // Outside the image every byte reads 0xFF, as ravo-asm leaves it.
    Byte ByteAt(std::uint32_t a) const { return InImage(a) ? image_[a - org_] : Byte{0xFF}; }
    // Low byte first. A word that straddles the image's end reads its missing half as 0xFF.
    Word WordAt(std::uint32_t a) const { return static_cast<Word>(ByteAt(a) | ByteAt(a + 1) << 8); }
    bool IsStart(std::uint32_t a) const { return InImage(a) && length_[a - org_] > 0; }

    void TakeNames();
    void Follow(std::deque<std::uint32_t> work);
    bool Decode(std::uint32_t a, int& length);
    void Successors(std::uint32_t a, int length, std::deque<std::uint32_t>& work);
    void Target(std::uint32_t a, std::deque<std::uint32_t>& work);
    void Demote(std::uint32_t a);
    std::string UniqueName(std::string name);
    std::string Emit();
    void EmitData(std::string& out, std::uint32_t from, std::uint32_t to);
    std::string InstructionText(std::uint32_t a, const Disassembly& d) const;

    const std::vector<Byte>& image_;
    std::uint32_t org_, end_;
    std::vector<int> length_;  // instruction length in bytes at its first byte, else 0
    std::vector<bool> inCode_; // the byte belongs to an instruction
    const DisOptions& options_;
    std::map<std::uint32_t, std::string> names_; // address -> name ravo-asm takes
    std::set<std::string> taken_;                // lower-case names in use
    // Comment lines put under the heading: one per renamed symbol, or the single notice of the
    // all-data fallback.
    std::vector<std::string> notes_;
    // Addresses reached as entries or as branch or jump destinations; after Follow, each one
    // without a name gets an "L" label if it starts a line.
    std::set<std::uint32_t> targets_;
    std::set<std::uint32_t> bad_; // instructions that did not assemble back: data
    // Code that was reached but did not assemble back to its words: its text, for a comment.
    std::map<std::uint32_t, std::string> rejected_;
    // Emit pushes exactly one entry for every line it writes, EmitData included. Run relies on
    // this to turn an assembler error's 1-based line number back into an instruction address.
    std::vector<std::uint32_t> lineAddress_; // per output line: the instruction there, or ~0
};

// The disassembler asks for names through a plain function pointer.
const std::map<std::uint32_t, std::string>* CurrentNames;

// It reads whatever map CurrentNames points at; Run sets that pointer just before each Emit, and
// it has to be set before any disassembly asks for a name.
const char* NameOf(Word a) {
    const auto it = CurrentNames->find(a);
    return it == CurrentNames->end() ? nullptr : it->second.c_str();
}

// Uniqueness is checked case-insensitively through taken_. Example: if "loop" is taken, "Loop"
// tries "Loop_1", then "Loop_2", and so on; the suffix is appended to the name as given, so its
// case is kept.
std::string Disassembler::UniqueName(std::string name) {
    std::string lower = LowerName(name);
    for (int n = 1; taken_.count(lower); ++n) lower = LowerName(name + "_" + std::to_string(n));
    if (lower != LowerName(name)) name += lower.substr(name.size());
    taken_.insert(lower);
    return name;
}

// Symbols are taken in order, so for one address the earliest symbol file given wins. Every name
// that does not pass AsmTakesName is rewritten, and the rewrite is recorded as a note.
void Disassembler::TakeNames() {
    for (const Symbol& s : options_.symbols) {
        // A value is no address; the first name of an address wins.
        if (s.kind == SymbolKind::Value || names_.count(s.address)) continue;
        std::string name = s.name;
        // Example: "my-loop" becomes "my_loop". A name that still fails after that, such as one
        // whose first character is not a name start, gets a leading "_".
        if (!AsmTakesName(name)) {
            for (char& c : name)
                if (!IsNameChar(c)) c = '_';
            if (!AsmTakesName(name)) name = "_" + name;
        }
        name = UniqueName(name);
        if (name != s.name)
            notes_.push_back("\"" + s.name + "\" is written " + name +
                             " (ravo-asm takes no such name)");
        names_[s.address] = name;
    }
}

// It succeeds only for an even address whose instruction lies wholly inside the image, overlaps no
// accepted instruction, was never demoted, and assembles back from its own text to the same words.
// On success, length holds the size in bytes.
bool Disassembler::Decode(std::uint32_t a, int& length) {
    if ((a & 1) || !InImage(a) || !InImage(a + 1) || bad_.count(a)) return false;
    // Three words are read because the longest instruction has three; words past the image read as
    // 0xFF and are ignored when the instruction is shorter.
    const std::array<Word, 3> words = {WordAt(a), WordAt(a + 2), WordAt(a + 4)};
    const int row = LookupOpcode(words[0]);
    if (InstrTable[static_cast<std::size_t>(row)].Format == FmtIllegal) return false;
    const Disassembly d = DisassembleWords(static_cast<Word>(a), words);
    // Disassembly::Length counts words, so a two-word instruction gives length 4.
    length = 2 * d.Length;
    if (a + static_cast<std::uint32_t>(length) > end_) return false; // runs off the image
    // Two instructions may not share a byte; without this check, a jump into the middle of an
    // instruction would make overlapping lines that cannot both be written.
    for (int i = 0; i < length; ++i)
        if (inCode_[a - org_ + static_cast<std::uint32_t>(i)]) return false;
    // It must come back from its own text as the same words, or it is data.
    const Word busWas = BusAddr;
    // The assembler is run with BusAddr at the instruction's own address, so PC-relative operands
    // assemble to the same offsets. BusAddr is global and is put back afterwards.
    BusAddr = static_cast<Word>(a);
    SetAsmText(InstructionText(a, d));
    Assemble();
    BusAddr = busWas;
    // The text counts as the same only with AsmPos at 0 and exactly d.Length words assembled, each
    // equal to the image's word.
    bool same = AsmPos == 0 && AsmCount == d.Length;
    for (int i = 0; same && i < d.Length; ++i)
        same = AsmWords[static_cast<std::size_t>(i)] == words[static_cast<std::size_t>(i)];
    // The text is kept so that EmitData can show it beside the .word that replaces it.
    if (!same) rejected_[a] = AsmText;
    return same;
}

// A destination outside the image is neither labelled nor followed.
void Disassembler::Target(std::uint32_t a, std::deque<std::uint32_t>& work) {
    if (!InImage(a)) return;
    targets_.insert(a);
    work.push_back(a);
}

// Queues where control can go after the instruction at a. Example: for a branch at 1000 whose low
// byte is FE, the offset is -2 words, so the target is 1000+2-4 = 0FFE. For an SOB at 1000 with 3
// in its low six bits, the target is 1000+2-6 = 0FFC.
void Disassembler::Successors(std::uint32_t a, int length, std::deque<std::uint32_t>& work) {
    const Word w = WordAt(a);
    const InstrRow& row = InstrTable[static_cast<std::size_t>(LookupOpcode(w))];
    const std::uint32_t next = a + static_cast<std::uint32_t>(length);
    const std::string_view name = row.Name;
    // These end a path. Conditional branches and jsr fall through as well, because control returns
    // to the next instruction.
    bool falls = !(name == "br" || name == "jmp" || name == "rts" || name == "rti" ||
                   name == "rtt" || name == "halt");
    if (row.Format == FmtBranch)
        Target(static_cast<Word>(a + 2 + 2 * SignExtendByte(w & 0xFFu)), work);
    else if (row.Format == FmtSob)
        Target(static_cast<Word>(a + 2 - 2 * (w & 0x3Fu)), work);
    else if (name == "jmp" || name == "jsr") {
        // Only targets the instruction names itself: a PC-relative or an absolute address.
        if ((w & 0x3F) == 0x37) Target(static_cast<Word>(next + WordAt(a + 2)), work);
        // Low six bits 0x37 take the address as an offset from the next instruction; 0x1F take the
        // word itself as the address. Any other mode gives no target, so code reached only through
        // a register or memory needs --entry or --table.
        if ((w & 0x3F) == 0x1F) Target(WordAt(a + 2), work);
    }
    if (falls) work.push_back(next);
}

// Works breadth-first. An address that fails Decode is skipped and stays data, though targets_ may
// still give it a label.
void Disassembler::Follow(std::deque<std::uint32_t> work) {
    while (!work.empty()) {
        const std::uint32_t a = work.front();
        work.pop_front();
        // A start reached again is not decoded twice, which is what ends loops in the code.
        if (IsStart(a)) continue;
        int length = 0;
        if (!Decode(a, length)) continue;
        length_[a - org_] = length;
        for (int i = 0; i < length; ++i) inCode_[a - org_ + static_cast<std::uint32_t>(i)] = true;
        Successors(a, length, work);
    }
}

// The address goes into bad_ so that Decode refuses it in later rounds. Its text is kept for the
// comment, and its bytes become data. Instructions reached only through it stay code.
void Disassembler::Demote(std::uint32_t a) {
    bad_.insert(a);
    const std::array<Word, 3> words = {WordAt(a), WordAt(a + 2), WordAt(a + 4)};
    rejected_[a] = InstructionText(a, DisassembleWords(static_cast<Word>(a), words));
    // The bytes are cleared while length_ still holds the instruction's length; zeroing length_
    // first would clear nothing.
    for (int i = 0; i < length_[a - org_]; ++i)
        inCode_[a - org_ + static_cast<std::uint32_t>(i)] = false;
    length_[a - org_] = 0;
}

// The mnemonic comes padded with spaces; they are cut so that an instruction without operands has
// no trailing blanks.
std::string Disassembler::InstructionText(std::uint32_t, const Disassembly& d) const {
    std::string text = d.Mnemonic;
    text.erase(text.find_last_not_of(' ') + 1);
    if (!d.Operands.empty()) text += " " + d.Operands;
    return text;
}

// Writes the bytes [from, to) as data lines. The checks run in a fixed order: rejected
// instruction, 0xFF run, text run, single byte, then up to WordsPerLine words. Each check makes
// one line and moves a past it.
void Disassembler::EmitData(std::string& out, std::uint32_t from, std::uint32_t to) {
    std::uint32_t a = from;
    // One data line: an address comment, plus the bytes' text when TextComment finds them at least
    // half printable.
    const auto line = [&](const std::string& text, std::uint32_t at, std::uint32_t n) {
        std::string comment = "; " + Hex(at, 4);
        const std::string shown = TextComment(&image_[at - org_], n);
        if (!shown.empty()) comment += "  " + shown;
        out += PadTo("        " + text, CommentColumn) + comment + "\n";
        lineAddress_.push_back(~0u);
    };
    while (a < to) {
        // A rejected word is only written this way when both of its bytes lie before to; otherwise
        // the checks below take it.
        if (const auto it = rejected_.find(a); it != rejected_.end() && a + 1 < to) {
            out += PadTo("        .word " + AsmNumber(WordAt(a)), CommentColumn) + "; " +
                   Hex(a, 4) + "  " + it->second + " (does not assemble back)\n";
            lineAddress_.push_back(~0u);
            a += 2;
            continue;
        }
        // A long run of 0xFF is what ravo-asm leaves where nothing is assembled. The image's last
        // byte is written all the same, so that an image without --range ends where it did.
        std::uint32_t run = a;
        while (run < to && ByteAt(run) == 0xFF) ++run;
        // Example: 40 bytes of 0xFF running up to end_ give n = 39, written ".blkb 27", and then
        // ".byte 0FF" for the image's last byte.
        if (run - a >= BlankRunMin) {
            const std::uint32_t n = run == end_ ? run - a - 1 : run - a;
            out +=
                PadTo("        .blkb " + AsmNumber(n), CommentColumn) + "; " + Hex(a, 4) + "  FF\n";
            lineAddress_.push_back(~0u);
            a += n;
            if (run == end_) {
                line(".byte 0FF", a, 1);
                ++a;
            }
            continue;
        }
        // Text reads better as text; a run ends where the data does, so no label falls in it.
        std::uint32_t plain = a;
        while (plain < to && PlainText(ByteAt(plain)) && !rejected_.count(plain)) ++plain;
        // PlainText excludes quotes and backslashes, so the bytes go between quotes unescaped.
        // Each line holds at most 64 of them; the rest continue on the next pass.
        if (plain - a >= AsciiRunMin) {
            const std::uint32_t n = std::min<std::uint32_t>(plain - a, 64);
            out += PadTo("        .ascii \"" +
                             std::string(reinterpret_cast<const char*>(&image_[a - org_]), n) +
                             "\"",
                         CommentColumn) +
                   "; " + Hex(a, 4) + "\n";
            lineAddress_.push_back(~0u);
            a += n;
            continue;
        }
        // An odd address, or the last byte before to, cannot start a .word and is written as a
        // single byte.
        if ((a & 1) || a + 1 >= to) {
            line(".byte " + AsmNumber(ByteAt(a)), a, 1);
            ++a;
            continue;
        }
        std::string text = ".word ";
        const std::uint32_t start = a;
        // The first word is always taken, since the checks above have already ruled out a run at
        // a. A later word stops the line at a rejected word, a blank run or a text run, so that
        // these start their own lines.
        for (int i = 0; i < WordsPerLine && a + 1 < to && !(i > 0 && rejected_.count(a));
             ++i, a += 2) {
            // Stop before a blank run, which gets its own line.
            std::uint32_t r = a;
            while (r < to && ByteAt(r) == 0xFF) ++r;
            if (i > 0 && r - a >= BlankRunMin) break;
            // Stop before text, which gets its own line.
            r = a;
            while (r < to && PlainText(ByteAt(r))) ++r;
            if (i > 0 && r - a >= AsciiRunMin) break;
            text += (i ? "," : "") + AsmNumber(WordAt(a));
        }
        // a - start is the number of bytes taken, for the text comment.
        line(text, start, a - start);
    }
}

// Builds the whole source from the current decisions: heading, notes, .radix, equates for names
// that cannot be labels, .org, and then each address in turn, as label, instruction or data. It
// can be called again after Demote, and it resets lineAddress_ each time.
std::string Disassembler::Emit() {
    lineAddress_.clear();
    std::string out;
    const auto put = [&](const std::string& text, std::uint32_t instruction = ~0u) {
        out += text + "\n";
        lineAddress_.push_back(instruction);
    };
    put("; Disassembled by ravo-dis from " +
        (options_.imageName.empty() ? std::string("an image") : options_.imageName) + ": " +
        std::to_string(image_.size()) + " bytes at " + Hex(org_, 4) + ".");
    // The range printed is the image itself (org to end-1), which Run also uses when it checks the
    // source.
    put("; Assembles back with: ravo-asm FILE -o IMAGE --range " + Hex(org_, 4) + ":" +
        Hex(end_ - 1, 4));
    for (const std::string& note : notes_) put("; " + note);
    // All numbers below are written in base 16, which is why AsmNumber puts a 0 before a leading
    // letter.
    put("        .radix 16");

    // A name goes where a line starts; one inside an instruction or outside the image is a
    // symbol.
    std::map<std::uint32_t, std::string> labels;
    // A label is only allowed where a line starts: at an instruction's first byte, or at any byte
    // of data. A name inside an instruction or outside the image becomes an equate, as its comment
    // says.
    for (const auto& [a, name] : names_) {
        if (InImage(a) && (IsStart(a) || !inCode_[a - org_])) {
            labels[a] = name;
        } else {
            put(PadTo(name + " = " + AsmNumber(a), CommentColumn) + "; " +
                (InImage(a) ? "inside an instruction" : "outside the image"));
        }
    }
    put("        .org " + AsmNumber(org_));

    // The references the code makes, by target, for the comments above the labels.
    std::map<std::uint32_t, std::vector<Reference>> refs;
    // References are gathered only from instructions Follow accepted, and grouped by target for
    // the lines above each label.
    if (options_.xref)
        for (std::uint32_t i = org_; i < end_; i += 2)
            if (IsStart(i))
                for (const Reference& r : InstructionReferences(
                         static_cast<Word>(i), {WordAt(i), WordAt(i + 2), WordAt(i + 4)}))
                    refs[r.to].push_back(r);

    std::uint32_t a = org_;
    while (a < end_) {
        // The references go above the label, and the label goes above the instruction or data at
        // its address.
        if (const auto it = labels.find(a); it != labels.end()) {
            if (const auto r = refs.find(a); r != refs.end())
                for (const std::string& line : ReferenceLines(r->second)) put(line);
            put(it->second + ":");
        }
        if (IsStart(a)) {
            const std::array<Word, 3> words = {WordAt(a), WordAt(a + 2), WordAt(a + 4)};
            const Disassembly d = DisassembleWords(static_cast<Word>(a), words);
            std::string comment = "; " + Hex(a, 4) + " ";
            for (int i = 0; i < d.Length; ++i)
                comment += " " + Hex(words[static_cast<std::size_t>(i)], 4);
            put(PadTo("        " + InstructionText(a, d), CommentColumn) + comment, a);
            // An instruction's line carries its address, so an assembler error on it leads back to
            // it.
            a += static_cast<std::uint32_t>(length_[a - org_]);
            continue;
        }
        // A data stretch ends at the next instruction or label, so a label always falls on the
        // first byte of a line.
        std::uint32_t to = a + 1;
        while (to < end_ && !IsStart(to) && !labels.count(to)) ++to;
        EmitData(out, a, to);
        a = to;
    }
    return out;
}

// The sequence is names, entries, Follow, labels, and then the checking loop. The loop returns the
// first source that assembles without errors to the same bytes. If that fails, it falls back to
// the whole image as unnamed data.
std::string Disassembler::Run() {
    // Numbers are read in base 16 from here; DisassembleImage puts the caller's radix back
    // afterwards.
    SetRadix(16);
    TakeNames();
    std::deque<std::uint32_t> entries;
    if (InImage(ResetAddress)) entries.push_back(ResetAddress);
    for (Word e : options_.entries) entries.push_back(e);
    // A handler is reached only through its vector, or a table that fills the vectors. A vector
    // of 0 is one nothing was put in.
    for (Word v : Vectors)
        if (InImage(v) && InImage(v + 1u) && WordAt(v) != 0) entries.push_back(WordAt(v));
    // The first address is rounded down to even, and a word counts only when both of its bytes lie
    // in [first, last]. Example: a table 1001-1006 reads the words at 1000, 1002 and 1004. Only
    // even values inside the image become entries.
    for (const DisRange& t : options_.tables)
        for (std::uint32_t w = t.first & ~1u; w + 1 <= t.last; w += 2)
            if (InImage(w) && InImage(w + 1) && InImage(WordAt(w)) && !(WordAt(w) & 1))
                entries.push_back(WordAt(w));
    for (const Symbol& s : options_.symbols)
        if (s.Code()) entries.push_back(s.address);
    // Entries get labels just as branch targets do; the --entry values and code symbols are still
    // filtered by InImage here.
    for (std::uint32_t e : entries)
        if (InImage(e)) targets_.insert(e);
    Follow(entries);

    // Labels for the targets that have no name yet.
    for (std::uint32_t t : targets_)
        if (!names_.count(t) && (IsStart(t) || !inCode_[t - org_]))
            names_[t] = UniqueName("L" + Hex(t, 4));

    // The check assembles only the image's own range, so the result compares byte for byte with
    // the image.
    AsmOptions check;
    check.range = AsmRange{static_cast<Word>(org_), static_cast<Word>(end_ - 1)};
    for (int attempt = 0; attempt < MaxRetries; ++attempt) {
        // The disassembler reads names through the global DisNameOf, so it is pointed at this
        // run's names only while Emit runs.
        const AddressNamer namerWas = DisNameOf;
        CurrentNames = &names_;
        DisNameOf = &NameOf;
        const std::string source = Emit();
        DisNameOf = namerWas;

        // What does not come back as it was becomes data, and the source is made again.
        const AsmResult result = AssembleText(source, "ravo-dis output", check);

        bool demoted = false, unplaced = false;
        if (result.errorCount > 0) {
            for (const AsmError& e : result.errors) {
                const std::size_t line = static_cast<std::size_t>(e.line) - 1;
                if (e.line > 0 && line < lineAddress_.size() && lineAddress_[line] != ~0u) {
                    Demote(lineAddress_[line]);
                    demoted = true;
                } else {
                    unplaced = true;
                }
            }
        } else {
            // With no errors, each byte that differs is traced to the instruction that covers it.
            for (std::uint32_t b = org_; b < end_; ++b) {
                if (result.image[b - org_] == ByteAt(b)) continue;
                // Example: a wrong byte at 1005 inside a six-byte instruction at 1000 starts at s
                // = 1004, which is code but no start, then 1002, then 1000, which is the start and
                // is demoted.
                std::uint32_t s = b & ~1u;
                while (s > org_ && inCode_[s - org_] && !IsStart(s)) s -= 2;
                if (IsStart(s)) {
                    Demote(s);
                    demoted = true;
                } else {
                    unplaced = true;
                }
            }
            if (!demoted && !unplaced) return source;
        }
        // A round that demotes nothing new, or meets a fault no instruction explains, would only
        // repeat itself, so the loop stops.
        if (unplaced || !demoted) break;
    }
    // Something no instruction explains: plain data, without names, always assembles.
    names_.clear();
    rejected_.clear();
    notes_ = {"the image is written as data: its code did not assemble back as it was"};
    std::fill(length_.begin(), length_.end(), 0);
    std::fill(inCode_.begin(), inCode_.end(), false);
    return Emit();
}

} // namespace

// A register name or a numeric-looking token would be read as that instead of as a label, which is
// why both are refused.
bool AsmTakesName(const std::string& name) {
    if (name.empty() || !IsNameStart(name[0])) return false;
    if (!std::all_of(name.begin(), name.end(), IsNameChar)) return false;
    return !IsRegisterName(name) && !ReadsAsNumber(name);
}

// The radix and the number writer are global and are saved and put back around the run, so the
// caller's settings survive.
std::string DisassembleImage(const std::vector<Byte>& image, const DisOptions& options) {
    const int radixWas = Radix;
    const NumberWriter writerWas = DisNumberText;
    // Operands as the data: the text of every instruction, also the one checked, in one style.
    DisNumberText = &AsmWordNumber;
    std::string source = Disassembler(image, options).Run();
    DisNumberText = writerWas;
    SetRadix(radixWas);
    return source;
}

std::string DisUsageText() {
    return "usage: ravo-dis IMAGE --org ADDR [-o FILE] [--symbols FILE]... [--entry ADDR]...\n"
           "                [--table FIRST-LAST]... [--xref]\n"
           "       ravo-dis --help | --version\n"
           "Writes ravo-asm source for a raw memory image whose first byte is at ADDR\n"
           "(hexadecimal). Code is followed from the reset address F600 and the handlers\n"
           "of the trap and interrupt vectors (where the image covers them), from every\n"
           "--entry, every table and every name marked code; what is not reached is\n"
           "written as data, runs of text as .ascii. The source assembles back to the\n"
           "same bytes with ravo-asm FILE -o IMAGE --range FIRST:LAST.\n"
           "  --org ADDR      the address of the image's first byte\n"
           "  -o FILE         write the source to FILE (default: standard output)\n"
           "  --symbols FILE  names for addresses, from a symbol file (.sym); the first\n"
           "                  file given wins on a shared address\n"
           "  --entry ADDR    code starts here too (hexadecimal, or a name of the symbol\n"
           "                  files)\n"
           "  --table FIRST-LAST  a table of addresses (hexadecimal, both ends included):\n"
           "                  each word in it that is an address inside the image is code\n"
           "  --xref          write above each label the addresses of the instructions\n"
           "                  followed that call, jump to, read or write it\n";
}

// A bad argument prints the usage and returns 2. A file that cannot be read or written returns 1.
// Every argument is checked before the image is read.
int DisToolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string imagePath, outPath;
    std::optional<Word> org;
    std::vector<std::string> symbolFiles, entryTexts;
    std::vector<DisRange> tables;
    bool xref = false;
    const auto bad = [&](const std::string& why) {
        err << "ravo-dis: " << why << "\n" << DisUsageText();
        return 2;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            out << DisUsageText();
            return 0;
        }
        if (a == "--version") {
            out << "ravo-dis " RAVO_VERSION "\n";
            return 0;
        }
        if (a == "--xref") {
            xref = true;
            continue;
        }
        if (a == "--org" || a == "-o" || a == "--symbols" || a == "--entry" || a == "--table") {
            // An empty value is refused here, so none of the branches below sees one.
            if (i + 1 >= args.size() || args[i + 1].empty()) return bad(a + " needs a value");
            const std::string& v = args[++i];
            if (a == "--org") {
                if (!(org = ParseHexAddress(v)))
                    return bad("--org needs a hexadecimal address, not '" + v + "'");
            } else if (a == "-o") {
                // A second --org silently replaces the first, but a second -o is an error.
                if (!outPath.empty()) return bad("-o given twice");
                outPath = v;
            } else if (a == "--symbols") {
                symbolFiles.push_back(v);
            } else if (a == "--table") {
                // Example: "1000-10FF" gives first 1000 and last 10FF. Without a dash, last stays
                // empty and the value is refused, as is last below first.
                const std::size_t dash = v.find('-');
                const auto first = ParseHexAddress(v.substr(0, dash));
                const auto last = dash == std::string::npos ? std::nullopt
                                                            : ParseHexAddress(v.substr(dash + 1));
                if (!first || !last || *last < *first)
                    return bad("--table needs FIRST-LAST, two hexadecimal addresses, not '" + v +
                               "'");
                tables.push_back({*first, *last});
            } else {
                entryTexts.push_back(v);
            }
        } else if (!a.empty() && a[0] == '-') {
            return bad("unknown option '" + a + "'");
        } else if (!imagePath.empty()) {
            return bad("more than one image ('" + imagePath + "', '" + a + "')");
        } else {
            imagePath = a;
        }
    }
    if (imagePath.empty()) return bad("no image");
    if (!org) return bad("--org is needed: the address of the image's first byte");

    // The source never replaces what it is made from.
    if (!outPath.empty()) {
        // The symbol files and the image are all compared with the output, so the run cannot
        // overwrite a file it reads.
        std::vector<std::string> inputs = symbolFiles;
        inputs.push_back(imagePath);
        for (const std::string& input : inputs)
            if (SameFile(outPath, input))
                return bad("-o " + outPath + " is an input (" + input +
                           "): it would be overwritten");
    }

    DisOptions options;
    options.org = *org;
    options.tables = tables;
    options.xref = xref;
    // Only the file name goes into the heading comment, not the directory.
    options.imageName = std::filesystem::path(imagePath).filename().string();
    // Files are read in the order given, and TakeNames keeps the first name for an address, so the
    // earlier file wins.
    for (const std::string& path : symbolFiles) {
        std::string error;
        const auto symbols = ReadSymbolFile(path, error);
        if (!symbols) {
            err << "ravo-dis: " << path << ": " << error << "\n";
            return 1;
        }
        options.symbols.insert(options.symbols.end(), symbols->begin(), symbols->end());
    }
    for (const std::string& text : entryTexts) {
        // Hexadecimal is tried first, so a text that parses as an address is taken as one even
        // when a symbol has that name. Names match regardless of case, and the first match wins.
        std::optional<Word> e = ParseHexAddress(text);
        if (!e)
            for (const Symbol& s : options.symbols)
                if (LowerName(s.name) == LowerName(text)) {
                    e = s.address;
                    break;
                }
        if (!e)
            return bad("--entry needs a hexadecimal address or a name of the symbol files, not '" +
                       text + "'");
        options.entries.push_back(*e);
    }

    // The image is held to the address space before a byte of it is read: a device or a huge
    // file costs nothing.
    std::vector<Byte> image;
    std::string readError;
    FileFault fault;
    // The limit stops the read at 65536 bytes, which is reported apart from other read failures.
    if (!ReadWholeFile(imagePath, 0x10000, image, readError, &fault)) {
        if (fault == FileFault::TooLarge)
            err << "ravo-dis: " << imagePath << " is larger than the address space (65536 bytes)\n";
        else
            err << "ravo-dis: cannot read " << imagePath << ": " << readError << "\n";
        return 1;
    }
    if (image.empty()) {
        err << "ravo-dis: " << imagePath << " is empty\n";
        return 1;
    }
    // Example: org F000 with 1001 bytes gives 10001, past the top of the address space.
    if (*org + image.size() > 0x10000) {
        err << "ravo-dis: " << imagePath << " (" << image.size() << " bytes) does not fit between "
            << Hex(*org, 4) << " and FFFF\n";
        return 1;
    }

    const std::string source = DisassembleImage(image, options);
    if (outPath.empty()) {
        out << source;
        return 0;
    }
    std::string error;
    // Written through ReplaceFile; on failure the message goes to err and the status is 1.
    if (!ReplaceFile(outPath, reinterpret_cast<const Byte*>(source.data()), source.size(), error)) {
        err << "ravo-dis: " << CannotWriteText(outPath, error) << "\n";
        return 1;
    }
    return 0;
}

} // namespace ravo
