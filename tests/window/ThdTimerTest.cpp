#include <algorithm>
#include <functional>
#include <stdexcept>

#include <QTest>

#include <gtest/gtest.h>

#include "window/ThdTimer.h"

namespace ravo {
namespace {

constexpr int Hour = 3'600'000;

// Long enough for dozens of 1 ms ticks, so "no further tick" means the timer really stopped.
constexpr int QuietSpell = 150;

bool WaitForTicks(const int& ticks, int count) {
    return QTest::qWaitFor([&] { return ticks >= count; }, 5000);
}

struct RetimeCase {
    const char* name;
    std::function<void(TThreadedTimer&)> firstTick; // what the handler does on its first tick
    bool keepsTicking;
    int interval;
    bool enabled;
};

TEST(ThreadedTimer, HandlerRetimesAndStopsItselfForTheNextInterval) {
    const RetimeCase cases[] = {
        {"long interval", [](TThreadedTimer& t) { t.setInterval(Hour); }, false, Hour, true},
        {"disabled", [](TThreadedTimer& t) { t.setEnabled(false); }, false, 1, false},
        {"disabled and enabled again",
         [](TThreadedTimer& t) {
             t.setEnabled(false);
             t.setEnabled(true);
         },
         true, 1, true},
        {"long then short interval",
         [](TThreadedTimer& t) {
             t.setInterval(Hour);
             t.setInterval(1);
         },
         true, 1, true},
    };
    for (const RetimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TThreadedTimer timer;
        int ticks = 0;
        timer.setOnTimer([&] {
            if (++ticks == 1) c.firstTick(timer);
        });
        timer.setInterval(1);
        timer.setEnabled(true);

        if (c.keepsTicking) {
            EXPECT_TRUE(WaitForTicks(ticks, 3));
        } else {
            ASSERT_TRUE(WaitForTicks(ticks, 1));
            QTest::qWait(QuietSpell);
            EXPECT_EQ(ticks, 1);
        }
        EXPECT_EQ(timer.interval(), c.interval);
        EXPECT_EQ(timer.isEnabled(), c.enabled);

        // Set up again from outside, it runs again.
        timer.setInterval(1);
        timer.setEnabled(true);
        const int before = ticks;
        EXPECT_TRUE(WaitForTicks(ticks, before + 2));
    }
}

// A handler that spins the event loop (a message box does) must not see the next tick inside
// itself, even after it has set the interval again (the clock's handler does): the interval
// starts over only once it has returned.
TEST(ThreadedTimer, NextTickWaitsForTheHandlerToReturn) {
    TThreadedTimer timer;
    int ticks = 0, depth = 0, deepest = 0;
    timer.setOnTimer([&] {
        ++ticks;
        deepest = std::max(deepest, ++depth);
        if (depth == 1) { // a nested tick returns at once, so that a fault ends the test
            timer.setInterval(1);
            QTest::qWait(20);
        }
        --depth;
    });
    timer.setInterval(1);
    timer.setEnabled(true);
    EXPECT_TRUE(WaitForTicks(ticks, 4));
    EXPECT_EQ(deepest, 1);
}

TEST(ThreadedTimer, WhatTheHandlerThrowsIsDiscarded) {
    TThreadedTimer timer;
    int ticks = 0;
    timer.setOnTimer([&] {
        if (++ticks % 2) throw std::runtime_error("I/O error");
        throw 42;
    });
    timer.setInterval(1);
    timer.setEnabled(true);
    EXPECT_TRUE(WaitForTicks(ticks, 4));
    EXPECT_TRUE(timer.isEnabled());
}

TEST(ThreadedTimer, DisabledFromOutsideItStops) {
    TThreadedTimer timer;
    int ticks = 0;
    timer.setOnTimer([&] { ++ticks; });
    timer.setInterval(1);
    timer.setEnabled(true);
    ASSERT_TRUE(WaitForTicks(ticks, 2));
    timer.setEnabled(false);
    const int stoppedAt = ticks;
    QTest::qWait(QuietSpell);
    EXPECT_EQ(ticks, stoppedAt);
}

} // namespace
} // namespace ravo
