// Saved states: the whole machine with the session's timers and run controls, in a file of our
// own (docs/state-format.md). A load reads and checks the whole file into a SessionState before
// anything changes, so a refused file leaves the machine exactly as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/Session.h"
#include "machine/MachineState.h"

namespace ravo {

// The window's quick slot in the working folder (F5 saves, F4 loads).
inline constexpr const char* QuickStateFileName = "ravo.state";

inline constexpr Word StateVersion = 1;

// Far above any state of this version: a larger file is refused unread.
inline constexpr std::size_t StateFileMaxBytes = std::size_t{1} << 22;

// The sections of a state file: the machine's, then the session's.
inline constexpr std::array<StateSection, 2> SessionSections = {{
    {{'R', 'U', 'N', ' '}, &RunState},
    {{'T', 'I', 'M', 'E'}, &TimeState},
}};
inline constexpr auto FileSections = JoinSections(MachineSections, SessionSections);

// A whole state: the body of a state file, every section of FileSections in its order.
struct SessionState {
    std::vector<Byte> body;

    bool operator==(const SessionState&) const = default;
};

// What s holds for a variable that a section names (Regs[PC], PostHook, TimerElapsed[t], ...).
template <class T>
T StateValue(const SessionState& s, const T& live) {
    return PickField(FileSections, s.body, live);
}
// Sets it (a test that makes a state to its liking).
template <class T>
void SetStateValue(SessionState& s, const T& live, const T& value) {
    PokeField(FileSections, s.body, live, value);
}

// The file's pieces, for a host that compresses by other means (the web page does it in the
// browser). EncodeState and DecodeState put them together with zlib.

// The body: every section, uncompressed.
std::vector<Byte> EncodeStateBody(const SessionState& s);

// The whole file: the header for a body of bodySize bytes, then its compressed bytes (the zlib
// format) as given.
std::vector<Byte> WrapStateBody(std::uint32_t bodySize, const Byte* stored, std::size_t storedSize);

// Where a file's compressed body lies and how large it is once inflated.
struct StateHeader {
    std::uint32_t bodySize = 0;
    std::size_t storedOffset = 0;
    std::size_t storedSize = 0;
};

// Checks everything but the body: layout, version, sizes and the checksum over the whole file.
bool CheckStateFile(const Byte* data, std::size_t size, StateHeader& h, std::string& error);

// Reads an inflated body into s and checks it: sections and the machine's consistency. The body
// may hold its sections in any order; s holds them in the table's.
bool DecodeStateBody(const Byte* body, std::size_t size, SessionState& s, std::string& error);

// The session as it stands. Fails only when the machine holds something a state cannot (see
// GatherMachine).
bool GatherState(SessionState& s, std::string& error);

// The file's bytes for s.
std::vector<Byte> EncodeState(const SessionState& s);

// Reads a whole file's bytes into s and checks them: layout, version, checksum, sections and the
// machine's consistency. On failure error says why, in words for the user, and s is unspecified.
bool DecodeState(const Byte* data, std::size_t size, SessionState& s, std::string& error);

// Puts a decoded state into the session: the machine, the run controls, the timers' intervals
// and phases; the LCD picture is painted whole at the next refresh. A tick that a step budget cut
// short is left in TickStepsLeft for FinishRunTick.
void ApplyState(const SessionState& s);

// The headless runner's start from a state, in place of SessionStart's machine reset.
void SessionStartFromState(const SessionState& s);

// Saves the session to path: a new file beside it, renamed over the old one.
bool SaveStateFile(const std::string& path, std::string& error);

// Reads and decodes path without changing anything.
bool ReadStateFile(const std::string& path, SessionState& s, std::string& error);

// ReadStateFile, then ApplyState.
bool LoadStateFile(const std::string& path, std::string& error);

} // namespace ravo
