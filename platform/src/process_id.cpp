#include "hu/process_id.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<pid_t> g_pid{0};  // 0: not asked yet in this process
thread_local int t_tid = 0;    // 0: not asked yet in this thread
pthread_once_t g_once = PTHREAD_ONCE_INIT;

// The child's one thread is the thread that forked.
void forgetInChild() {
    g_pid.store(0, std::memory_order_relaxed);
    t_tid = 0;
}

}  // namespace

namespace hu {

pid_t processId() {
    pthread_once(&g_once, [] { pthread_atfork(nullptr, nullptr, forgetInChild); });
    pid_t pid = g_pid.load(std::memory_order_relaxed);
    if (pid == 0) g_pid.store(pid = getpid(), std::memory_order_relaxed);
    return pid;
}

int threadId() {
    pthread_once(&g_once, [] { pthread_atfork(nullptr, nullptr, forgetInChild); });
    if (t_tid == 0) t_tid = static_cast<int>(gettid());
    return t_tid;
}

}  // namespace hu
