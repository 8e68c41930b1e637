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
    Screenshot,
    SaveState,
    LoadState,
    SaveStateAs,
    LoadStateFrom,
    Paste,
    ZoomIn,
    ZoomOut,
    ActualSize,
    SwapLabels,
    DebugWindow,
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
    const char* key;  // one key with its modifiers, as QKeySequence reads portable text
    CommandKey kind;
    bool page; // the page has it too, under the same key
};

// The menu shows the rows in this order, and the key list too.
inline constexpr Command Commands[] = {
    {CommandAction::Pause, "pause", "Pause", "Pause", CommandKey::Press, true},
    {CommandAction::FastForward, "fast-forward", "Fast-forward", "Tab", CommandKey::Held, true},
    {CommandAction::Screenshot, "screenshot", "Screenshot", "F12", CommandKey::Press, true},
    {CommandAction::SaveState, "save-state", "Save state", "F5", CommandKey::Press, true},
    {CommandAction::LoadState, "load-state", "Load state", "F4", CommandKey::Press, true},
    {CommandAction::SaveStateAs, "save-state-as", "Save state as...", "Ctrl+S", CommandKey::Press,
     true},
    {CommandAction::LoadStateFrom, "load-state-from", "Load state from...", "Ctrl+O",
     CommandKey::Press, true},
    {CommandAction::Paste, "paste", "Paste", "Ctrl+V", CommandKey::Press, true},
    {CommandAction::ZoomIn, "zoom-in", "Zoom in", "Ctrl+=", CommandKey::Press, false},
    {CommandAction::ZoomOut, "zoom-out", "Zoom out", "Ctrl+-", CommandKey::Press, false},
    {CommandAction::ActualSize, "actual-size", "Actual size", "Ctrl+0", CommandKey::Press, false},
    {CommandAction::SwapLabels, "swap-labels", "Swap the key labels", "F2", CommandKey::Face, true},
    {CommandAction::DebugWindow, "debug-window", "Debug window", "F3", CommandKey::Face, false},
    {CommandAction::KeyList, "keys", "Keys", "F1", CommandKey::Press, true},
};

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
