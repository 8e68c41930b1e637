// The settings reader: integer values of an INI file, with defaults for whatever is missing or
// not an integer. Nothing here writes the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ravo {

// The settings file of the working folder.
inline constexpr const char* SettingsFileName = "ravo.ini";

// An integer as the settings write them: decimal, or hexadecimal after "0x", "0X" or "$", with
// an optional sign. Decimal values must fit 32 signed bits; hexadecimal ones may use all 32 bits
// (0xFFFFFFFF is -1). False for anything else, the empty text included.
bool ParseInteger(std::string_view text, std::int32_t& value);

// The value of key in [section] of the INI text: sections and keys match without regard to case,
// the first occurrence of a key counts, blanks around names and values are ignored, lines that
// start with ';' are comments, a value in matching quotes loses them, and a UTF-8 byte-order
// mark before the first line is skipped.
std::int32_t IniInteger(std::string_view text, std::string_view section, std::string_view key,
                        std::int32_t fallback);

// The reader's own rules, which the settings writer follows too: the blanks around names and
// values, and names that match without regard to case.
bool IniBlank(char c);
std::string_view IniTrim(std::string_view s);
bool IniSameName(std::string_view a, std::string_view b);

// The text of an INI file; empty when the file is missing or unreadable (so every key takes its
// fallback). Only the first MiB of a file is looked at. When error is given, it is set to why a
// file that is there could not be read (a folder, a pipe, no permission); left empty otherwise.
std::string ReadIniText(const std::string& path, std::string* error = nullptr);

} // namespace ravo
