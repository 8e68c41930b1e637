// Input that reaches the firmware however it comes: a click on the face shorter than the
// firmware takes to read the key, and Cyrillic letters and signs typed through ravo-run, which
// take the machine's alphabet and sign keys. What arrived is read back from the line the
// firmware saves to the cartridge.
#include <gtest/gtest.h>

#include <filesystem>

#include "frontend/Driver.h"
#include "frontend/Face.h"
#include "frontend/KeyHold.h"
#include "support/RavoRun.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

void Quiet(const std::string&, const std::string&) {}

class FirmwareInput : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(RAVO_ROM_IMAGE, dir.File("rom.bin"));
        dir.Write("smp0.bin", std::vector<unsigned char>(8192, 0));
    }
    // The line the firmware saved: "RV", its length, its characters.
    std::string SavedLine() {
        const auto image = dir.Read("smp0.bin");
        if (image.size() < 3 || image[0] != 'R' || image[1] != 'V') return "(nothing saved)";
        return std::string(image.begin() + 3, image.begin() + 3 + image[2]);
    }
    test::TempDir dir;
};

// Clicks of 0, 1 and 5 ms of machine time were lost: the key was up again before the firmware's
// keyboard interrupt read it. Each is held the least hold now, and one pressed during another's
// hold waits its turn.
TEST_F(FirmwareInput, ShortClicksOnTheFaceType) {
    UseRunFolder(dir.Path());
    {
        const RunScope scope;
        ArmMessages(&Quiet, &Quiet);
        ArmClock({2024, 3, 15, 5, 13, 45, 30});
        OpenMachine();
        RunFor(1500);
        const auto click = [](int key, std::uint64_t ms) {
            const KeyPlace at = PlaceOfKey(key);
            KeyPlace place{};
            ASSERT_EQ(PressKeyAt(at.x + 2, at.y + 2, place), key);
            if (ms) RunFor(ms);
            LetGoOfKey(-1, -1, place);
        };
        const int a = KeyOfChar('A'), b = KeyOfChar('B'), c = KeyOfChar('C');
        for (const std::uint64_t ms : {0, 1, 5, 40, 80}) {
            click(a, ms);
            RunFor(200);
        }
        click(b, 0); // three taps at one moment, as a browser holding its timers back hands them
        click(c, 0);
        click(b, 0);
        RunFor(400);
        click(56, 1); // Enter saves the line
        RunFor(500);
        CloseMachine();
    }
    EXPECT_EQ(SavedLine(), "AAAAABCB");
}

// The firmware keeps Cyrillic letters as codes 0x60..0x7F; the signs are what the sign key
// types above 1, ; and -. A Latin word after the Cyrillic ones comes back to Latin.
TEST_F(FirmwareInput, RavoRunTypesCyrillicAndSigns) {
    const test::RunOutcome o = test::RunRavoRun(
        dir.Path(), {"--time", "2024-03-15T13:45:30", "--ms", "7000", "--type",
                     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! "
                     "1+1=2 Ok\\n"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(SavedLine(), "\x70\x72\x69\x77\x65\x74, \x6D\x69\x72! 1+1=2 OK");
}

TEST_F(FirmwareInput, RavoRunStillRefusesACharacterNoKeyTypes) {
    const test::RunOutcome o =
        test::RunRavoRun(dir.Path(), {"--ms", "100", "--type", "\xD0\x9F\xE2\x82\xAC"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("no key types \"\xE2\x82\xAC\""), std::string::npos) << o.err;
}

} // namespace
} // namespace ravo
