/*
 * A joinable POSIX thread with a framework name. It carries a per-thread name that running code
 * can read, and a process-wide configurator that is consulted at start to look up the thread's
 * index.
 */
#include "qf/CQFThread.h"

#include <atomic>
#include <cstring>

namespace {

thread_local std::string tCurrentName = "<unnamed>";
std::atomic<IQFThreadConfigurator*> gConfigurator{nullptr};

}  // namespace

namespace QFThreading {
void setConfigurator(IQFThreadConfigurator* configurator) { gConfigurator = configurator; }
IQFThreadConfigurator* getConfigurator() { return gConfigurator; }
}  // namespace QFThreading

CQFThread::~CQFThread() { join(); }

bool CQFThread::start(std::function<void()> body) {
    // A thread cannot start again until its previous start has been joined.
    if (mStarted) return false;
    if (IQFThreadConfigurator* configurator = QFThreading::getConfigurator()) {
        // The index is looked up on the starting thread, so the component current there decides
        // any name mapping.
        mIndex = configurator->getThreadIndex(mParamName);
    }
    mBody = std::move(body);
    if (pthread_create(&mHandle, nullptr, &CQFThread::run, this) != 0) return false;
    mStarted = true;
    return true;
}

bool CQFThread::join() {
    if (!mStarted) return false;
    // The flag is cleared first, so each start is joined once and the destructor's join then
    // returns false.
    mStarted = false;
    return pthread_join(mHandle, nullptr) == 0;
}

void* CQFThread::run(void* self) {
    auto* thread = static_cast<CQFThread*>(self);
    setCurrentName(thread->mName);
    thread->mBody();
    return nullptr;
}

const char* CQFThread::currentName() { return tCurrentName.c_str(); }

void CQFThread::setCurrentName(const CQFString& name, bool osVisible) {
    tCurrentName = name.str();
    if (!osVisible) return;
    // The OS-visible name is cut to 15 bytes plus the terminator, the length pthread_setname_np
    // accepts on Linux.
    char osName[16];
    std::strncpy(osName, name.getCString(), sizeof osName - 1);
    osName[sizeof osName - 1] = '\0';
    pthread_setname_np(pthread_self(), osName);
}
