/*
 * Small operating-system helpers: sleeping, the process id, starting a program found via PATH with
 * the current environment, and a range check on thread priorities.
 */
#include "qf/QFOperatingSystem.h"

#include <errno.h>
#include <spawn.h>
#include <unistd.h>

#include "hu/backoff.h"

extern char** environ;

const int QFOperatingSystem::sNormalPriority = 10;
const int QFOperatingSystem::sHighestPriority = 63;
const size_t QFOperatingSystem::sDefaultStackSize = 256 * 1024;

void QFOperatingSystem::sleepMs(uint32_t milliseconds) { hu::sleepMs(static_cast<long>(milliseconds)); }

pid_t QFOperatingSystem::getCurrentPID() { return getpid(); }

pid_t QFOperatingSystem::spawnProcess(const CQFString& program, const std::vector<CQFString>& args) {
    std::vector<char*> argv;
    for (const CQFString& a : args) argv.push_back(const_cast<char*>(a.getCString()));
    // When args is given it becomes argv verbatim, so its first entry is argv[0]; with no args the
    // program name stands in.
    if (argv.empty()) argv.push_back(const_cast<char*>(program.getCString()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns its error instead of setting errno; it is copied to errno so callers
    // see -1 with errno set.
    const int rc = posix_spawnp(&pid, program.getCString(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    return pid;
}

bool QFOperatingSystem::setCurrentThreadPriority(int priority) {
    // Only reports whether priority lies in [10, 63]; the thread's priority is not changed.
    return priority >= sNormalPriority && priority <= sHighestPriority;
}
