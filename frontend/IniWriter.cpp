/*
 * Edits INI text as a string and writes it back. SetIniValue first splits the text after any
 * byte-order mark into line spans. It then scans them, tracking whether the current section
 * matches and where the first matching block's last non-comment line ends. At the first matching
 * key it replaces only the value's bytes and returns. Otherwise it inserts a new setting into that
 * block, or appends a new section. WriteIniValues applies its changes one after another to the
 * file's text and replaces the file with the result.
 */
#include "frontend/IniWriter.h"

#include <vector>

#include "machine/HostFile.h"
#include "machine/IniFile.h"

namespace ravo {

namespace {

struct Line {
    // Offsets into text; end excludes the "\n" and a "\r" before it.
    std::size_t start, end; // the line without its line end
};

} // namespace

std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value) {
    // The mark is only skipped for splitting; the output copies text from offset 0, so the mark
    // stays.
    const std::size_t bom = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // One CRLF anywhere makes every inserted line end CRLF.
    const bool crlf = text.find("\r\n") != std::string_view::npos;
    const std::string_view eol = crlf ? "\r\n" : "\n";
    std::vector<Line> lines;
    for (std::size_t at = bom; at < text.size();) {
        std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        if (end > at && text[end - 1] == '\r') --end;
        lines.push_back({at, end});
        at = next;
    }
    bool inSection = false, seenSection = false, firstBlock = false;
    std::size_t insertAfter = std::string_view::npos; // the end of the first block's last setting
    for (const Line& l : lines) {
        const std::string_view raw = text.substr(l.start, l.end - l.start);
        const std::string_view line = IniTrim(raw);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // A header without ']' counts as a section that does not match.
            inSection = close != std::string_view::npos &&
                        IniSameName(IniTrim(line.substr(1, close - 1)), section);
            // A later block of the same section still matches keys, but it never moves the
            // insertion point.
            firstBlock = inSection && !seenSection;
            if (firstBlock) {
                seenSection = true;
                // The header's own end, so that an empty first block gets the new setting right
                // after its header.
                insertAfter = l.end;
            }
            continue;
        }
        // This runs before the key test, so any non-comment line of the block, with or without
        // "=", moves the insertion point.
        if (firstBlock) insertAfter = l.end;
        if (!inSection) continue;
        const std::size_t eq = raw.find('=');
        if (eq == std::string_view::npos || !IniSameName(IniTrim(raw.substr(0, eq)), key)) continue;
        // The value's place: after the blanks that follow "=", up to the blanks that end it.
        std::size_t from = eq + 1;
        while (from < raw.size() && IniBlank(raw[from])) ++from;
        std::size_t to = raw.size();
        while (to > from && IniBlank(raw[to - 1])) --to;
        const std::string_view old = raw.substr(from, to - from);
        // Matching quotes are kept by narrowing the span: key = "old" becomes key = "new".
        if (old.size() >= 2 && (old.front() == '"' || old.front() == '\'') &&
            old.back() == old.front()) {
            ++from;
            --to;
        }
        std::string out(text.substr(0, l.start + from));
        out += value;
        out += text.substr(l.start + to);
        return out;
    }
    const std::string setting = std::string(key) + "=" + std::string(value);
    if (insertAfter != std::string_view::npos) {
        std::string out(text.substr(0, insertAfter));
        out += eol;
        out += setting;
        out += text.substr(insertAfter);
        // The last line had no line end, so the new setting, now last, gets one.
        if (insertAfter == text.size()) out += eol;
        return out;
    }
    std::string out(text);
    if (!out.empty() && out.back() != '\n') out += eol;
    // Empty text, or a mark alone, gets no blank line: "" becomes "[s]\nk=v\n".
    if (out.size() > bom) out += eol; // a blank line before the new section
    out += "[" + std::string(section) + "]";
    out += eol;
    out += setting;
    out += eol;
    return out;
}

bool WriteIniValues(const std::string& path, const IniChange* changes, std::size_t count,
                    std::string& error) {
    std::string text;
    FileFault fault = FileFault::None;
    if (!ReadWholeFile(path, std::size_t{1} << 20, text, error, &fault)) {
        // Only a missing file is tolerated: it starts as empty text with no error.
        if (fault != FileFault::Missing) return false;
        text.clear();
        error.clear();
    }
    for (std::size_t i = 0; i < count; ++i)
        text = SetIniValue(text, changes[i].section, changes[i].key, changes[i].value);
    return ReplaceFile(path, reinterpret_cast<const Byte*>(text.data()), text.size(), error);
}

} // namespace ravo
