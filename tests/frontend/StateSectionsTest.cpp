// The state sections against the sources: every variable at namespace scope of the processor and
// the machine (and the session's run controls and timers) is named by a section or is on a short
// list of what is not machine state, with its reason; and the field table of
// docs/state-format.md is the one the sections make (RAVO_REBASELINE=1 rewrites it).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/StateFile.h"
#include "support/Golden.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

// Every scanned path and the document's path are found under Source, and ScanVariables reports
// each file relative to it.
const fs::path Source = RAVO_SOURCE_DIR;

// What is not machine state, and why. Keep it short: anything that decides what the machine
// does next belongs in a section.
const std::map<std::string, std::string> NotMachineState = {
    // Rewritten before every use.
    {"UnmappedCell", "the cell an unmapped read answers: set to 0xFFFF before each such read"},
    {"SinkCell", "where an unmapped write goes: never read"},
    // Derived from what a section holds, set again when it is put back.
    {"RamTop", "follows from RamSize (SetRamSize)"},
    {"RamReadTop", "the decode's fast path: follows from RamSize and the watches"},
    {"RamWriteTop", "the decode's fast path: follows from RamSize and the watches"},
    {"ReadTop", "the decode's fast path for the map in force: follows from the map and RamReadTop"},
    {"WriteTop", "the decode's fast path for the map in force: follows from the map and RamWriteTop"},
    {"RomWindowFrom", "the decode's fast path for the map in force: follows from the map"},
    {"RomLowFrom", "the decode's fast path for the map in force: follows from the map"},
    {"Attention", "work for the end of the step: raised again after a load where a hook waits"},
    {"FastPathShut", "the decode's fast path waits to follow a new map: shut again after a load"},
    // The debugger's arming, which the driver sets for a run.
    {"WatchRomReads", "the debugger's watches narrow the ROM shortcut"},
    {"FastReadBelow", "the debugger's watches narrow the fast path"},
    {"FastWriteBelow", "the debugger's watches narrow the fast path"},
    {"BusWatches", "the debugger's watchpoints"},
    {"BusWatchCount", "the debugger's watchpoints"},
    {"ReadWatched", "the debugger's watchpoints, a bit per byte"},
    {"WriteWatched", "the debugger's watchpoints, a bit per byte"},
    {"WatchArmed", "armed by the run loop around the processor's steps"},
    {"WatchStepPc", "the report of a watch hit"},
    {"LastWatchHit", "the report of a watch hit"},
    {"WatchEntryVector", "the vector of an entry under way: set and cleared within the step"},
    {"StepObserver", "the runner's trace observes the steps"},
    {"TickStep", "the runner's trace wraps the step"},
    {"TakeWaitsAtOnce", "how the run tick counts a wait's steps: the same steps either way"},
    {"StepBudget", "the runner's limit on the steps of one run"},
    {"RunStopped", "whether the debugger holds the machine: the window's, not the machine's"},
    {"RomModified", "whether to offer a ROM save at exit: the session's, about the files"},
    {"SessionPaused", "the window's pause"},
    // Host seams and settings.
    {"Host", "the host's seams (messages, clock, dialogs)"},
    {"WorkDir", "the folder the files live in"},
    {"SaveFiles", "ravo-run --no-save"},
    {"RomImageFile", "ravo-run --rom: where the ROM is read from; the ROM itself is in the state"},
    {"HoldImageWrites", "ravo-run --back: whether cartridge writes wait for the run's end"},
    {"CpuSpeed", "a setting of the folder (ravo.ini); a state does not carry it"},
    {"SaveRom", "a setting of the folder (ravo.ini)"},
    {"SessionLcd", "the LCD picture, painted whole from display memory after a load"},
    // The kept past's own bookkeeping.
    {"KeepPast", "the kept past's switch"},
    {"PastRecording", "the kept past's bookkeeping"},
    {"PastReplaying", "the kept past's bookkeeping"},
    {"PastStretchEnd", "the kept past's bookkeeping while it replays"},
    {"MachineSteps", "the kept past's step count, from the start of its timeline"},
    {"PastSnapshotSteps", "the kept past's spacing of snapshots"},
    {"PastMinSnapshotSteps", "the kept past's spacing of snapshots"},
    {"Entries", "the kept past's journal"},
    {"Base", "the kept past's journal"},
    {"Snapshots", "the kept past's snapshots"},
    {"Edits", "the kept past's journal"},
    {"Writes", "the kept past's journal of cartridge writes"},
    {"LastInfo", "the kept past's bookkeeping"},
    {"LastRom", "the kept past's shared ROM copy"},
    {"Spare", "the kept past's buffer, reused"},
    {"SnapshotBytes", "the kept past's memory count"},
    {"EditBytes", "the kept past's memory count"},
    {"ReplayAt", "the kept past's replay"},
    {"Displaced", "the kept past's replay"},
    {"PresentSteps", "the kept past's replay"},
};

// A variable at namespace scope: its name, and for a reference what it refers to.
struct Declared {
    // file is relative to Source; aliasOf is the first word after the '=' of a reference's
    // declaration, as "Slots" for "inline bool& Alias = Slots[0]", and is empty for anything else.
    std::string file, name, aliasOf;
};

// The text without comments, string and character literals and preprocessor lines.
std::string Code(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A line comment is skipped up to its line break, and the loop's ++i steps past that
        // break, so one '\n' is written in its place to keep the lines apart.
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            out += '\n';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) break;
            ++i;
        } else if (c == '"' || c == '\'') {
            // The scan stops at the next quote of the same kind, and it jumps over the character
            // after a backslash so an escaped quote does not end the literal.
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            // The whole literal becomes one token, so a ';' or a '{' inside it cannot end or open
            // anything: "a;b{" leaves only 0.
            out += "0";
        } else if (c == '#' && (out.empty() || out.back() == '\n')) {
            while (i < text.size() && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
            out += '\n';
        } else {
            out += c;
        }
    }
    return out;
}

std::string Trim(std::string s) {
    // Attributes are removed and each run of whitespace becomes one space, so the keyword patterns
    // can match single spaces between words, as in "inline static constexpr".
    s = std::regex_replace(s, std::regex(R"(\[\[[^\]]*\]\])"), " ");
    s = std::regex_replace(s, std::regex(R"(\s+)"), " ");
    const auto first = s.find_first_not_of(' ');
    // A statement of nothing but spaces gives the empty string, which AsVariable rejects at once.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool StartsWithWord(const std::string& s, const std::regex& words) {
    // match_continuous anchors the pattern at the start of s, so it tests only the leading words
    // of a statement. The \b in the patterns keeps a name like "classic" from matching "class".
    return std::regex_search(s, words, std::regex_constants::match_continuous);
}

// One declaration at namespace scope, as a variable, or nothing.
bool AsVariable(const std::string& statement, Declared& d) {
    // Statements that begin with one of these words declare no variable at namespace scope and are
    // dropped.
    static const std::regex skipped(
        R"((using|typedef|template|static_assert|struct|class|enum|union|friend|namespace|return)\b)");
    // Any run of inline, static, extern or constinit followed by const or constexpr is a constant
    // and not state. This drops "inline const char* const Text" and also "const std::vector<Byte>
    // Made".
    static const std::regex constant(R"(((inline|static|extern|constinit) )*(constexpr|const)\b)");
    // This matches "(*Name)", the declarator of a pointer to a procedure, and captures the name.
    static const std::regex pointerToProc(R"(\(\s*\*\s*(\w+)\s*\))");
    const std::string s = Trim(statement);
    if (s.empty() || StartsWithWord(s, skipped) || StartsWithWord(s, constant) ||
        std::regex_search(s, std::regex(R"(\bconstexpr\b|\boperator\b)")))
        return false;
    // When a character is absent, find gives npos. std::min then takes the first of '=', '[' and
    // '{' that is present, or npos, in which case substr keeps the whole statement.
    const auto paren = s.find('(');
    const auto equals = s.find('=');
    // For "inline WordSlot Slots[8] = {}" the declarator is "inline WordSlot Slots ", and its last
    // word is the name.
    std::string declarator = s.substr(0, std::min({equals, s.find('['), s.find('{')}));
    // A '(' before any '=' (with no '=' at all, equals is npos and the test holds) marks a
    // procedure, unless the first '(' is where "(*Name)" starts. "inline int (*Proc)()" gives
    // Proc, and "void f();" gives nothing.
    if (paren != std::string::npos && paren < equals) {
        std::smatch m;
        if (!std::regex_search(s, m, pointerToProc) || m.position(0) != static_cast<long>(paren))
            return false; // a procedure
        d.name = m[1];
        return true;
    }
    std::smatch m;
    if (!std::regex_search(declarator, m, std::regex(R"((\w+)\s*$)"))) return false;
    d.name = m[1];
    // Only a reference that has an initialiser gets an alias: the first word after the '=' is
    // taken, so "Slots[0]" gives Slots.
    if (declarator.find('&') != std::string::npos && equals != std::string::npos) {
        std::smatch target;
        const std::string rest = s.substr(equals + 1);
        if (std::regex_search(rest, target, std::regex(R"(\w+)"))) d.aliasOf = target[0];
    }
    return d.name.size() > 0;
}

// Every variable a file declares at namespace scope.
std::vector<Declared> ScanVariables(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string code = Code(text.str());
    std::vector<Declared> found;
    // There is one entry per open brace, and true marks a namespace's brace. The scan is at
    // namespace scope while every open brace belongs to a namespace, including when no brace is
    // open.
    std::vector<bool> braces; // true: a namespace's
    std::string statement;
    const auto atNamespaceLevel = [&] {
        return std::all_of(braces.begin(), braces.end(), [](bool n) { return n; });
    };
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '{') {
            const std::string head = Trim(statement);
            // The namespace's own head is cleared, so "namespace ravo" never reaches AsVariable,
            // and the statements inside the namespace start fresh.
            const bool ns = atNamespaceLevel() && StartsWithWord(head, std::regex("namespace\\b"));
            // Any other brace (an initialiser, a body, a class) is kept as "{}" so the statement
            // keeps its '=' and its shape, while the brace's contents are skipped below.
            if (atNamespaceLevel() && !ns) statement += "{}";
            if (ns) statement.clear();
            braces.push_back(ns);
        } else if (c == '}') {
            const bool ns = !braces.empty() && braces.back();
            if (!braces.empty()) braces.pop_back();
            if (ns) {
                statement.clear();
            } else if (atNamespaceLevel()) {
                // A body (of a procedure, a class) ends its statement; an initialiser does not.
                const std::string head = Trim(statement);
                // Once its body closes, a procedure or a class is finished even though no ';'
                // follows. An initialiser such as "= {1, 2}" or a lambda call waits for its ';'.
                // "struct Shape { … };" then ends with an empty statement.
                if (head.find('=') == std::string::npos) statement.clear();
            }
        } else if (!atNamespaceLevel()) {
            continue;
        } else if (c == ';') {
            // The ';' ends a statement at namespace scope, and only here is a statement tested as
            // a variable.
            Declared d{path.lexically_relative(Source).string(), {}, {}};
            if (AsVariable(statement, d)) found.push_back(d);
            statement.clear();
        } else {
            statement += c;
        }
    }
    return found;
}

std::vector<Declared> MachineVariables() {
    std::vector<fs::path> files;
    // Every header and source file under processor and machine is scanned at any depth, along with
    // the session's header for its run controls and timers.
    for (const char* folder : {"processor", "machine"})
        for (const auto& entry : fs::recursive_directory_iterator(Source / folder))
            if (entry.path().extension() == ".h" || entry.path().extension() == ".cpp")
                files.push_back(entry.path());
    files.push_back(Source / "frontend" / "Session.h");
    // The directory iteration order is unspecified. Sorting fixes which file reports a name,
    // because the first file in sorted order wins, for example a header's extern over the .cpp
    // that defines the same variable.
    std::sort(files.begin(), files.end());
    std::vector<Declared> all;
    for (const fs::path& f : files)
        for (const Declared& d : ScanVariables(f))
            if (std::none_of(all.begin(), all.end(),
                             [&](const Declared& seen) { return seen.name == d.name; }))
                all.push_back(d);
    return all;
}

// The variable a field's name begins with ("SmpSlots" of "SmpSlots.address").
std::string VariableOf(const std::string& field) {
    // Without '.' or '[', find_first_of gives npos, so the whole field name is the variable.
    return field.substr(0, field.find_first_of(".["));
}

TEST(StateSections, TheScanFindsTheKindsOfDeclarationTheSourcesUse) {
    // The sample holds one example of each kind of declaration. Constants, procedures, the
    // template, a class's member and the ';' and '{' inside a string must yield nothing.
    const fs::path file = fs::temp_directory_path() / "ravo-scan-sample.h";
    std::ofstream(file) << R"(#pragma once
namespace ravo {
inline Word Plain;                  // a word
inline WordSlot Slots[8] = {1, 2};
inline bool& Alias = Slots[0];
inline int (*Proc)();
inline constexpr Word Fixed = 3;
inline const char* const Text = "a;b{";
inline void Procedure() { int local = 0; }
struct Shape { int member; };
extern Thing Outside;
namespace {
std::map<int, std::unique_ptr<Shape>> Kept; /* kept */
const std::vector<Byte> Made = [] { return 1; }();
}
template <class T> void Later(T t) {}
}
)";
    std::vector<std::string> names;
    for (const Declared& d : ScanVariables(file)) names.push_back(d.name + ">" + d.aliasOf);
    // The file is removed before the expectation, so a failing check does not leave it behind.
    fs::remove(file);
    EXPECT_EQ(names, (std::vector<std::string>{"Plain>", "Slots>", "Alias>Slots", "Proc>",
                                               "Outside>", "Kept>"}));
}

TEST(StateSections, EveryVariableOfTheMachineIsInASectionOrSaidNotToBeState) {
    const std::vector<Declared> variables = MachineVariables();
    // An empty or missing tree would pass every per-variable check with nothing to check, so a
    // lower bound on the count guards against it.
    ASSERT_GT(variables.size(), 40u) << "the scan found too little: is the source tree there?";
    std::set<std::string> named;
    // Section fields name members and elements, as "SmpSlots.address", so only their variable part
    // is kept.
    for (const StateField& f : DescribeSections(FileSections)) named.insert(VariableOf(f.name));
    std::set<std::string> declared;
    for (const Declared& d : variables) declared.insert(d.name);

    // A reference and its target count as one variable: either is covered when the other is named,
    // as with Alias and Slots in the scan's sample.
    const auto namedOrAliased = [&](const std::string& name) {
        if (named.count(name)) return true;
        for (const Declared& d : variables)
            if ((d.aliasOf == name && named.count(d.name)) ||
                (d.name == name && named.count(d.aliasOf)))
                return true;
        return false;
    };
    for (const Declared& d : variables) {
        const bool inSection = namedOrAliased(d.name);
        const bool excused = NotMachineState.count(d.name) != 0;
        EXPECT_TRUE(inSection || excused)
            << d.file << ": " << d.name
            << " is named by no state section (StateArchive.h) and is not on the list of what is "
               "not machine state";
        // A variable that is both named by a section and excused is a contradiction, and it is
        // reported as such.
        EXPECT_FALSE(inSection && excused)
            << d.name << " is in a section and on the list of what is not machine state";
    }
    // The check runs both ways: a section may not name something that is not a variable, and an
    // excuse may not outlive its variable.
    for (const std::string& name : named)
        EXPECT_TRUE(declared.count(name)) << "a section names " << name << ", which is no variable";
    for (const auto& [name, why] : NotMachineState)
        EXPECT_TRUE(declared.count(name)) << name << " (" << why << ") is no longer declared";
}

// --- The field table of docs/state-format.md ------------------------------------------------

std::string FieldText(const StateField& f) {
    std::string text = "`" + std::string(f.name) + "` ";
    // A field named A with count 3 and type T reads "`A` 3 × T". A count of 0 or 1, or a type of
    // bytes, gets no multiplier.
    if (f.count > 1 && std::string(f.type) != "bytes") text += std::to_string(f.count) + " × ";
    text += f.type;
    if (!f.values.empty()) text += " (" + f.values + ")";
    return text;
}

std::string SectionTable() {
    // Rows follow the order of FileSections, and each row gathers that section's fields from the
    // one description of every field.
    const std::vector<StateField> fields = DescribeSections(FileSections);
    std::string table = "| Tag | Length | Fields |\n|---|---|---|\n";
    for (const StateSection& s : FileSections) {
        unsigned fixed = 0;
        std::string varying, text;
        const char* group = nullptr;
        for (const StateField& f : fields) {
            if (f.section != s.tag) continue;
            // A count of 0 marks a field whose length varies; its countText is added after the
            // fixed sum. For example, fixed fields of 2×1×1 and 2×3×1 bytes with one varying field
            // whose countText is N give "8 + N".
            if (f.count == 0)
                varying += std::string(" + ") + f.countText;
            else
                fixed += f.width * f.count * f.times;
            // When a field starts a new "each" group, "group: " is written, after "; " unless it
            // is the first; otherwise fields are joined with ", ". The comparison is of pointers,
            // not of texts.
            if (f.each != group && f.each)
                text += (text.empty() ? "" : "; ") + std::string(f.each) + ": ";
            else if (!text.empty())
                text += ", ";
            group = f.each;
            text += FieldText(f);
        }
        table += "| `" + std::string(s.tag.begin(), s.tag.end()) + "` | " + std::to_string(fixed) +
                 varying + " | " + text + " |\n";
    }
    return table;
}

constexpr const char* TableStart = "<!-- The section table is made from the sections' procedures";
constexpr const char* TableEnd = "<!-- End of the section table -->";

TEST(StateSections, TheDocumentsFieldTableIsTheOneTheSectionsMake) {
    const std::string path = (Source / "docs" / "state-format.md").string();
    const std::string doc = test::ReadGoldenFile(path);
    const auto start = doc.find(TableStart);
    const auto end = doc.find(TableEnd);
    ASSERT_NE(start, std::string::npos) << "no \"" << TableStart << "\" in " << path;
    ASSERT_NE(end, std::string::npos) << "no \"" << TableEnd << "\" in " << path;
    // The table starts on the line after the start marker. Everything from the end marker on is
    // kept, so only the lines between the two markers are made anew.
    const auto tableAt = doc.find('\n', start) + 1;
    const std::string made = doc.substr(0, tableAt) + SectionTable() + doc.substr(end);
    test::ExpectGolden(made, path);
}

} // namespace
} // namespace ravo
