/*
 * Writes tables.json by hand-built JSON. Quoted escapes strings, the Member overloads produce
 * "name": value pairs, and Joined and Object wrap items in braces or brackets. PageTablesJson
 * gathers the face and LCD geometry, the label strips, the key numbers, the action numbers, a row
 * for each host key and each command, and the size limits. These go into one object indented by
 * two spaces.
 */
#include "frontend/PageTables.h"

#include <cstdio>
#include <iterator>

#include "frontend/Comforts.h"
#include "frontend/Commands.h"
#include "frontend/LcdPicture.h"
#include "frontend/StateFile.h"
#include "machine/Smp.h"

namespace ravo {

namespace {

// This order fixes the order of hostKeyActions in the output, where each action is written with
// its enum value as an integer.
constexpr HostKeyAction Actions[] = {HostKeyAction::None, HostKeyAction::MachineKey,
                                     HostKeyAction::SwapOverlay, HostKeyAction::ShowDebugger};

const char* KindName(CommandKey kind) {
    switch (kind) {
    case CommandKey::Press:
        return "press";
    case CommandKey::Held:
        return "held";
    case CommandKey::Face:
        return "face";
    }
    // A value outside the enum yields an empty name.
    return "";
}

std::string Quoted(std::string_view text) {
    std::string q = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            q += escape;
        } else {
            q += c;
        }
    }
    return q + '"';
}

// "name": value, as the members of an object are written.
std::string Member(const char* name, const std::string& value) {
    return Quoted(name) + ": " + value;
}
std::string Member(const char* name, int value) { return Member(name, std::to_string(value)); }
std::string Member(const char* name, const char* value) { return Member(name, Quoted(value)); }
std::string Member(const char* name, bool value) {
    // true and false go through the string overload so that they stay unquoted JSON literals.
    return Member(name, std::string(value ? "true" : "false"));
}

// Items joined into {...} or [...]; rows put each item on a line of its own.
std::string Joined(char open, char close, const std::string* items, std::size_t count, bool rows) {
    std::string text(1, open);
    for (std::size_t i = 0; i < count; ++i) {
        // With rows, two items give "[\n    a,\n    b\n  ]", an indent that fits a member of the
        // top-level object; without rows they give "[a, b]".
        if (rows) text += "\n    ";
        text += items[i];
        if (i + 1 < count) text += rows ? "," : ", ";
    }
    return text + (rows ? "\n  " : "") + close;
}

template <std::size_t N>
std::string Object(const std::string (&members)[N]) {
    return Joined('{', '}', members, N, false);
}

} // namespace

const char* HostKeyActionName(HostKeyAction action) {
    switch (action) {
    case HostKeyAction::None:
        return "None";
    case HostKeyAction::MachineKey:
        return "MachineKey";
    case HostKeyAction::SwapOverlay:
        return "SwapOverlay";
    case HostKeyAction::ShowDebugger:
        return "ShowDebugger";
    }
    return "";
}

std::string PageTablesJson() {
    std::string ys[LabelStrips];
    for (int i = 0; i < LabelStrips; ++i) ys[i] = std::to_string(LabelStripY[i]);

    std::string actions[std::size(Actions)];
    for (std::size_t i = 0; i < std::size(Actions); ++i)
        actions[i] = Member(HostKeyActionName(Actions[i]), static_cast<int>(Actions[i]));

    // Each host key with what the machine makes of it, so that the page and its tests need no
    // second table.
    std::string hostKeys[std::size(HostKeys)];
    for (std::size_t i = 0; i < std::size(HostKeys); ++i) {
        const HostKey& h = HostKeys[i];
        // A host key whose virtual key has no row is written with action None and key 0.
        const VirtualKey* v = VirtualKeyRow(h.virtualKey);
        hostKeys[i] =
            Object({Member("code", h.code), Member("virtualKey", h.virtualKey),
                    Member("action", HostKeyActionName(v ? v->action : HostKeyAction::None)),
                    Member("key", v ? v->key : 0)});
    }

    std::string commands[std::size(Commands)];
    for (std::size_t i = 0; i < std::size(Commands); ++i) {
        const Command& c = Commands[i];
        // code holds the browser's name for the command's key, so the page can match keyboard
        // events without a table of its own.
        commands[i] = Object({Member("id", c.id), Member("name", c.name), Member("key", c.key),
                              Member("code", BrowserKeyName(c.key).c_str()),
                              Member("kind", KindName(c.kind)), Member("page", c.page)});
    }

    // Members appear in this fixed order; nested objects stay on one line, and only hostKeys and
    // commands span several lines.
    const std::string members[] = {
        Member("face", Object({Member("width", FaceWidth), Member("height", FaceHeight)})),
        Member("lcd", Object({Member("left", LcdLeft), Member("top", LcdTop),
                              Member("width", LcdWidth), Member("height", LcdHeight)})),
        Member("labelStrips", Object({Member("x", LabelStripX), Member("width", LabelStripWidth),
                                      Member("height", LabelStripHeight),
                                      Member("ys", Joined('[', ']', ys, std::size(ys), false))})),
        Member("closeKey", CloseKey),
        Member("resetKey", ResetKey),
        Member("faceKeys", FaceKeys),
        Member("hostKeyActions", Joined('{', '}', actions, std::size(actions), false)),
        Member("hostKeys", Joined('[', ']', hostKeys, std::size(hostKeys), true)),
        Member("commands", Joined('[', ']', commands, std::size(commands), true)),
        Member("fastSliceMs", FastSliceMs),
        Member("cartridgeMaxBytes", static_cast<int>(SmpMaxSize)),
        Member("stateMaxBytes", static_cast<int>(StateFileMaxBytes)),
    };
    std::string text = "{";
    for (std::size_t i = 0; i < std::size(members); ++i)
        text += "\n  " + members[i] + (i + 1 < std::size(members) ? "," : "");
    return text + "\n}\n";
}

} // namespace ravo
