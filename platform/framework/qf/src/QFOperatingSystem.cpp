/*
 * Wraps process-level OS calls: sleeping, starting a program in its own process group, running a
 * shell command and waiting for it, and keeping the threads on one CPU. keepThreadsOnCurrentCpu
 * saves the calling thread's affinity into g_startCpus before narrowing it to one CPU. Both spawn
 * paths hold a StartCpusForChildren across the spawn, so a child starts on that saved set and not
 * on the single CPU. setCurrentThreadPriority only checks its argument against the range 10 to 63.
 */
#include "qf/QFOperatingSystem.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hu/backoff.h"

extern char** environ;

// These are the bounds accepted by setCurrentThreadPriority.
const int QFOperatingSystem::sNormalPriority = 10;
const int QFOperatingSystem::sHighestPriority = 63;
// This is 262144 bytes.
const size_t QFOperatingSystem::sDefaultStackSize = 256 * 1024;

namespace {

// The CPUs the process had before its threads were kept on one; written once, before any
// other thread runs.
struct {
    cpu_set_t cpus;
    bool kept = false;
} g_startCpus;

// A child inherits the affinity of the thread that starts it: for as long as this lives, the
// calling thread has the process's CPUs from before, and its own again afterwards.
class StartCpusForChildren {
public:
    StartCpusForChildren() {
        // The && chain stops at the first false, so nothing is changed unless a set was saved and
        // this thread's own set could be read first. The destructor restores the thread's own set
        // only when mSwitched is true.
        mSwitched = g_startCpus.kept && sched_getaffinity(0, sizeof mOwn, &mOwn) == 0 &&
                    sched_setaffinity(0, sizeof g_startCpus.cpus, &g_startCpus.cpus) == 0;
    }
    ~StartCpusForChildren() {
        if (mSwitched) sched_setaffinity(0, sizeof mOwn, &mOwn);
    }
    // Copying is deleted so that the restore runs once.
    StartCpusForChildren(const StartCpusForChildren&) = delete;
    StartCpusForChildren& operator=(const StartCpusForChildren&) = delete;

private:
    cpu_set_t mOwn;
    bool mSwitched = false;
};

}  // namespace

void QFOperatingSystem::sleepMs(uint32_t milliseconds) { hu::sleepMs(static_cast<long>(milliseconds)); }

pid_t QFOperatingSystem::getCurrentPID() { return getpid(); }

pid_t QFOperatingSystem::spawnProcess(const CQFString& program, const std::vector<CQFString>& args) {
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay alive until the spawn returns.
    // posix_spawnp does not write through these pointers.
    for (const CQFString& a : args) argv.push_back(const_cast<char*>(a.getCString()));
    // With args given, args[0] becomes argv[0] and the caller must supply it. With no args,
    // spawnProcess("ls", {}) passes {"ls", nullptr}.
    if (argv.empty()) argv.push_back(const_cast<char*>(program.getCString()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // A process group of its own: a Ctrl-C typed for this program does not reach it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 with POSIX_SPAWN_SETPGROUP makes the child's pid its group id. Without the flag the
    // setting is ignored.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    const StartCpusForChildren childCpus;
    // The program is looked up in PATH. An error is returned as a number instead of being set in
    // errno.
    const int rc = posix_spawnp(&pid, program.getCString(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        // Callers see -1 with errno set, in the manner of a failed system call.
        errno = rc;
        return -1;
    }
    return pid;
}

int QFOperatingSystem::runShellCommand(const CQFString& commandLine, bool detachInput) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads from /dev/null instead of this process's stdin.
    if (detachInput) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The command gets the signals' defaults and no blocked signal, whatever this thread has.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t interrupts, none;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGQUIT);
    sigemptyset(&none);
    // The parent ignores these two signals below, and an ignored disposition survives exec, so the
    // child must get the defaults back explicitly.
    posix_spawnattr_setsigdefault(&attributes, &interrupts);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    struct sigaction ignore = {}, savedInt, savedQuit;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt);
    sigaction(SIGQUIT, &ignore, &savedQuit);
    // argv needs writable char pointers, so the constants are copied into arrays.
    char shell[] = "sh", option[] = "-c";
    char* argv[] = {shell, option, const_cast<char*>(commandLine.getCString()), nullptr};
    pid_t pid = -1;
    int status = -1;
    int spawned;
    {
        // The inner block restores the thread's affinity right after the spawn, before the wait,
        // which may be long.
        const StartCpusForChildren childCpus;
        spawned = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
    }
    if (spawned == 0) {
        // A wait interrupted by a signal is retried. Any other error gives -1. The result is the
        // raw wait status, for WIFEXITED and the like, or -1 if the spawn or the wait failed.
        while (waitpid(pid, &status, 0) == -1) {
            if (errno != EINTR) {
                status = -1;
                break;
            }
        }
    }
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

bool QFOperatingSystem::setCurrentThreadPriority(int priority) {
    // No priority is applied. For example, 10 and 63 return true and 5 returns false.
    return priority >= sNormalPriority && priority <= sHighestPriority;
}

bool QFOperatingSystem::keepThreadsOnCurrentCpu() {
    // sched_getcpu gives a negative value on failure. The CPU_SETSIZE bound keeps CPU_SET within
    // the set.
    const int cpu = sched_getcpu();
    if (cpu < 0 || cpu >= CPU_SETSIZE || sched_getaffinity(0, sizeof g_startCpus.cpus, &g_startCpus.cpus) != 0) {
        return false;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) return false;
    // kept is set only once narrowing has succeeded, so a failed call never makes children use the
    // saved set.
    g_startCpus.kept = true;
    return true;
}
