// Input the window never loses: a click on the face however short reaches the machine for the
// least hold of machine time; Cyrillic letters typed on a Cyrillic host layout (key events that
// carry Cyrillic text) and signs press the machine's alphabet and sign keys around their own; a
// pasted Cyrillic line with signs types every character. Time passes only as the test fires the
// run timer, ten machine milliseconds a tick.
#include <QTest>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "frontend/Face.h"
#include "frontend/KeyHold.h"
#include "frontend/Session.h"
#include "frontend/Typing.h"
#include "machine/Keyboard.h"
#include "window/Main.h"

namespace ravo {
namespace {

// A key the machine saw and for how many run ticks in a row.
struct Held {
    int key;
    int ticks;
    bool operator==(const Held&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Held& h) {
    return out << "{" << h.key << ", " << h.ticks << "}";
}

class InputWindow : public test::WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // A machine that runs no steps: only the test's ticks move its time.
        Write("rom.bin", QByteArray(0x7F00, '\xFF'));
        WriteIni("[Settings]\nCpuSpeed=0\n");
        CopyBuiltSkin();
    }
    void TearDown() override {
        StopPaste();
        DropKeys(KeySource::Pointer);
        DropKeys(KeySource::Keyboard);
        WindowFixture::TearDown();
    }
    static void Show(TMainForm& form) {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.RefreshTimer.stop();
        form.RunTimer.setEnabled(false);
        form.RtcTimer.setEnabled(false);
        form.SecTimer.stop();
    }
    // The keys the source's variable held, tick by tick, until nothing is held, waits or is
    // pasted any more: what each tick's steps saw.
    static std::vector<Held> Ticks(const int& variable, KeySource source) {
        std::vector<Held> seen;
        for (int tick = 0; tick < 1000; ++tick) {
            const int key = variable;
            if (key == 0 && !KeysPending(source) && !Pasting()) break;
            FireTimer(RunTimerId);
            if (key == 0) {
                seen.push_back({0, 1});
            } else if (!seen.empty() && seen.back().key == key) {
                ++seen.back().ticks;
            } else {
                seen.push_back({key, 1});
            }
        }
        // The gaps between keys only separate them.
        std::erase_if(seen, [](const Held& h) { return h.key == 0; });
        return seen;
    }
    static void Type(TMainForm& form, int qtKey, const char* text,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QString t = QString::fromUtf8(text);
        QTest::sendKeyEvent(QTest::Press, &form, static_cast<Qt::Key>(qtKey), t, modifiers);
        QTest::sendKeyEvent(QTest::Release, &form, static_cast<Qt::Key>(qtKey), t, modifiers);
    }
};

constexpr int HoldTicks = static_cast<int>(MinKeyHoldMs / 10);

TEST_F(InputWindow, AOneMillisecondClickIsHeldTheLeastHold) {
    TMainForm form;
    Show(form);
    // Key 20 at (600, 120): pressed and let go with no machine time between (the test's click
    // takes about a millisecond of the host's), then key 26 pressed while 20 is still held.
    QTest::mousePress(&form, Qt::LeftButton, {}, {600, 120});
    QTest::mouseRelease(&form, Qt::LeftButton, {}, {600, 120});
    EXPECT_EQ(PointerKey, 0) << "drawn raised at once";
    EXPECT_EQ(MouseKey, 20);
    QTest::mousePress(&form, Qt::LeftButton, {}, {526, 134});
    QTest::mouseRelease(&form, Qt::LeftButton, {}, {526, 134});
    EXPECT_EQ(Ticks(MouseKey, KeySource::Pointer),
              (std::vector<Held>{{20, HoldTicks}, {26, HoldTicks}}));

    // A click held longer than the least hold lasts as long as it is held.
    QTest::mousePress(&form, Qt::LeftButton, {}, {600, 120});
    for (int i = 0; i < 2 * HoldTicks; ++i) FireTimer(RunTimerId);
    QTest::mouseRelease(&form, Qt::LeftButton, {}, {600, 120});
    EXPECT_EQ(MouseKey, 0);
}

TEST_F(InputWindow, CyrillicFromACyrillicLayoutTakesTheAlphabetKey) {
    TMainForm form;
    Show(form);
    const int p = KeyOfChar('P'), r = KeyOfChar('R'), zhe = KeyOfChar('V');
    // A Russian layout: the keys carry Cyrillic text (Qt names them by their Cyrillic capital).
    Type(form, U'П', "п");
    Type(form, U'Р', "р");
    EXPECT_EQ(Ticks(KeyboardKey, KeySource::Keyboard),
              (std::vector<Held>{{CyrillicKey, HoldTicks},
                                 {p, HoldTicks},
                                 {r, HoldTicks},
                                 {LatinKey, HoldTicks}}))
        << "two letters typed together share one switch and one return";
    Type(form, U'Ж', "Ж", Qt::ShiftModifier);
    Type(form, Qt::Key_Comma, ",");
    EXPECT_EQ(Ticks(KeyboardKey, KeySource::Keyboard),
              (std::vector<Held>{{CyrillicKey, HoldTicks},
                                 {zhe, HoldTicks},
                                 {LatinKey, HoldTicks},
                                 {KeyOfChar(','), HoldTicks}}));
    Type(form, Qt::Key_Exclam, "!", Qt::ShiftModifier);
    EXPECT_EQ(Ticks(KeyboardKey, KeySource::Keyboard),
              (std::vector<Held>{{SignKey, HoldTicks}, {KeyOfChar('1'), HoldTicks}}));

    // A Cyrillic letter held down stays down as long as the host's key.
    QTest::sendKeyEvent(QTest::Press, &form, static_cast<Qt::Key>(U'П'), QString::fromUtf8("п"),
                        Qt::NoModifier);
    for (int i = 0; i < HoldTicks + 1 + 3 * HoldTicks; ++i) FireTimer(RunTimerId);
    EXPECT_EQ(KeyboardKey, p);
    QTest::sendKeyEvent(QTest::Release, &form, static_cast<Qt::Key>(U'П'), QString::fromUtf8("п"),
                        Qt::NoModifier);
    EXPECT_EQ(KeyboardKey, 0);
    EXPECT_EQ(Ticks(KeyboardKey, KeySource::Keyboard),
              (std::vector<Held>{{LatinKey, HoldTicks}}));
}

TEST_F(InputWindow, APastedCyrillicLineWithSignsTypesEveryCharacter) {
    TMainForm form;
    Show(form);
    form.PasteText(QString::fromUtf8("Привет, мир! 1+1=2"));
    EXPECT_EQ(form.Notice(), QString()) << "nothing skipped";
    const auto k = [](char c) { return Held{KeyOfChar(static_cast<unsigned char>(c)), 5}; };
    const Held space{60, 5}, alphabet{CyrillicKey, 5}, latin{LatinKey, 5}, sign{SignKey, 5};
    EXPECT_EQ(Ticks(KeyboardKey, KeySource::Keyboard),
              (std::vector<Held>{alphabet, k('P'), k('R'), k('I'), k('W'), k('E'), k('T'),
                                 k(','), space, k('M'), k('I'), k('R'), sign, k('1'), space,
                                 k('1'), sign, k(';'), k('1'), sign, k('-'), k('2'), latin}));
    form.PasteText(QString::fromUtf8("Ё€"));
    EXPECT_EQ(form.Notice(), QStringLiteral("1 character skipped")) << "the euro has no key";
}

} // namespace
} // namespace ravo
