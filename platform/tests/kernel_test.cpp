// Pulses and timers, interrupts and kernel time-outs.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "hu/backoff.h"
#include "hu/interrupt_line.h"
#include "hu/neutrino.h"
#include "hu/resmgr.h"
#include "hu/trace.h"
#include "hu_testing.h"

namespace {

struct TickCounter {
    int ticks = 0;
    int last_value = -1;
};

int onTick(message_context_t* /*ctp*/, int /*code*/, unsigned /*flags*/, void* handle) {
    static_cast<TickCounter*>(handle)->ticks++;
    return 0;
}

// The dispatch loop handles timer pulses as they arrive, and the test passes once three of them
// have reached onTick.
TEST(PulseTimerTest, PeriodicTimerPulsesArriveRepeatedlyThroughTheDispatchLoop) {
    hu::testing::TempRoot root;
    dispatch_t* dpp = dispatch_create();
    ASSERT_NE(nullptr, dpp);
    TickCounter counter;
    // Each pulse_attach with MSG_FLAG_ALLOC_PULSE hands out a fresh code at or above
    // _PULSE_CODE_MINAVAIL. A second attach must therefore get a different code, even with the
    // same handler and counter.
    int code = pulse_attach(dpp, MSG_FLAG_ALLOC_PULSE, 0, onTick, &counter);
    ASSERT_GE(code, _PULSE_CODE_MINAVAIL);
    EXPECT_NE(code, pulse_attach(dpp, MSG_FLAG_ALLOC_PULSE, 0, onTick, &counter));
    // The timer's pulses travel over this side-channel connection into the same dispatch handle,
    // so dispatch_block sees them.
    int coid = message_connect(dpp, MSG_FLAG_SIDE_CHANNEL);
    ASSERT_GE(coid, 0);
    sigevent event;
    SIGEV_PULSE_INIT(&event, coid, SIGEV_PULSE_PRIO_INHERIT, code, 0);
    int timer = TimerCreate(CLOCK_REALTIME, &event);
    ASSERT_GE(timer, 0);
    // The first expiry comes after 10,000,000 ns (10 ms), then one every 10 ms, so three ticks
    // take about 30 ms.
    _itimer every{10000000, 10000000};
    ASSERT_EQ(0, TimerSettime(timer, 0, &every, nullptr));

    dispatch_context_t* ctp = dispatch_context_alloc(dpp);
    // Each round blocks for one message and runs its handler, which counts at most one tick. The
    // loop therefore stops with the counter at exactly 3.
    while (counter.ticks < 3) {
        ASSERT_NE(nullptr, dispatch_block(ctp));
        ASSERT_EQ(0, dispatch_handler(ctp));
    }
    EXPECT_EQ(3, counter.ticks);
    TimerDestroy(timer);
    ConnectDetach(coid);
    dispatch_context_free(ctp);
    dispatch_destroy(dpp);
}

TEST(PulseTimerTest, TimerCreateRefusesAnythingButAPulse) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    // Only pulse notification is accepted, so a signal sigevent gets -1 with EINVAL.
    EXPECT_EQ(-1, TimerCreate(CLOCK_REALTIME, &event));
    EXPECT_EQ(EINVAL, errno);
}

class InterruptTest : public ::testing::Test {
protected:
    // The line is driven by another process, as the chip stand-in does.
    static void inChild(void (*action)(int), int intr) {
        // The child runs the line action and leaves through _exit, so it never returns into the
        // forked test body. Waiting for it means the line has changed before the parent checks
        // anything.
        pid_t child = fork();
        if (child == 0) {
            action(intr);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    // The kernel time-out covers only the next interrupt wait, which must therefore follow at
    // once. The result is 0 when the line fired, or -1 with ETIMEDOUT once ns nanoseconds have
    // passed.
    static int waitWithTimeout(uint64_t ns) {
        TimerTimeout(CLOCK_MONOTONIC, _NTO_TIMEOUT_INTR, nullptr, &ns, nullptr);
        return InterruptWait(0, nullptr);
    }
    hu::testing::TempRoot root_;
};

TEST_F(InterruptTest, RaisedInAnotherProcessWakesTheWaiter) {
    sigevent event;
    SIGEV_INTR_INIT(&event);
    // With _NTO_INTR_FLAGS_TRK_MSK, each delivery leaves the line masked until InterruptUnmask.
    int id = InterruptAttachEvent(1233, &event, _NTO_INTR_FLAGS_TRK_MSK);
    ASSERT_GE(id, 0);
    inChild(hu::irq::pulse, 1233);
    EXPECT_EQ(0, InterruptWait(0, nullptr));
    // A single unmask after the one delivery is expected to return 0.
    EXPECT_EQ(0, InterruptUnmask(1233, id));
    InterruptDetach(id);
}

TEST_F(InterruptTest, TimeOutWithoutInterrupt) {
    sigevent event;
    SIGEV_INTR_INIT(&event);
    int id = InterruptAttachEvent(1234, &event, _NTO_INTR_FLAGS_TRK_MSK);
    ASSERT_GE(id, 0);
    EXPECT_EQ(-1, waitWithTimeout(20000000));
    EXPECT_EQ(ETIMEDOUT, errno);
    InterruptDetach(id);
}

TEST_F(InterruptTest, AnAssertedLineFiresAgainAfterEachUnmaskUntilDeasserted) {
    inChild(hu::irq::assertLine, 1233);  // before anyone attached: the level is not lost
    sigevent event;
    SIGEV_INTR_INIT(&event);
    int id = InterruptAttachEvent(1233, &event, _NTO_INTR_FLAGS_TRK_MSK);
    ASSERT_GE(id, 0);
    // The 5 s limit is only an upper bound: the wait returns as soon as the level set before the
    // attach is seen.
    EXPECT_EQ(0, waitWithTimeout(5000000000));
    // Masked until unmasked, whatever the line does.
    EXPECT_EQ(-1, waitWithTimeout(20000000));
    // The line is still asserted, so this unmask lets it fire again.
    InterruptUnmask(1233, id);
    EXPECT_EQ(0, waitWithTimeout(5000000000));
    // Once the line is deasserted, the unmask that follows has nothing left to deliver, and the 20
    // ms wait runs out.
    inChild(hu::irq::deassertLine, 1233);
    InterruptUnmask(1233, id);
    EXPECT_EQ(-1, waitWithTimeout(20000000));
    EXPECT_EQ(ETIMEDOUT, errno);
    InterruptDetach(id);
}

// Two lines of one thread that fire together: each wakes it once, the second at the next wait;
// neither edge is lost.
TEST_F(InterruptTest, TwoLinesFiringTogetherWakeTheThreadOnceEach) {
    sigevent event;
    SIGEV_INTR_INIT(&event);
    // Both lines share one event and use flag 0, so neither is ever masked.
    const int first = InterruptAttachEvent(1235, &event, 0);
    const int second = InterruptAttachEvent(1236, &event, 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    inChild(hu::irq::pulse, 1235);
    inChild(hu::irq::pulse, 1236);
    // The first wait is woken by one line. The second is answered by the other line's pending edge
    // well inside 20 ms, and a third finds nothing.
    EXPECT_EQ(0, waitWithTimeout(5000000000));
    EXPECT_EQ(0, waitWithTimeout(20000000)) << "the other line's edge was kept";
    EXPECT_EQ(-1, waitWithTimeout(20000000));
    EXPECT_EQ(ETIMEDOUT, errno);
    InterruptDetach(first);
    InterruptDetach(second);
}

// Without _NTO_INTR_FLAGS_TRK_MSK a line is never masked: each edge wakes the thread, no unmask
// needed. With it, an edge while masked is kept and wakes the thread after the unmask.
TEST_F(InterruptTest, MaskingFollowsTheAttachFlag) {
    sigevent event;
    SIGEV_INTR_INIT(&event);
    const int unmasked = InterruptAttachEvent(1237, &event, 0);
    ASSERT_GE(unmasked, 0);
    // Both edges wake the thread with no unmask in between, because the line was attached without
    // mask tracking.
    for (int edge = 0; edge < 2; ++edge) {
        inChild(hu::irq::pulse, 1237);
        EXPECT_EQ(0, waitWithTimeout(5000000000)) << "edge " << edge;
    }
    InterruptDetach(unmasked);

    const int tracked = InterruptAttachEvent(1238, &event, _NTO_INTR_FLAGS_TRK_MSK);
    ASSERT_GE(tracked, 0);
    inChild(hu::irq::pulse, 1238);
    EXPECT_EQ(0, waitWithTimeout(5000000000));
    inChild(hu::irq::pulse, 1238);  // while masked
    EXPECT_EQ(-1, waitWithTimeout(20000000));
    EXPECT_EQ(0, InterruptUnmask(1238, tracked));
    EXPECT_EQ(0, waitWithTimeout(20000000)) << "the edge while masked was kept";
    InterruptDetach(tracked);
}

// A time-out is never shorter than asked: one below a millisecond is not a wait of none.
TEST_F(InterruptTest, ATimeOutIsRoundedUpNotDown) {
    sigevent event;
    SIGEV_INTR_INIT(&event);
    // Nothing ever raises this line, so each wait can only end by time-out.
    const int id = InterruptAttachEvent(1239, &event, 0);
    ASSERT_GE(id, 0);
    // 900,000 ns is under one millisecond and 10,900,000 ns is not a whole one. In both cases the
    // steady clock must show at least the full time asked.
    for (const uint64_t ns : {900000ull, 10900000ull}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(-1, waitWithTimeout(ns));
        EXPECT_EQ(ETIMEDOUT, errno);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::nanoseconds(ns)) << ns;
    }
    InterruptDetach(id);
}

TEST(BackoffTest, DoublesUpToItsCapAndStartsOverAfterASuccess) {
    hu::Backoff backoff(10, 100);
    EXPECT_FALSE(backoff.active());
    std::vector<long> pauses;
    // Doubling from 10 gives 10, 20, 40, 80; the next, 160, is held at the cap of 100, and so is
    // every one after it.
    for (int i = 0; i < 6; ++i) pauses.push_back(backoff.next());
    EXPECT_EQ((std::vector<long>{10, 20, 40, 80, 100, 100}), pauses);
    EXPECT_TRUE(backoff.active());
    // After reset the backoff is inactive again and restarts at its first pause of 10.
    backoff.reset();
    EXPECT_FALSE(backoff.active());
    EXPECT_EQ(10, backoff.next());
}

TEST(TraceTest, EachEventIsOneLineWithItsCode) {
    hu::testing::TempRoot root;
    // The returned 8 is the length of "irq come", not of the line written. Each line is the code,
    // a space and the formatted text.
    EXPECT_EQ(8, trace_logf(200, "irq come"));
    trace_logf(200, "unmask irq, 0x%x, 0x%x, 0x%x", 1, 0, 2);
    EXPECT_EQ("200 irq come\n200 unmask irq, 0x1, 0x0, 0x2\n", hu::testing::readFile(root.host("/var/log/trace")));
}

}  // namespace
