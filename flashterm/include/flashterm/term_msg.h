// The control messages of "/dev/FlashTerm": the device-control commands (term_msg.def) and
// the bar record.
#pragma once

#include <cstdint>

#include "hu/devctl.h"

// Little-endian, no gaps; strings holds the reference name and the display name, each
// with its NUL, at the two offsets.
struct term_bar_msg_t {
    int32_t ref_offset;
    int32_t name_offset;
    int32_t progress;
    char strings[];
};
static_assert(sizeof(term_bar_msg_t) == 12, "the fixed part is 12 bytes");

#define TERM_CONTROL(name, number, payload, handler) constexpr int DCMD_TERM_##name = __DIOT(_DCMD_MISC, number, payload);
#include "flashterm/term_msg.def"
#undef TERM_CONTROL

// One control message (16-byte header and payload) fits the terminal's 2048-byte receive buffer.
#define TERM_MAX_PAYLOAD 2032
