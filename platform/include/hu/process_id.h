// The calling process's and thread's ids without a system call each time: each is asked once
// (the thread's once per thread), and again in a child after fork(), the only call that
// changes them.
#pragma once

#include <sys/types.h>

namespace hu {

pid_t processId();
// The system's id of the calling thread (a small number, as the target's pthread_self() gives;
// glibc's is an address).
int threadId();

}  // namespace hu
