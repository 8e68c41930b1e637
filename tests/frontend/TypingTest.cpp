// Pasted text through the machine's keyboard: which characters a key types, line breaks as one
// Enter, and the queue pressing each key for 50 ms with 50 ms between, driven by machine time.
#include <gtest/gtest.h>

#include "frontend/Face.h"
#include "frontend/Typing.h"
#include "support/DeviceFixture.h"

namespace ravo {
namespace {

std::string Keys(const PastedText& pasted) {
    std::string shown;
    for (const InputKey& k : pasted.keys)
        shown += k.character                ? std::string(1, static_cast<char>(k.character))
                 : k.virtualKey == VkReturn ? std::string("<enter>")
                 : k.virtualKey == VkSpace  ? std::string("<space>")
                 : k.virtualKey == VkPrior  ? std::string("<rus>")
                 : k.virtualKey == VkNext   ? std::string("<lat>")
                 : k.virtualKey == VkF9     ? std::string("<sign>")
                                            : std::string("<?>");
    return shown;
}

TEST(PasteKeys, LineBreaksAreOneEnterCyrillicAndSignsTakeTheirKeysAndTheRestIsCounted) {
    const struct {
        const char* text;
        const char* keys;
        int skipped;
    } cases[] = {
        {"print 1", "print<space>1", 0},
        {"a\nb\r\nc\rd", "a<enter>b<enter>c<enter>d", 0},
        {"a+b\t~", "a<sign>;b", 2},
        {"Ж1", "<rus>V1<lat>", 0}, // a Cyrillic letter is one character, not two bytes
        // The letter keys stay Cyrillic over signs, digits and spaces, and come back to Latin
        // before a Latin letter (@ [ \ ] ^ _ are letter keys too) and at the end.
        {"Привет, мир! 1+1=2", "<rus>PRIWET,<space>MIR<sign>1<space>1<sign>;1<sign>-2<lat>", 0},
        {"Юx я@ ё", "<rus>@<lat>x<space><rus>Q<lat>@<space><rus>E<lat>", 0},
        {"¤$€", "<sign>4", 2},
        {"\xFF"
         "a",
         "a", 1}, // a byte that starts no character
        {"", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const PastedText pasted = PasteKeys(c.text);
        EXPECT_EQ(Keys(pasted), c.keys);
        EXPECT_EQ(pasted.skipped, c.skipped);
    }
}

class PasteQueue : public test::DeviceFixture {
  protected:
    void TearDown() override {
        StopPaste();
        DeviceFixture::TearDown();
    }
    // KeyboardKey after each run tick of 10 ms.
    static std::vector<int> Ticks(int count) {
        std::vector<int> keys;
        for (int i = 0; i < count; ++i) {
            AdvancePaste(10);
            keys.push_back(KeyboardKey);
        }
        return keys;
    }
};

TEST_F(PasteQueue, EachKeyIsHeld50MsWith50MsBetween) {
    StartPaste(PasteKeys("a\n").keys);
    const int a = KeyOfChar('A');
    const std::vector<int> expected = {a, a, a, a, a, 0, 0, 0, 0, 0, 56, 56, 56, 56, 56, 0, 0};
    EXPECT_EQ(Ticks(17), expected);
    EXPECT_FALSE(Pasting());
}

TEST_F(PasteQueue, StoppingLetsGoOfTheHeldKeyAndTypesNoMore) {
    StartPaste(PasteKeys("ab").keys);
    Ticks(2);
    ASSERT_EQ(KeyboardKey, KeyOfChar('A'));
    StopPaste();
    EXPECT_EQ(KeyboardKey, 0);
    EXPECT_EQ(Ticks(20), std::vector<int>(20, 0));
}

TEST_F(PasteQueue, ANewPasteReplacesTheOneRunning) {
    StartPaste(PasteKeys("aaaa").keys);
    Ticks(3);
    StartPaste(PasteKeys("b").keys);
    EXPECT_EQ(KeyboardKey, 0);
    EXPECT_EQ(Ticks(1).back(), KeyOfChar('B'));
}

} // namespace
} // namespace ravo
