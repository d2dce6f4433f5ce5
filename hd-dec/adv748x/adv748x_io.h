// Register access to the ADV748x over its twelve I2C register-map devices. Every call is
// one transfer on the map's device and returns 0, EIO when the transfer failed (its log line
// says why) or EINVAL for a block longer than a transfer takes.
//
// A transfer that finds the map devices' server gone (the connection broke, as opposed to a
// transfer the chip refused) marks the maps lost: from then on every transfer fails at once
// with EIO, without touching the devices or logging, until the maps are opened again.
#pragma once

#include <cstddef>
#include <cstdint>

// The maps, in the order they are opened and kept in the backend.
enum adv748x_map {
    ADV748X_IO,
    ADV748X_REP,
    ADV748X_HDMI,
    ADV748X_CBUS,
    ADV748X_CEC,
    ADV748X_CP,
    ADV748X_TXA,
    ADV748X_TXB,
    ADV748X_DLL,
    ADV748X_EDID,
    ADV748X_INFOFRAME,
    ADV748X_SDP,
    ADV748X_NUM_MAPS
};

extern const char* const adv748x_map_paths[ADV748X_NUM_MAPS];

#define ADV748X_BLOCK_MAX 515

int adv748x_i2c_wr(int map, uint8_t reg, uint8_t value);
int adv748x_i2c_block_wr(int map, uint8_t reg, const uint8_t* bytes, size_t n);
int adv748x_i2c_rd(int map, uint8_t reg, uint8_t* data);
int adv748x_i2c_block_rd(int map, uint8_t reg, size_t n, uint8_t* data);

// Whether the map's device is still served, asked of the connection alone (no transfer, no bus
// traffic), for a thread that would otherwise only learn it at its next access: false marks the
// maps lost, as a transfer that finds them gone does.
bool adv748x_map_served(int map);

// Whether the maps are lost (see above).
bool adv748x_maps_lost();
// After every map was opened again: transfers go to the devices again.
void adv748x_maps_opened();
// Called once per loss, from the thread whose transfer found it; may be null.
void adv748x_set_maps_lost_handler(void (*handler)());
