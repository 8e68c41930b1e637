#include "machine/MachineState.h"

#include <functional>

#include "machine/Host.h"
#include "machine/RunControl.h"

namespace ravo {

namespace {

// The machine as the program starts, taken before main runs (every variable of the machine has
// a constant initialiser, so this sees their power-on values).
const std::vector<Byte> PowerOn = [] {
    std::vector<Byte> body;
    std::string error;
    SaveSections(MachineSections, body, error, false);
    return body;
}();

} // namespace

bool GatherMachine(MachineState& s, std::string& error, bool hashImages) {
    s.body.clear();
    s.body.reserve(RamSize + 1u + RomLength + StateCoreBytes);
    return SaveSections(MachineSections, s.body, error, hashImages);
}

bool CheckMachine(const MachineState& s, std::string& error) {
    std::vector<Byte> checked;
    return CheckSections(MachineSections, s.body.data(), s.body.size(), checked, error);
}

void ApplySections(StateTable table, const std::vector<Byte>& body) {
    // What opening the images reports waits until the machine is whole: a message box runs an
    // event loop of its own, in which the timers would run a machine half loaded.
    struct Held {
        bool error;
        std::string text, path;
    };
    static std::vector<Held> held;
    held.clear();
    const HostSeams host = Host;
    Host.Warning = [](const std::string& t, const std::string& p) {
        held.push_back({false, t, p});
    };
    Host.Error = [](const std::string& t, const std::string& p) { held.push_back({true, t, p}); };

    StateArchive a(StateWalk::Load);
    WalkSections(table, body.data(), body.size(), a);

    Host.Warning = host.Warning;
    Host.Error = host.Error;
    std::vector<Held> messages;
    messages.swap(held);
    for (const Held& m : messages) (m.error ? Host.Error : Host.Warning)(m.text, m.path);
    for (const auto& [text, path] : a.warnings) Host.Warning(text, path);
}

void ApplyMachine(const MachineState& s) { ApplySections(MachineSections, s.body); }

void RestoreMachine(const MachineState& s) {
    StateArchive a(StateWalk::Restore);
    WalkSections(MachineSections, s.body.data(), s.body.size(), a);
}

void ResetMachine() {
    const bool modified = RomModified;
    StateArchive a(StateWalk::Restore);
    WalkSections(MachineSections, PowerOn.data(), PowerOn.size(), a);
    RomModified = modified;
}

} // namespace ravo
