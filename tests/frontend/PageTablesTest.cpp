// The command table and the host key map hold together (unique names and keys, keys that parse,
// no command over a machine key), and tables.json, which the page reads instead of its own
// copies, is well-formed JSON holding what the C++ tables hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "frontend/Comforts.h"
#include "frontend/Commands.h"
#include "frontend/StateFile.h"
#include "machine/Smp.h"
#include "frontend/Face.h"
#include "frontend/LcdPicture.h"
#include "frontend/PageTables.h"
#include "machine/Keyboard.h"
#include "support/DeviceFixture.h"

namespace ravo {
namespace {

// Enough of a JSON reader to check the tables: every value by its path ("hostKeys.3.code"),
// strings without their quotes. Fails on anything that is not one well-formed value, and on a
// name given twice in an object.
class FlatJson {
  public:
    // Parses the whole text as one value rooted at the empty path, so an object's members sit at
    // their bare names ("a", "a.0"). Only whitespace may follow that value, so {"a": 1} x fails on
    // this last check.
    static bool Read(std::string_view text, std::map<std::string, std::string>& values) {
        FlatJson r{text};
        const bool ok = r.Value("") && (r.Space(), r.at_ == text.size());
        // The values read so far are handed back even when ok is false, so the result must be
        // checked before the map is trusted.
        values = std::move(r.values_);
        return ok;
    }

  private:
    explicit FlatJson(std::string_view text) : text_(text) {}

    // Skips only the four JSON whitespace characters and may leave at_ at text_.size().
    void Space() {
        while (at_ < text_.size() &&
               std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos)
            ++at_;
    }
    // Whitespace is skipped before the match. at_ moves past the character only when it matches,
    // so a failed Take consumes nothing but spaces.
    bool Take(char c) {
        Space();
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // Reads a quoted string into s without its quotes. An escape keeps only the character after
    // the backslash, so x\"y becomes x"y. A raw control character, such as a newline inside the
    // quotes, fails the read.
    bool String(std::string& s) {
        if (!Take('"')) return false;
        for (s.clear(); at_ < text_.size() && text_[at_] != '"'; ++at_) {
            if (static_cast<unsigned char>(text_[at_]) < 0x20) return false;
            if (text_[at_] == '\\') {
                if (++at_ >= text_.size() ||
                    std::string_view("\"\\/").find(text_[at_]) == std::string_view::npos)
                    return false; // the tables need no other escape
            }
            s += text_[at_];
        }
        // Fails when the loop ran off the end of the text, as for the unclosed "b in the test
        // below.
        return Take('"');
    }
    // Refuses a path that already holds a value, so a repeated scalar member fails the whole read.
    bool Put(const std::string& path, std::string value) {
        return values_.emplace(path, std::move(value)).second;
    }
    // Records each scalar under path. An empty object or array is stored as "{}" or "[]" so it
    // still leaves an entry, and a nonempty array adds path.length with its element count.
    bool Value(const std::string& path) {
        const std::string prefix = path.empty() ? "" : path + ".";
        Space();
        // Empty text, or nothing left where a value must stand, fails here. This check also keeps
        // the text_[at_] reads below in range.
        if (at_ >= text_.size()) return false;
        if (Take('{')) {
            if (Take('}')) return Put(path, "{}");
            do {
                std::string name;
                // A name whose path already holds a value is refused before its value is read. A
                // trailing comma fails here too, because String finds } where a quote must stand.
                if (!String(name) || !Take(':') || values_.count(prefix + name) ||
                    !Value(prefix + name))
                    return false;
            } while (Take(','));
            return Take('}');
        }
        if (Take('[')) {
            if (Take(']')) return Put(path, "[]");
            int n = 0;
            do {
                // n counts the elements. For [1, {"b": "x"}] under a, the values land at a.0 and
                // a.1.b and n ends at 2, giving a.length "2".
                if (!Value(prefix + std::to_string(n++))) return false;
            } while (Take(','));
            // A missing comma shows up here: in [1 2] the 2 is met where ] is expected.
            return Take(']') && Put(path + ".length", std::to_string(n));
        }
        if (text_[at_] == '"') {
            std::string s;
            return String(s) && Put(path, s);
        }
        // Literals are kept as their bare words, so a JSON true reads back as the string true.
        for (const char* word : {"true", "false", "null"})
            if (text_.substr(at_).starts_with(word)) {
                at_ += std::string_view(word).size();
                return Put(path, word);
            }
        // A number is an optional minus followed by digits; fractions and exponents are not read.
        // Anything else, such as } where a value should start, yields an empty token and fails,
        // and a lone minus fails too. For example, -2 is stored as "-2".
        const std::size_t start = at_;
        if (text_[at_] == '-') ++at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        const std::string number(text_.substr(start, at_ - start));
        return !number.empty() && number != "-" && Put(path, number);
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::map<std::string, std::string> values_;
};

// The broken texts fail, in order, on a trailing comma, trailing text, a missing comma, an
// unquoted name, a repeated name, an unclosed string, empty text and a raw newline inside a
// string.
TEST(FlatJson, ReadsWhatTheTablesUseAndRefusesWhatIsBroken) {
    std::map<std::string, std::string> v;
    ASSERT_TRUE(FlatJson::Read(R"({"a": [1, {"b": "x\"y"}], "c": true, "d": -2})", v));
    EXPECT_EQ(v["a.0"], "1");
    EXPECT_EQ(v["a.1.b"], "x\"y");
    EXPECT_EQ(v["a.length"], "2");
    EXPECT_EQ(v["c"], "true");
    EXPECT_EQ(v["d"], "-2");
    for (const char* broken : {R"({"a": 1,})", R"({"a": 1} x)", R"({"a": [1 2]})", R"({a: 1})",
                               R"({"a": 1, "a": 2})", R"({"a": "b)", "", R"(["x
"])"}) {
        EXPECT_FALSE(FlatJson::Read(broken, v)) << broken;
    }
}

// Walks the command table once, collecting names, ids, actions and every key each command
// occupies. Any repeat across commands fails, and a numbered command occupies one key per number.
TEST(Commands, NamesIdsAndKeysAreUniqueAndEveryKeyParses) {
    std::set<std::string> names, ids, keys;
    std::set<CommandAction> actions;
    for (const Command& c : Commands) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(names.insert(c.name).second) << "a second command of this name";
        EXPECT_TRUE(ids.insert(c.id).second) << "a second command with the id " << c.id;
        EXPECT_TRUE(actions.insert(c.action).second) << "a second command does the same";
        // The window and the page run fast-forward alone while its key is held.
        EXPECT_EQ(c.kind == CommandKey::Held, c.action == CommandAction::FastForward);
        // A menu's command without a key is the window's alone.
        if (c.key[0] == '\0') {
            EXPECT_FALSE(c.page);
            continue;
        }
        // A command with count 0 gets max(count, 1) = 1 pass, with n = first. One with first 1 and
        // count 9 checks Ctrl+1 through Ctrl+9 as separate keys.
        for (int n = c.first; n < c.first + std::max(c.count, 1); ++n) {
            const std::string key = NumberedKey(c, n);
            EXPECT_TRUE(keys.insert(key).second) << "a second command on " << key;
            KeyChord chord;
            EXPECT_TRUE(ParseCommandKey(key, chord)) << key;
            // For a numbered row, the key after the modifiers must be the number itself: n = 3
            // must parse to chord.key "3".
            if (c.count) {
                EXPECT_EQ(chord.key, std::to_string(n)) << "the number is the key";
            }
        }
        // A page command needs a name the browser can report. BrowserKeyName gives "" for chords
        // with Alt or Shift, so those chords can serve the window only.
        if (c.page) {
            EXPECT_NE(BrowserKeyName(c.key), "") << "the page cannot match " << c.key;
        }
    }
}

// A command's key is a machine key's only when the face's own key path runs the command: a press
// command on a host key of the map would take that key from the machine.
TEST(Commands, OnlyTheFacesCommandsLieOnHostKeys) {
    // Pairs the two face command ids with the host action each must trigger. Any other command
    // found on a host key stops the test at the ASSERT below.
    const std::map<std::string, HostKeyAction> faceActions = {
        {"swap-labels", HostKeyAction::SwapOverlay}, {"debug-window", HostKeyAction::ShowDebugger}};
    for (const Command& c : Commands) {
        SCOPED_TRACE(c.name);
        const HostKey* host = nullptr;
        // A command lies on a host key when its browser name equals the key's code. If several
        // matched, the last one would be kept.
        for (const HostKey& h : HostKeys)
            if (BrowserKeyName(c.key) == h.code) host = &h;
        // Face commands must lie on a host key, and no other kind may.
        EXPECT_EQ(host != nullptr, c.kind == CommandKey::Face);
        if (host) {
            ASSERT_TRUE(faceActions.count(c.id));
            // The host key's virtual key must have a table row, and that row's action must be the
            // one paired with the command id.
            ASSERT_NE(VirtualKeyRow(host->virtualKey), nullptr);
            EXPECT_EQ(VirtualKeyRow(host->virtualKey)->action, faceActions.at(c.id));
        }
    }
}

// NumberedKey gives a key only for first <= n < first + count. A command with an empty key gets
// none even inside that range, and a command with count 0 keeps its plain key for n = first.
TEST(Commands, ANumberedRowsKeysCountFromItsFirst) {
    const Command save{CommandAction::SaveSlot, "s", "S", "Ctrl+1", CommandKey::Press, false, 1, 9};
    EXPECT_EQ(NumberedKey(save, 1), "Ctrl+1");
    EXPECT_EQ(NumberedKey(save, 9), "Ctrl+9");
    EXPECT_EQ(NumberedKey(save, 0), "");
    EXPECT_EQ(NumberedKey(save, 10), "");
    const Command eject{CommandAction::EjectCartridge, "e", "E", "", CommandKey::Press, false, 0, 2};
    EXPECT_EQ(NumberedKey(eject, 1), "");
    const Command plain{CommandAction::Pause, "p", "P", "Pause", CommandKey::Press, true};
    EXPECT_EQ(NumberedKey(plain, 0), "Pause");
}

// BrowserKeyName accepts at most a single Ctrl before a named key. It rejects lower-case letters,
// F13, a modifier with no key, a doubled modifier and a modifier written after the key.
TEST(Commands, KeysParseIntoTheBrowsersNames) {
    const struct {
        const char* key;
        const char* browser; // "" when it does not parse or the page cannot tell it
    } cases[] = {
        {"Ctrl+S", "Ctrl+KeyS"},
        {"Ctrl+0", "Ctrl+Digit0"},
        {"Ctrl+=", "Ctrl+Equal"},
        {"Ctrl+-", "Ctrl+Minus"},
        {"F12", "F12"},
        {"Pause", "Pause"},
        {"Tab", "Tab"},
        {"Alt+S", ""},
        {"Alt+Enter", ""},
        {"Ctrl+Shift+S", ""}, // the page tells only Ctrl apart
        {"Ctrl+", ""},
        {"Ctrl+Ctrl+S", ""},
        {"Hyper+S", ""},
        {"s", ""},
        {"F13", ""},
        {"", ""},
        {"S+Ctrl", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(BrowserKeyName(c.key), c.browser);
    }
    KeyChord chord;
    // ParseCommandKey accepts chords the page cannot tell apart, such as Alt+Shift+F2, so parsing
    // and browser naming are separate checks.
    EXPECT_TRUE(ParseCommandKey("Alt+Shift+F2", chord));
    EXPECT_TRUE(chord.alt && chord.shift && !chord.ctrl);
    EXPECT_EQ(chord.key, "F2");
}

// Every row of the machine's virtual-key table has a name in the browser, and only those do.
TEST(HostKeys, NameEachVirtualKeyOfTheTableOnce) {
    // Each code may appear only once, but several codes may name one virtual key. named counts
    // them, and a row never named reads 0 from the map and fails.
    std::set<std::string> codes;
    std::map<int, int> named;
    for (const HostKey& h : HostKeys) {
        EXPECT_TRUE(codes.insert(h.code).second) << h.code;
        EXPECT_NE(VirtualKeyRow(h.virtualKey), nullptr) << h.code;
        ++named[h.virtualKey];
    }
    for (const VirtualKey& v : VirtualKeyTable) EXPECT_GE(named[v.code], 1) << v.code;
}

// Parses the page's table text before each test; the ASSERT in SetUp ends the test when the text
// is not well-formed.
class PageTables : public test::DeviceFixture {
  protected:
    void SetUp() override {
        test::DeviceFixture::SetUp();
        ASSERT_TRUE(FlatJson::Read(PageTablesJson(), json));
    }
    // Returns (none) for a missing path. An absent entry then fails with a readable value, and
    // operator[] never grows the map.
    std::string At(const std::string& path) { return json.count(path) ? json[path] : "(none)"; }
    std::map<std::string, std::string> json;
};

TEST_F(PageTables, HoldTheFaceAndItsKeys) {
    // Each path names a JSON number stored as its digits, so it is compared with std::to_string of
    // the C++ constant. labelStrips.ys.length is the array length that FlatJson records.
    const std::pair<const char*, int> numbers[] = {
        {"face.width", FaceWidth},
        {"face.height", FaceHeight},
        {"lcd.left", LcdLeft},
        {"lcd.top", LcdTop},
        {"lcd.width", LcdWidth},
        {"lcd.height", LcdHeight},
        {"labelStrips.x", LabelStripX},
        {"labelStrips.width", LabelStripWidth},
        {"labelStrips.height", LabelStripHeight},
        {"labelStrips.ys.length", LabelStrips},
        {"closeKey", CloseKey},
        {"resetKey", ResetKey},
        {"faceKeys", FaceKeys},
        {"fastSliceMs", FastSliceMs},
        {"cartridgeMaxBytes", static_cast<int>(SmpMaxSize)},
        {"stateMaxBytes", static_cast<int>(StateFileMaxBytes)},
    };
    for (const auto& [path, value] : numbers) EXPECT_EQ(At(path), std::to_string(value)) << path;
    // The strip offsets must match in order, one per strip.
    for (int i = 0; i < LabelStrips; ++i)
        EXPECT_EQ(At("labelStrips.ys." + std::to_string(i)), std::to_string(LabelStripY[i]));
    // The hostKeyActions object must map each action's name to the action's enum value as an
    // integer.
    for (const HostKeyAction a : {HostKeyAction::None, HostKeyAction::MachineKey,
                                  HostKeyAction::SwapOverlay, HostKeyAction::ShowDebugger})
        EXPECT_EQ(At(std::string("hostKeyActions.") + HostKeyActionName(a)),
                  std::to_string(static_cast<int>(a)));
}

// Each host key with what the machine does when it goes down, found by pressing it.
TEST_F(PageTables, HoldEveryHostKeyWithWhatTheMachineMakesOfIt) {
    // The row count is asserted first, so the row lookups below cover exactly the JSON's array.
    ASSERT_EQ(At("hostKeys.length"), std::to_string(std::size(HostKeys)));
    for (std::size_t i = 0; i < std::size(HostKeys); ++i) {
        const std::string row = "hostKeys." + std::to_string(i) + ".";
        SCOPED_TRACE(row);
        // KeyboardKey is cleared before each press, so a key that sets nothing reads "0" and not a
        // value left by the previous row.
        KeyboardKey = 0;
        // The action and key come from what HostKeyDown does, so the JSON must match the machine's
        // behaviour and not only the table.
        const HostKeyAction action = HostKeyDown(HostKeys[i].virtualKey);
        EXPECT_EQ(At(row + "code"), HostKeys[i].code);
        EXPECT_EQ(At(row + "virtualKey"), std::to_string(HostKeys[i].virtualKey));
        EXPECT_EQ(At(row + "action"), HostKeyActionName(action));
        EXPECT_EQ(At(row + "key"), std::to_string(KeyboardKey));
        // Each key is released before the next row is pressed.
        HostKeyUp();
    }
}

TEST_F(PageTables, HoldTheCommandsInTheMenusOrder) {
    ASSERT_EQ(At("commands.length"), std::to_string(std::size(Commands)));
    // Indexed by the CommandKey value, so this order must follow the enum's: Press, Held, Face.
    const char* kinds[] = {"press", "held", "face"};
    for (std::size_t i = 0; i < std::size(Commands); ++i) {
        const Command& c = Commands[i];
        const std::string row = "commands." + std::to_string(i) + ".";
        SCOPED_TRACE(c.name);
        EXPECT_EQ(At(row + "id"), c.id);
        EXPECT_EQ(At(row + "name"), c.name);
        EXPECT_EQ(At(row + "key"), c.key);
        // code is the browser name, which is "" for keys the page cannot tell apart.
        EXPECT_EQ(At(row + "code"), BrowserKeyName(c.key));
        EXPECT_EQ(At(row + "kind"), kinds[static_cast<int>(c.kind)]);
        // FlatJson returns booleans as their bare words.
        EXPECT_EQ(At(row + "page"), c.page ? "true" : "false");
    }
}

} // namespace
} // namespace ravo
