/*
 * A worker thread that runs queued jobs by priority, higher first and first come first served
 * within a priority. When a job's work() returns false, the job is queued again behind jobs of
 * equal priority and runs later. stop makes the worker leave its loop. While the worker is still
 * inside a job, stop sends it SIGURG every 20 ms so that a blocking system call in the job returns
 * EINTR. Jobs never run are destroyed. execute takes ownership of the job and returns an
 * increasing id, or -1.
 */
#include "qf/CQFJobExecutor.h"

#include <signal.h>

#include <chrono>

namespace {

CQFString workerName(const CQFString& name) {
    IQFThreadConfigurator* configurator = QFThreading::getConfigurator();
    if (!configurator) return name;
    const CQFString mapped = configurator->getWorkerThreadName(name);
    // An empty mapped name falls back to the given name.
    return mapped.isEmpty() ? name : mapped;
}

void onInterrupt(int) {}

void installInterruptHandler() {
    // The initialiser of a function-local static runs once, thread-safely, so the handler is
    // installed once per process.
    static const bool installed = [] {
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the blocked call returns EINTR
        return sigaction(SIGURG, &action, nullptr) == 0;
    }();
    (void)installed;
}

}  // namespace

CQFJobExecutor::CQFJobExecutor(const CQFString& name, bool startNow) : mThread(workerName(name), name) {
    if (startNow) start();
}

CQFJobExecutor::~CQFJobExecutor() { stop(); }

bool CQFJobExecutor::start() {
    installInterruptHandler();
    std::lock_guard<std::mutex> lock(mMutex);
    if (mServing || mStopped) return false;
    mServing = mThread.start([this] { serve(); });
    return mServing;
}

int CQFJobExecutor::execute(CQFJob* job, int priority) {
    std::unique_ptr<CQFJob> owned(job);
    int id;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A refused job is destroyed here by owned, since ownership was taken on entry.
        if (mStopping || mStopped || !owned) return -1;
        auto at = mQueue.begin();
        while (at != mQueue.end() && at->priority >= priority) ++at;
        mQueue.insert(at, Entry{std::move(owned), priority});
        id = ++mLastId;
    }
    // Woken after the lock is free, the worker need not wait for it again at once.
    mWake.notify_one();
    return id;
}

void CQFJobExecutor::cancelAll() {
    std::deque<Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        dropped.swap(mQueue);
    }
}

void CQFJobExecutor::stop() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mStopped) return;
    mStopping = true;
    mWake.notify_one();
    while (mServing) {
        // wait_for returns true once serve has cleared mServing. Otherwise the worker is probably
        // inside work(), so it is interrupted and the wait repeats.
        if (mFinished.wait_for(lock, std::chrono::milliseconds(20), [this] { return !mServing; })) break;
        pthread_kill(mThread.getNativeHandle(), SIGURG);
    }
    mStopped = true;
    lock.unlock();
    // Joined without the lock, because serve needs the lock to clear mServing. mStopped makes
    // later start and stop calls return at once.
    mThread.join();
    cancelAll();
}

void CQFJobExecutor::serve() {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mStopping || !mQueue.empty(); });
        if (mStopping) break;
        Entry entry = std::move(mQueue.front());
        mQueue.pop_front();
        lock.unlock();
        const bool done = entry.job->work();
        lock.lock();
        // An unfinished job goes back into the queue unless a stop has begun; in that case it is
        // destroyed with entry.
        if (!done && !mStopping) {
            auto at = mQueue.begin();
            while (at != mQueue.end() && at->priority >= entry.priority) ++at;
            mQueue.insert(at, std::move(entry));
        }
    }
    mServing = false;
    mFinished.notify_all();
}
