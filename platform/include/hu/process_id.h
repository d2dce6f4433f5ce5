// The calling process's id without a system call each time: getpid() is asked once, and again
// in a child after fork(), the only call that changes it.
#pragma once

#include <sys/types.h>

namespace hu {

pid_t processId();

}  // namespace hu
