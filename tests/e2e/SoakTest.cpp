// A long run of the firmware under random typing, as a user at the keyboard for an hour: ravo-run
// sessions of ten minutes of virtual time one after another in the same folder, each a fresh
// start that reads the line back from the cartridge, with random keys (seeded, so that a run can
// be repeated) among which many Enters save the line. A model of the line editor follows every
// key. After each session the cartridge image must be byte for byte what the model's saves
// wrote, the clock image must hold the session's end, and ravo-run must have ended well without
// a word on stderr (under the sanitizers any fault of theirs ends it badly).
//
// RAVO_SOAK_MINUTES sets the length in minutes of virtual time (default 60), RAVO_SOAK_SEED the
// seed (default 1).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/RavoRun.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

constexpr int SessionMinutes = 10;
constexpr int CpuSpeed = 1000;     // the firmware's slowest key (a whole line redrawn) takes
constexpr int KeyMs = 100;         // 12 run ticks, well inside a key's 200 ms
constexpr int FirstKeyMs = 1500;   // the firmware has started
constexpr int LastKeyEndMs = 2000; // before the end: time to finish the last key
constexpr std::size_t LineMax = 59;
constexpr std::size_t Columns = 20;
constexpr std::size_t ImageSize = 8192;

int EnvNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

// The keys the soak presses, and what they do to the line editor.
enum class Key { Char, Back, Left, Right, Up, Down, Home, End, Clear, F9, Cyrillic, Latin, Enter };

struct Press {
    Key key;
    char c = 0; // for Key::Char: the host character typed
};

// Characters of the host keyboard that type the firmware's characters of the same code (in the
// Latin mode); ' ' is the space bar.
constexpr char Typeable[] = "ABWGDEVZIJKLMNOPRSTUFHC^[]XY_\\@Q0123456789:;/-,. ";

// The firmware's line editor as its keys describe it, and the cartridge image as its saves
// leave it: "RV", the length, the characters, and whatever longer lines left behind them.
struct Model {
    std::string line;
    std::size_t cursor = 0;
    bool cyrillic = false;
    bool shift = false; // F9 was pressed: the next key types the sign above it
    std::vector<unsigned char> image = std::vector<unsigned char>(ImageSize, 0);
    int saves = 0;

    // A start: the line saved last, the cursor at its end, Latin letters.
    void Boot() {
        line.clear();
        if (image[0] == 'R' && image[1] == 'V' && image[2] <= LineMax)
            line.assign(image.begin() + 3, image.begin() + 3 + image[2]);
        cursor = line.size();
        cyrillic = false;
        shift = false;
    }

    // The sign printed above the key that host character c presses, 0 for none.
    static char SignAbove(char c) {
        constexpr const char* Keys = "12345:;6789/-,.";
        constexpr const char* Signs = "!\"#\x24%*+&'()?=<>";
        for (int i = 0; Keys[i]; ++i)
            if (Keys[i] == c) return Signs[i];
        return 0;
    }

    void Apply(const Press& p) {
        if (shift) {
            shift = false;
            if (p.key == Key::F9) return;
            if (const char sign = p.key == Key::Char ? SignAbove(p.c) : 0; sign) {
                if (line.size() < LineMax) line.insert(cursor++, 1, sign);
                return;
            }
        }
        switch (p.key) {
        case Key::Char:
            if (line.size() < LineMax) {
                char code = p.c;
                if (cyrillic && code >= 0x40 && code < 0x60) code = static_cast<char>(code + 0x20);
                line.insert(cursor++, 1, code);
            }
            break;
        case Key::Back:
            if (cursor > 0) line.erase(--cursor, 1);
            break;
        case Key::Left:
            if (cursor > 0) --cursor;
            break;
        case Key::Right:
            if (cursor < line.size()) ++cursor;
            break;
        case Key::Up:
            if (cursor >= Columns) cursor -= Columns;
            break;
        case Key::Down:
            cursor = std::min(cursor + Columns, line.size());
            break;
        case Key::Home:
            cursor = 0;
            break;
        case Key::End:
            cursor = line.size();
            break;
        case Key::Clear:
            line.clear();
            cursor = 0;
            break;
        case Key::F9:
            shift = true;
            break;
        case Key::Cyrillic:
        case Key::Latin:
            cyrillic = p.key == Key::Cyrillic;
            break;
        case Key::Enter:
            image[0] = 'R';
            image[1] = 'V';
            image[2] = static_cast<unsigned char>(line.size());
            std::copy(line.begin(), line.end(), image.begin() + 3);
            ++saves;
            break;
        }
    }
};

// One random key: mostly characters, enough editing to keep the line's length moving, and a
// save every 25 keys or so.
Press RandomPress(std::mt19937& rng) {
    const unsigned r = rng() % 100;
    if (r < 50) return {Key::Char, Typeable[rng() % (sizeof Typeable - 1)]};
    if (r < 62) return {Key::Back};
    if (r < 69) return {Key::Left};
    if (r < 75) return {Key::Right};
    if (r < 78) return {Key::Up};
    if (r < 81) return {Key::Down};
    if (r < 84) return {Key::Home};
    if (r < 87) return {Key::End};
    if (r < 89) return {Key::Clear};
    if (r < 90) return {Key::F9};
    if (r < 93) return {Key::Cyrillic};
    if (r < 96) return {Key::Latin};
    return {Key::Enter};
}

// The ravo-run arguments that press it.
void AddArgs(const Press& p, std::vector<std::string>& args) {
    static constexpr const char* Names[] = {"",       "backspace", "left", "right", "up",
                                            "down",   "f7",        "f8",   "f6",    "f9",
                                            "pageup", "pagedown",  "enter"};
    if (p.key == Key::Char && p.c != ' ') {
        args.insert(args.end(), {"--type", p.c == '\\' ? "\\\\" : std::string(1, p.c)});
    } else {
        args.insert(args.end(), {"--key", p.key == Key::Char ? "space" : Names[int(p.key)]});
    }
}

// "YYYY-MM-DDTHH:MM:SS" of 2024-03-15 08:00:00 plus the given seconds, and the clock registers
// 0, 2, 4, 7, 8, 9 (seconds, minutes, hours, day, month, year) at that time.
struct Moment {
    std::string text;
    std::vector<int> clock;
};

Moment MomentAfter(long seconds) {
    using namespace std::chrono;
    const sys_seconds t =
        sys_days{year{2024} / March / 15} + hours{8} + std::chrono::seconds{seconds};
    const sys_days day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss time{t - day};
    const int y = int(date.year()), mo = int(unsigned(date.month())), d = int(unsigned(date.day()));
    const int h = int(time.hours().count()), mi = int(time.minutes().count()),
              s = int(time.seconds().count());
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
    return {text, {s, mi, h, d, mo, y % 100}};
}

TEST(Soak, AnHourOfTypingAndSavingLosesNothing) {
    const int minutes = EnvNumber("RAVO_SOAK_MINUTES", 60);
    const auto seed = static_cast<unsigned>(EnvNumber("RAVO_SOAK_SEED", 1));
    ASSERT_GT(minutes, 0);
    RecordProperty("minutes", minutes);
    RecordProperty("seed", static_cast<int>(seed));

    test::TempDir dir;
    std::filesystem::copy_file(RAVO_ROM_IMAGE, dir.File("rom.bin"));
    dir.Write("ravo.ini", "[Settings]\nCpuSpeed=" + std::to_string(CpuSpeed) + "\n");
    Model model;
    dir.Write("smp0.bin", model.image);
    std::mt19937 rng(seed);

    long elapsed = 0; // seconds of virtual time before this session
    for (int session = 0; elapsed < minutes * 60L; ++session) {
        const long length = std::min<long>(SessionMinutes * 60L, minutes * 60L - elapsed);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", session " << session
                                        << " from minute " << elapsed / 60);
        const long keys = (length * 1000 - FirstKeyMs - LastKeyEndMs) / (2 * KeyMs);
        ASSERT_GT(keys, 0) << "sessions are at least a few seconds long";

        model.Boot();
        std::vector<std::string> args = {
            "--time",       MomentAfter(elapsed).text,  "--ms",     std::to_string(length * 1000),
            "--type-delay", std::to_string(FirstKeyMs), "--key-ms", std::to_string(KeyMs)};
        for (long k = 0; k < keys; ++k) {
            const Press p = RandomPress(rng);
            AddArgs(p, args);
            model.Apply(p);
        }
        const test::RunOutcome run = test::RunRavoRun(dir.Path(), args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");

        const auto image = dir.Read("smp0.bin");
        ASSERT_EQ(image.size(), ImageSize);
        const auto diff = std::mismatch(image.begin(), image.end(), model.image.begin());
        ASSERT_TRUE(diff.first == image.end())
            << "the cartridge differs from byte " << diff.first - image.begin() << " on, after "
            << model.saves << " saves; the last line saved: \""
            << std::string(model.image.begin() + 3, model.image.begin() + 3 + model.image[2])
            << "\"";

        elapsed += length;
        const auto clock = dir.Read("rtc.bin");
        ASSERT_EQ(clock.size(), 64u);
        const std::vector<int> registers = {clock[0], clock[2], clock[4],
                                            clock[7], clock[8], clock[9]};
        EXPECT_EQ(registers, MomentAfter(elapsed).clock) << "the clock at the session's end";
    }
    EXPECT_GT(model.saves, minutes * 2) << "the soak saved often";
}

} // namespace
} // namespace ravo
