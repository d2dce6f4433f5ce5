#include "adv748x_io.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "hddec_log.h"
#include "hu/devctl.h"

const char* const adv748x_map_paths[ADV748X_NUM_MAPS] = {
    "/dev/i2c/i2c_0/io_map",   "/dev/i2c/i2c_0/hdmi_rx_repeater_map", "/dev/i2c/i2c_0/hdmi_rx_map",
    "/dev/i2c/i2c_0/cbus_map", "/dev/i2c/i2c_0/cec_map",              "/dev/i2c/i2c_0/cp_map",
    "/dev/i2c/i2c_0/csi_txa_map", "/dev/i2c/i2c_0/csi_txb_map",       "/dev/i2c/i2c_0/dll_map",
    "/dev/i2c/i2c_0/edid_map", "/dev/i2c/i2c_0/infoframe_map",        "/dev/i2c/i2c_0/sdp_main_map",
};

namespace {

// The I2C service's combined send-then-receive message: the register goes out, the bytes
// read come back in its place.
#define DCMD_I2C_SENDRECV ((int)0xc00c0504u)
constexpr size_t kSendRecvHeader = 12;

struct i2c_sendrecv_hdr {
    uint32_t send_len;
    uint32_t recv_len;
    uint32_t stop;
};
static_assert(sizeof(i2c_sendrecv_hdr) == kSendRecvHeader);

std::atomic<bool> g_lost{false};
std::atomic<void (*)()> g_lost_handler{nullptr};

// The device's server is gone, not merely the transfer refused: the connection is of no use
// any more.
bool connection_gone(int err) {
    return err == EPIPE || err == ECONNRESET || err == ENOTCONN || err == EBADF || err == ESRCH;
}

void tell_lost() {
    void (*handler)() = g_lost_handler.load();
    if (handler != nullptr) handler();
}

// A failed transfer: logged once, and when it found the connection gone, the maps are lost.
// EIO to the callers either way: the chip could not be reached. The log keeps the cause.
int transfer_failed(const char* op, bool write, int err) {
    const bool gone = connection_gone(err);
    if (gone && g_lost.exchange(true)) return EIO;  // another thread found it first
    if (write) {
        hddec_log("%s: Failed to write to the decoder:%s", op, strerror(err));
    } else {
        hddec_log("%s: Failed to read from the decoder:%s", op, strerror(err));
    }
    if (gone) tell_lost();
    return EIO;
}

int transfer_write(const char* op, int map, const uint8_t* msg, size_t len) {
    if (g_lost.load()) return EIO;
    errno = 0;
    ssize_t written = hu_write(map, msg, len);
    if (written == static_cast<ssize_t>(len)) return 0;
    return transfer_failed(op, true, written < 0 ? errno : EIO);
}

int transfer_read(const char* op, int map, uint8_t reg, size_t n, uint8_t* data) {
    assert(data);
    if (g_lost.load()) return EIO;
    uint8_t msg[kSendRecvHeader + 1 + ADV748X_BLOCK_MAX] = {};
    i2c_sendrecv_hdr hdr{1, static_cast<uint32_t>(n), 1};
    memcpy(msg, &hdr, sizeof hdr);
    msg[kSendRecvHeader] = reg;
    errno = 0;
    int result = devctl(map, DCMD_I2C_SENDRECV, msg, kSendRecvHeader + 1 + n, nullptr);
    if (result != EOK) return transfer_failed(op, false, result);
    memcpy(data, msg + kSendRecvHeader, n);
    return 0;
}

}  // namespace

int adv748x_i2c_wr(int map, uint8_t reg, uint8_t value) {
    const uint8_t msg[2] = {reg, value};
    return transfer_write(__func__, map, msg, sizeof msg);
}

int adv748x_i2c_block_wr(int map, uint8_t reg, const uint8_t* bytes, size_t n) {
    if (n > ADV748X_BLOCK_MAX) return EINVAL;
    uint8_t msg[1 + ADV748X_BLOCK_MAX];
    msg[0] = reg;
    memcpy(msg + 1, bytes, n);
    return transfer_write(__func__, map, msg, 1 + n);
}

int adv748x_i2c_rd(int map, uint8_t reg, uint8_t* data) { return transfer_read(__func__, map, reg, 1, data); }

int adv748x_i2c_block_rd(int map, uint8_t reg, size_t n, uint8_t* data) {
    if (n == 0 || n > ADV748X_BLOCK_MAX) return EINVAL;
    return transfer_read(__func__, map, reg, n, data);
}

bool adv748x_map_served(int map) {
    if (g_lost.load()) return false;
    // Takes a notification the device may have sent; a map device sends none.
    if (hu_notify_take(map, 0) >= 0 || !connection_gone(errno)) return true;
    const int err = errno;
    if (g_lost.exchange(true)) return false;
    hddec_log("%s: the decoder's map device is gone:%s", __func__, strerror(err));
    tell_lost();
    return false;
}

bool adv748x_maps_lost() { return g_lost.load(); }

void adv748x_maps_opened() { g_lost.store(false); }

void adv748x_set_maps_lost_handler(void (*handler)()) { g_lost_handler.store(handler); }
