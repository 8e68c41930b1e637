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

struct SessionState {
    std::unique_ptr<MachineState> machine = std::make_unique<MachineState>();
    // The run controls that decide what the machine does next.
    int runDelay = 0;
    int stepCount = -1;
    int breakPoint = -1;
    int tickStepsLeft = 0;
    // Each timer's interval and how far it is into it, in milliseconds.
    std::uint32_t interval[SessionTimerCount] = {};
    std::uint32_t elapsed[SessionTimerCount] = {};

    bool operator==(const SessionState& o) const;
};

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
