// Component threads, events, jobs and timers on real threads.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hu_testing.h"
#include "qf/CQFComponentThread.h"
#include "qf/CQFEvent.h"
#include "qf/CQFJobExecutor.h"
#include "qf/CQFTimer.h"

namespace {

using hu::testing::waitUntil;

// QF_DECLARE_EVENT_CLASS gives the class the classID that listeners are registered and events
// dispatched by.
class CNumberEvent : public CQFInternalEvent {
public:
    QF_DECLARE_EVENT_CLASS(CNumberEvent)
    explicit CNumberEvent(int value) : mValue(value) {}
    int mValue;
};

class COtherEvent : public CQFInternalEvent {
public:
    QF_DECLARE_EVENT_CLASS(COtherEvent)
};

// Records what arrives and on which thread.
class CRecorder : public IQFEventConsumer<CNumberEvent>, public IQFEventConsumer<COtherEvent> {
public:
    // Runs on the listener's component thread while the test thread reads the vectors, so both
    // sides take mMutex.
    void processEvent(CNumberEvent& event) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mValues.push_back(event.mValue);
        mThreads.push_back(CQFThread::currentName());
    }
    void processEvent(COtherEvent&) override { ++mOthers; }
    // Returns a copy taken under the lock, so the caller can inspect it while events still arrive.
    std::vector<int> values() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mValues;
    }
    std::vector<std::string> threads() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mThreads;
    }
    // Atomic, because it is written on the listener thread and read by the test thread without the
    // mutex.
    std::atomic<int> mOthers{0};

private:
    std::mutex mMutex;
    std::vector<int> mValues;
    std::vector<std::string> mThreads;
};

// Runs fn on thread and waits for it.
void runOn(CQFComponentThread& thread, std::function<void()> fn) {
    // done lives on this frame and the posted task captures it by reference; the wait below makes
    // runOn return only after fn has run on the thread.
    std::atomic<bool> done{false};
    // ASSERT_* in a void helper returns only from runOn, not from the calling test.
    ASSERT_TRUE(thread.post([&] {
        fn();
        done = true;
    }));
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
}

TEST(CQFEventTest, DeliveredInOrderOnTheListenersThreadByClass) {
    EXPECT_NE(CNumberEvent::classID(), COtherEvent::classID());
    EXPECT_STREQ("CNumberEvent", CNumberEvent::classID().getName());

    CRecorder recorder;
    CQFComponentThread thread("Listener");
    ASSERT_TRUE(thread.start());
    // Registration is done inside the component thread because addListener refuses other threads;
    // events are then delivered on that thread.
    runOn(thread, [&] {
        CQFEvent::addListener<CNumberEvent>(&recorder);
        CQFEvent::addListener<COtherEvent>(&recorder);
    });
    // Each send takes over the heap event; the 20 numbers must arrive in send order, all on the
    // "Listener" thread.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE((new CNumberEvent(i))->send());
    EXPECT_TRUE((new COtherEvent)->send());
    // Waits for both event classes, since each consumer interface is registered separately.
    ASSERT_TRUE(waitUntil([&] { return recorder.values().size() == 20 && recorder.mOthers == 1; }));
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(expected, recorder.values());
    for (const std::string& name : recorder.threads()) EXPECT_EQ("Listener", name);

    runOn(thread, [&] { CQFEvent::removeListener<CNumberEvent>(&recorder); });
    EXPECT_FALSE((new CNumberEvent(99))->send());  // no listener: deleted, nothing delivered
    // An empty task queued behind any pending delivery flushes the thread, so a wrongly delivered
    // 99 would already show in the count.
    runOn(thread, [] {});
    EXPECT_EQ(20u, recorder.values().size());
    // The other listener is removed before recorder and thread go out of scope.
    runOn(thread, [&] { CQFEvent::removeListener<COtherEvent>(&recorder); });
}

// The test thread is not a component thread, so registration is refused.
TEST(CQFEventTest, AddListenerNeedsAComponentThread) {
    CRecorder recorder;
    EXPECT_FALSE(CQFEvent::addListener<CNumberEvent>(&recorder));
}

// work returns true once the shared counter reaches doneAfter, and appends its tag to order on
// every run when order is given.
class CCountingJob : public CQFJob {
public:
    CCountingJob(std::atomic<int>& runs, int doneAfter, std::vector<int>* order = nullptr, int tag = 0,
                 std::mutex* orderMutex = nullptr)
        : mRuns(runs), mDoneAfter(doneAfter), mOrder(order), mTag(tag), mOrderMutex(orderMutex) {}
    bool work() override {
        if (mOrder) {
            std::lock_guard<std::mutex> lock(*mOrderMutex);
            mOrder->push_back(mTag);
        }
        // With doneAfter 3, runs 1 and 2 return false and the executor runs the job again; run 3
        // returns true.
        return ++mRuns >= mDoneAfter;
    }

private:
    std::atomic<int>& mRuns;
    int mDoneAfter;
    std::vector<int>* mOrder;
    int mTag;
    std::mutex* mOrderMutex;
};

// Holds the worker until released, so that queued jobs can be arranged behind it.
class CGateJob : public CQFJob {
public:
    // Holds the executor's only worker inside work until open is set under the mutex and cv is
    // notified, so jobs submitted meanwhile wait in the queue together.
    CGateJob(std::mutex& m, std::condition_variable& cv, bool& open) : mMutex(m), mCv(cv), mOpen(open) {}
    bool work() override {
        std::unique_lock<std::mutex> lock(mMutex);
        mCv.wait(lock, [this] { return mOpen; });
        return true;
    }

private:
    std::mutex& mMutex;
    std::condition_variable& mCv;
    bool& mOpen;
};

TEST(CQFJobExecutorTest, NotDoneRunsAgainHigherPriorityFirstCancelDrops) {
    CQFJobExecutor executor("TestWorker", true);
    std::atomic<int> runs{0};
    // execute returns 1 while the executor runs and -1 after stop.
    EXPECT_EQ(1, executor.execute(new CCountingJob(runs, 3)));
    ASSERT_TRUE(waitUntil([&] { return runs == 3; }));

    std::mutex m, orderMutex;
    std::condition_variable cv;
    bool open = false;
    std::vector<int> order;
    std::atomic<int> a{0}, b{0}, c{0}, dropped{0};
    // While the gate holds the worker, the three jobs are queued: both priority 127 jobs run
    // before the priority 10 one, and equal priorities keep submission order, giving 2, 3, 1.
    executor.execute(new CGateJob(m, cv, open));
    executor.execute(new CCountingJob(a, 1, &order, 1, &orderMutex), 10);
    executor.execute(new CCountingJob(b, 1, &order, 2, &orderMutex), 127);
    executor.execute(new CCountingJob(c, 1, &order, 3, &orderMutex), 127);
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
    }
    cv.notify_all();
    ASSERT_TRUE(waitUntil([&] { return a + b + c == 3; }));
    EXPECT_EQ((std::vector<int>{2, 3, 1}), order);

    open = false;
    executor.execute(new CGateJob(m, cv, open));
    executor.execute(new CCountingJob(dropped, 1));
    // cancelAll drops the counting job still queued behind the gate, so it never runs even after
    // the gate opens and stop drains the worker.
    executor.cancelAll();
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
    }
    cv.notify_all();
    executor.stop();
    EXPECT_EQ(0, dropped);
    EXPECT_EQ(-1, executor.execute(new CCountingJob(dropped, 1)));
}

// A job blocked in read() on a pipe nobody writes.
class CBlockedReadJob : public CQFJob {
public:
    explicit CBlockedReadJob(int fd) : mFd(fd) {}
    bool work() override {
        char c;
        // Set before read, so the test knows the worker has reached the blocking call.
        mStarted = true;
        // Nobody writes and the write end stays open, so read only returns when interrupted, with
        // -1, and the job counts as not done.
        return read(mFd, &c, 1) >= 0;  // EINTR: not done
    }
    // Static, so the test can watch it after the executor has taken over the job.
    static std::atomic<bool> mStarted;

private:
    int mFd;
};
std::atomic<bool> CBlockedReadJob::mStarted{false};

TEST(CQFJobExecutorTest, StopInterruptsAJobBlockedInASystemCall) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    {
        CQFJobExecutor executor("BlockedWorker", true);
        executor.execute(new CBlockedReadJob(fds[0]));
        ASSERT_TRUE(waitUntil([] { return CBlockedReadJob::mStarted.load(); }));
        executor.stop();  // returns: the read was interrupted
    }
    // Both pipe ends are closed only after the executor is gone, so the read could only have ended
    // through stop, not at end of file.
    close(fds[0]);
    close(fds[1]);
}

TEST(CQFThreadTest, NamesAreVisibleToTheOperatingSystem) {
    std::string comm;
    CQFThread thread("DorerShellFileIOWorkerThread_CfgShell");
    ASSERT_TRUE(thread.start([&] {
        // procfs holds the kernel's name of each thread under its thread ID.
        std::ifstream in("/proc/self/task/" + std::to_string(gettid()) + "/comm");
        std::getline(in, comm);
        EXPECT_STREQ("DorerShellFileIOWorkerThread_CfgShell", CQFThread::currentName());
    }));
    // comm is filled on the started thread; joining first makes it safe to read.
    ASSERT_TRUE(thread.join());
    EXPECT_EQ("DorerShellFileI", comm);  // the 15 bytes Linux keeps
}

class CTimerRecorder : public IQFTimerConsumer {
public:
    // Runs on the timer's owner thread; stopping from inside on the mStopAfter-th expiry is what
    // ends a timer with no count of its own.
    void processTimer(CQFTimer& timer) override {
        mThread = CQFThread::currentName();
        if (++mExpiries == mStopAfter) timer.stop();
    }
    // Atomic, because the test thread polls it while the owner thread increments it.
    std::atomic<int> mExpiries{0};
    int mStopAfter = 0;
    std::string mThread;
};

TEST(CQFTimerTest, ExpiresOnTheOwnerThreadCountTimesAndScaledByTheTestAid) {
    // Restored to 1 at the end of the test so later code runs at real time.
    QFTimeScale::set(0.001);  // 30 s become 30 ms
    CQFComponentThread thread("TimerOwner");
    ASSERT_TRUE(thread.start());
    CTimerRecorder once, periodic;
    periodic.mStopAfter = 3;
    std::unique_ptr<CQFTimer> a, b;
    // Timers are created, started and destroyed on their owner thread, and their callbacks run
    // there.
    runOn(thread, [&] {
        a.reset(new CQFTimer(&once, "Once"));
        b.reset(new CQFTimer(&periodic, "Periodic"));
        EXPECT_TRUE(a->start(30000, 1));
        // With a count of 0 this timer repeats until its consumer stops it on the third expiry.
        EXPECT_TRUE(b->start(10000, 0));
    });
    ASSERT_TRUE(waitUntil([&] { return once.mExpiries == 1 && periodic.mExpiries == 3; }));
    runOn(thread, [&] {
        // Both a timer that used up its count and one stopped from its callback report not
        // running.
        EXPECT_FALSE(a->isRunning());
        EXPECT_FALSE(b->isRunning());
    });
    EXPECT_EQ("TimerOwner", once.mThread);
    EXPECT_EQ(1, once.mExpiries.load());
    EXPECT_EQ(3, periodic.mExpiries.load());
    runOn(thread, [&] {
        a.reset();
        b.reset();
    });
    QFTimeScale::set(1);

    // A timer created off a component thread has no owner, so start fails.
    CQFTimer orphan(&once, "NoOwner");  // not on a component thread
    EXPECT_FALSE(orphan.start(10));
}

}  // namespace
