/*
 * Holds the Host table of host procedures and its defaults: both message slots print to stderr,
 * the time comes from the system clock, a debugger request sets RunStopped, and no ROM file name
 * is offered; ResetHostSeams restores them all.
 */
#include "machine/Host.h"

#include <cstdio>
#include <ctime>

#include "machine/RunControl.h"

namespace ravo {

namespace {

void PrintWarning(const std::string& text) { std::fprintf(stderr, "ravo: %s\n", text.c_str()); }

void StopInsteadOfDebugger() { RunStopped = true; }

std::optional<std::string> NoRomFileName() { return std::nullopt; }

constexpr HostSeams DefaultSeams{&PrintWarning, &PrintWarning, &SystemLocalTime,
                                 &StopInsteadOfDebugger, &NoRomFileName};

} // namespace

constinit HostSeams Host = DefaultSeams;

void ResetHostSeams() { Host = DefaultSeams; }

HostDateTime SystemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    // tm_wday counts Sunday as 0, so Sunday becomes 7 to fit Monday 1 .. Sunday 7.
    return {t.tm_year + 1900,
            t.tm_mon + 1,
            t.tm_mday,
            t.tm_wday == 0 ? 7 : t.tm_wday,
            t.tm_hour,
            t.tm_min,
            t.tm_sec > 59 ? 59 : t.tm_sec}; // a leap second waits for the next one
}

std::string WorkPath(const std::string& name) {
    if (WorkDir.empty()) return name;
    std::string path = WorkDir;
    if (path.back() != '/') path += '/';
    return path + name;
}

} // namespace ravo
