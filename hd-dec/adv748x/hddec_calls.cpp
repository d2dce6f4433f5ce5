/*
 * Holds the replaceable call table, filled with a CLOCK_MONOTONIC nanosecond clock and
 * msc_context_init; hddec_calls_reset restores these.
 */
#include "hddec_calls.h"

#include <time.h>

namespace {

uint64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Example: 2 s and 5 ns give 2000000005.
    return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
}

constexpr HdDecCalls kRealCalls = {monotonic_ns, msc_context_init};

}  // namespace

HdDecCalls g_hddec_calls = kRealCalls;

void hddec_calls_reset() { g_hddec_calls = kRealCalls; }
