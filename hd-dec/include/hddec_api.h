// Control API of the receiver driver "/dev/hd-dec-mgr": the device-control commands and
// their payloads (little-endian). Clients include this header; the driver serves it.
#pragma once

#include <cstdint>

#define HDDEC_DEVICE_PATH "/dev/hd-dec-mgr"

// Every command but the first carries the device index in its first word.
struct hddec_arg_t {
    uint32_t dev_idx;
    union {
        uint32_t u;
        int32_t s;
    } value;
};
static_assert(sizeof(hddec_arg_t) == 8);

struct hddec_block_t {
    uint32_t dev_idx;
    uint8_t data[5];
    uint8_t pad[3];
};
static_assert(sizeof(hddec_block_t) == 12);

// The commands (hddec_devctl.def).
#define HDDEC_DEVCTL(name, code, payload, has_device, handler) constexpr uint32_t DCMD_HDDEC_##name = code;
#include "hddec_devctl.def"
#undef HDDEC_DEVCTL

// Event bits of DCMD_HDDEC_GET_EVENTS.
#define HDDEC_EVENT(name, bit) constexpr uint32_t HDDEC_EVENT_##name = bit;
#include "hddec_events.def"
#undef HDDEC_EVENT
