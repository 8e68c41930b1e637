// The window's commands without a toolkit: what each does, its menu text, its key, and whether
// the page has it. The window binds each to a slot of its own; the page's script binds the same
// rows (through tables.json) to its functions, so a command and its key are written down once.
#pragma once

#include <string>
#include <string_view>

namespace ravo {

// What a command does. The window has a slot for each (a switch over this, so that a new one
// cannot be left unbound); the page names them by CommandId.
enum class CommandAction {
    Pause,
    FastForward,
    FullScreen,
    Minimise,
    Screenshot,
    SaveState,
    LoadState,
    SaveStateAs,
    LoadStateFrom,
    SaveSlot,
    LoadSlot,
    ResumeAtStart,
    Reset,
    InsertCartridge,
    NewCartridge,
    EjectCartridge,
    OpenFolder,
    Settings,
    Paste,
    ZoomIn,
    ZoomOut,
    ActualSize,
    SwapLabels,
    DebugWindow,
    RunScript,
    StopScript,
    KeyList,
};

enum class CommandKey {
    Press, // the key runs the action
    Held,  // the key works while it is held (fast-forward's; the menu's item toggles)
    Face,  // the face's own key path runs it (a host key of HostKeys); listed only
};

struct Command {
    CommandAction action;
    const char* id;   // the action's name in tables.json, which the page binds
    const char* name; // the menu's text
    // One key with its modifiers, as QKeySequence reads portable text; empty: the menu's alone.
    // A numbered row's key is its first number's: "Ctrl+1" stands for Ctrl+1 to Ctrl+9.
    const char* key;
    CommandKey kind;
    bool page; // the page has it too, under the same key
    // A numbered row is one command for each number from first, count of them (the state slots
    // 1 to 9, the cartridge slots 0 and 1): the menu shows them as a submenu.
    int first = 0;
    int count = 0;
};

// The menu shows the rows in this order, and the key list too.
inline constexpr Command Commands[] = {
    {CommandAction::Pause, "pause", "Pause", "Pause", CommandKey::Press, true},
    {CommandAction::FastForward, "fast-forward", "Fast-forward", "Tab", CommandKey::Held, true},
    {CommandAction::FullScreen, "full-screen", "Full screen", "Alt+Enter", CommandKey::Press,
     false},
    {CommandAction::Minimise, "minimise", "Minimise", "", CommandKey::Press, false},
    {CommandAction::Screenshot, "screenshot", "Screenshot", "F12", CommandKey::Press, true},
    {CommandAction::SaveState, "save-state", "Save state", "F5", CommandKey::Press, true},
    {CommandAction::LoadState, "load-state", "Load state", "F4", CommandKey::Press, true},
    {CommandAction::SaveStateAs, "save-state-as", "Save state as...", "Ctrl+S", CommandKey::Press,
     true},
    {CommandAction::LoadStateFrom, "load-state-from", "Load state from...", "Ctrl+O",
     CommandKey::Press, true},
    {CommandAction::SaveSlot, "save-slot", "Save to slot", "Ctrl+1", CommandKey::Press, false, 1,
     9},
    {CommandAction::LoadSlot, "load-slot", "Load from slot", "Alt+1", CommandKey::Press, false, 1,
     9},
    {CommandAction::ResumeAtStart, "resume", "Resume where I left off", "", CommandKey::Press,
     false},
    {CommandAction::Reset, "reset", "Reset", "", CommandKey::Press, false},
    {CommandAction::InsertCartridge, "insert-cartridge", "Insert cartridge image...", "",
     CommandKey::Press, false, 0, 2},
    {CommandAction::NewCartridge, "new-cartridge", "New blank cartridge", "", CommandKey::Press,
     false, 0, 2},
    {CommandAction::EjectCartridge, "eject-cartridge", "Eject cartridge", "", CommandKey::Press,
     false, 0, 2},
    {CommandAction::OpenFolder, "open-folder", "Open folder...", "", CommandKey::Press, false},
    {CommandAction::Settings, "settings", "Settings...", "", CommandKey::Press, false},
    {CommandAction::Paste, "paste", "Paste", "Ctrl+V", CommandKey::Press, true},
    {CommandAction::ZoomIn, "zoom-in", "Zoom in", "Ctrl+=", CommandKey::Press, false},
    {CommandAction::ZoomOut, "zoom-out", "Zoom out", "Ctrl+-", CommandKey::Press, false},
    {CommandAction::ActualSize, "actual-size", "Actual size", "Ctrl+0", CommandKey::Press, false},
    {CommandAction::SwapLabels, "swap-labels", "Swap the key labels", "F2", CommandKey::Face, true},
    {CommandAction::DebugWindow, "debug-window", "Debug window", "F3", CommandKey::Face, false},
    {CommandAction::RunScript, "run-script", "Run script...", "", CommandKey::Press, false},
    {CommandAction::StopScript, "stop-script", "Stop script", "", CommandKey::Press, false},
    {CommandAction::KeyList, "keys", "Keys", "F1", CommandKey::Press, true},
};

// The key of number n of a numbered row ("Ctrl+1" and 4 give "Ctrl+4"); the row's key itself
// for a plain row. Empty when the row has no key or n is not one of its numbers.
std::string NumberedKey(const Command& c, int n);

// A command's key taken apart: "Ctrl+S" is Ctrl and "S".
struct KeyChord {
    bool ctrl = false, alt = false, shift = false;
    std::string key; // a letter, a digit, "=", "-", or a named key ("F5", "Tab", "Pause")
};

// Reads a command's key; false when it is not one key with modifiers that this reader knows.
bool ParseCommandKey(std::string_view text, KeyChord& chord);

// The key as the page matches it: the browser's KeyboardEvent.code, after "Ctrl+" when Ctrl (or
// the Mac's Command key) is held ("Ctrl+KeyS", "F5"). Empty when the key does not parse.
std::string BrowserKeyName(std::string_view text);

} // namespace ravo
