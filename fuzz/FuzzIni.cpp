// The settings reader on any text, as the settings file "ravo.ini":
// - ParseInteger, on the whole text and on each of its lines, agrees with a reading built on
//   std::from_chars (decimal within 32 signed bits, hexadecimal after 0x, 0X or $ within 32 bits,
//   an optional sign);
// - for each key the program reads: the value does not depend on the case of the section and
//   key names asked for, nor on whether the lines end in CR LF; and a value found stays the
//   value when a later section repeats the key with another value;
// - for a text that begins with "[" or ";", as settings files do: the file read from disk is
//   the text (its first MiB), and start-up takes the settings from it: a RAM size from 0x4000
//   to 0x8000 in steps of 16, a debugger base from 8 to 16.
//
// Input: the text of the file.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "FuzzSupport.h"
#include "debugger/Numbers.h"
#include "frontend/Session.h"
#include "machine/Def.h"
#include "machine/IniFile.h"

namespace ravo::fuzz {
namespace {

struct Setting {
    std::string_view section;
    std::string_view key;
};
constexpr Setting Settings[] = {
    {"Settings", "CpuSpeed"},
    {"Settings", "RamSize"},
    {"Debugger", "SaveRom"},
    {"Debugger", "Radix"},
};

// Fallbacks no sensible file holds, so that "not found" is told apart from a value.
constexpr std::int32_t FallbackA = -0x5EED1;
constexpr std::int32_t FallbackB = 0x5EED2;

bool ReferenceInteger(std::string_view s, std::int32_t& value) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.starts_with("0x") || s.starts_with("0X")) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.starts_with("$")) {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (error != std::errc{} || end != s.data() + s.size()) return false;
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    if (magnitude > limit) return false;
    const auto bits = static_cast<std::uint32_t>(magnitude);
    value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return true;
}

void CheckInteger(std::string_view s) {
    std::int32_t got = 0, want = 0;
    const bool ok = ParseInteger(s, got);
    const bool wantOk = ReferenceInteger(s, want);
    if (ok != wantOk || (ok && got != want))
        Fail("ParseInteger(\"%.*s\") gives %s %d, expected %s %d", static_cast<int>(s.size()),
             s.data(), ok ? "true" : "false", got, wantOk ? "true" : "false", want);
}

std::string Recased(std::string_view name, bool upper) {
    std::string s(name);
    for (char& c : s) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

void CheckSetting(std::string_view text, const std::string& crlf, const Setting& k) {
    for (const std::int32_t fallback : {FallbackA, FallbackB}) {
        const std::int32_t v = IniInteger(text, k.section, k.key, fallback);
        const bool upper = fallback == FallbackA;
        if (IniInteger(text, Recased(k.section, upper), Recased(k.key, !upper), fallback) != v)
            Fail("[%s] %s: the value depends on the names' case", k.section.data(), k.key.data());
        if (IniInteger(crlf, k.section, k.key, fallback) != v)
            Fail("[%s] %s: %d, but %d with CR LF line ends", k.section.data(), k.key.data(), v,
                 IniInteger(crlf, k.section, k.key, fallback));
        if (v != fallback) {
            const std::string later = std::string(text) + "\n[" + std::string(k.section) + "]\n" +
                                      std::string(k.key) + "=12345\n";
            if (IniInteger(later, k.section, k.key, fallback) != v)
                Fail("[%s] %s: a later repetition replaced the first value", k.section.data(),
                     k.key.data());
        }
    }
}

} // namespace
} // namespace ravo::fuzz

using namespace ravo;
using namespace ravo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder folder;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    CheckInteger(text);
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        CheckInteger(text.substr(from, end - from));
        from = end + 1;
    }

    const std::string crlf = WithCrLf(text);
    for (const Setting& k : Settings) CheckSetting(text, crlf, k);

    // Start-up reads the same from the file. The reader takes a MiB of memory each time, which
    // would slow the fuzzing down tenfold; texts that begin as settings files do are enough.
    if (!text.starts_with('[') && !text.starts_with(';')) return 0;
    folder.Write(SettingsFileName, text);
    if (ReadIniText(folder.File(SettingsFileName)) != text.substr(0, 1 << 20))
        Fail("the file read back differs from the text");
    WorkDir = folder.Path().string();
    Host.Warning = Host.Error = &Quiet;
    LoadSettings();
    if (CpuSpeed != IniInteger(text, "Settings", "CpuSpeed", DefaultCpuSpeed))
        Fail("start-up read CpuSpeed %d", CpuSpeed);
    const Word ramSize = AdjustRamSize(RamSize);
    if (ramSize < 0x4000 || ramSize > 0x8000 || ramSize % 16 != 0)
        Fail("RAM size %04X from the setting %04X", ramSize, RamSize);
    SetRadix(IniInteger(text, "Debugger", "Radix", 16));
    if (Radix < 8 || Radix > 16) Fail("debugger base %d", Radix);
    return 0;
}
