// Operating-system services of the framework.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qf/CQFString.h"

class QFOperatingSystem {
public:
    // Sleeps the whole time, resuming after interruptions.
    static void sleepMs(uint32_t milliseconds);
    static pid_t getCurrentPID();
    // Starts program (looked up on PATH when it has no slash) with args (args[0] is the
    // program's name as it sees it) in a process group of its own, so that the terminal's
    // interrupt keys reach only the caller; the child's pid, or -1 with errno set.
    static pid_t spawnProcess(const CQFString& program, const std::vector<CQFString>& args);
    // Runs commandLine with the system's command interpreter and waits for it, as system()
    // does (SIGINT and SIGQUIT ignored meanwhile). With detachInput its standard input is
    // /dev/null, not this process's. The wait status, or -1 when it could not be run.
    static int runShellCommand(const CQFString& commandLine, bool detachInput);
    // Thread priorities are not applied: the host gives unprivileged processes no real-time
    // priorities. True for a priority in [sNormalPriority, sHighestPriority].
    static bool setCurrentThreadPriority(int priority);
    // Keeps the calling thread, and every thread it starts from then on, on the CPU it runs
    // on: for a process whose threads hand work to one another and wait for the answer, where
    // a hand-over on one CPU is a plain switch and one across CPUs a cross-CPU wake-up that
    // costs several times as much. Processes started through spawnProcess and runShellCommand
    // run on the CPUs this process had before. Call it before any other thread is started.
    // False when the system refused (the threads stay wherever it puts them).
    static bool keepThreadsOnCurrentCpu();

    static const int sNormalPriority;
    static const int sHighestPriority;
    static const size_t sDefaultStackSize;
};
