// The settings writer: changes values of ravo.ini and keeps everything else of the file as it
// stands: comments, blank lines, the order of sections and keys, keys it does not know, the
// line ends and a byte-order mark. It writes the value the reader reads: the first occurrence of
// a key in its section, matched without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace ravo {

// The INI text with key in [section] set to value. An existing line keeps its key's spelling,
// the blanks around "=" and a quoted value's quotes; a missing key goes after the last setting
// of the section's first block, a missing section at the end.
std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value);

// Writes ravo.ini at path with key in [section] set to value for each of the changes, read
// first so that the rest of the file stays. False with error set when the file cannot be read
// (a missing file is started empty) or written.
struct IniChange {
    std::string section, key, value;
};
bool WriteIniValues(const std::string& path, const IniChange* changes, std::size_t count,
                    std::string& error);

} // namespace ravo
