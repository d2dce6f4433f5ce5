// Milliseconds of the monotonic clock: for pauses and deadlines the wall clock must not move.
#pragma once

#include <time.h>

#include <cstdint>

namespace hu {

inline int64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace hu
