// What an instruction handler can change, captured whole so that two runs of a handler (or a run
// and the state before it) can be compared: every section of the machine but its storage, and of
// RAM a small window. Everything a handler may touch stays inside that window: the tests point
// every register into it, and every index word and pointer back into it.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "machine/MachineState.h"

namespace ravo::test {

inline constexpr Word HandlerWindow = 0x0400;

struct HandlerState {
    std::vector<Byte> core;
    std::array<Byte, HandlerWindow> ram;
    bool operator==(const HandlerState&) const = default;
};

inline HandlerState CaptureHandlerState() {
    HandlerState s{};
    std::string error;
    SaveSections(MachineSections, s.core, error, false, KindBit(StateKind::Core));
    std::copy(Ram, Ram + HandlerWindow, s.ram.begin());
    return s;
}

} // namespace ravo::test
