// The calls of the driver's backend that a test or a fuzz target may replace, in one table;
// hddec_calls_reset puts the real ones back. Nothing else writes to it.
#pragma once

#include <cstdint>

#include "adv748x_msc.h"

struct HdDecCalls {
    // The sideband engine's clock (monotonic ns), so that a caller without threads can drive time.
    uint64_t (*now_ns)();
    // The sideband engine's starter, called by the first HDMI selection.
    int (*msc_start)(MscContext* ctx, int cbus, unsigned verbosity);
};

extern HdDecCalls g_hddec_calls;
void hddec_calls_reset();
