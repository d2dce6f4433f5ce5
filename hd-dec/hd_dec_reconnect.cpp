// Reaching the chip again after its register maps were found gone (its I2C service ended):
// the dispatch thread closes and reopens the maps, brings the chip up and programs every device
// as its clients left it, retrying with a growing pause until the chip answers. Requests meanwhile
// fail at once (the backend answers ENODEV); the interrupt thread is stopped while the maps are
// reopened and attaches its line anew once the chip is back.
#include <cerrno>
#include <cstring>

#include "hd_dec.h"
#include "hddec_log.h"
#include "hddec_retry.h"

namespace {

struct Reconnect {
    int coid = -1;         // to the dispatch channel, for the pulses
    int lost_code = -1;    // pulse: the maps were found gone
    int retry_code = -1;   // pulse: the pause before the next attempt is over
    int timer = -1;
    bool retry_armed = false;
    bool running = false;  // a run of attempts is going on
    unsigned restore = 0;  // devices to program again, a bit each
    std::atomic<bool> lost_again{false};
    hddec_retry retry{"hd_dec_reconnect: chip register maps"};
};
Reconnect g_reconnect;

// From whichever thread found the maps gone.
void on_chip_lost() {
    g_reconnect.lost_again.store(true);
    MsgSendPulse(g_reconnect.coid, SIGEV_PULSE_PRIO_INHERIT, g_reconnect.lost_code, 0);
}

// What a client set beyond the selection itself is set again after it.
uint32_t restore_flags(const HdDecDevice* dev) {
    uint32_t flags = HDDEC_F_SOURCE;
    if (dev->lanes != 0) flags |= HDDEC_F_LANES;
    if (dev->output_enable != 0) flags |= HDDEC_F_OUTPUT;
    if (dev->rx_flag != 0 && dev->kind == HDDEC_KIND_HDMI) flags |= HDDEC_F_RX;
    return flags;
}

// Brings the chip up again and programs the devices; false while it cannot be reached.
bool attempt(HdDecBackend* b, unsigned restore) {
    g_reconnect.lost_again.store(false);
    int err = b->init(b, b->verbosity);
    if (err != 0 && err != EIO) return false;  // a map cannot be opened yet
    for (int i = 0; i < b->ndevices; ++i) {
        if (!(restore & (1u << i))) continue;
        HdDecDevice* dev = &b->devices[i];
        dev->initialised = 0;
        b->cur_dev = i;
        b->update(b, restore_flags(dev));
    }
    return !g_reconnect.lost_again.load();
}

void reconnect(HdDecProcess* hd) {
    HdDecBackend* b = &hd->backend;
    if (!g_reconnect.running) {
        hddec_log("%s: the chip's register maps are gone, reopening them", "hd_dec_reconnect");
        g_reconnect.running = true;
        g_reconnect.restore = 0;
        for (int i = 0; i < b->ndevices; ++i) {
            if (b->devices[i].initialised) g_reconnect.restore |= 1u << i;
        }
    }
    // The interrupt thread goes first: it must not touch the maps while fini closes them.
    stop_hd_dec_thread(hd);
    b->fini(b);
    hddec_retry_begin(&g_reconnect.retry);
    bool reached = attempt(b, g_reconnect.restore);
    long pause = hddec_retry_end(&g_reconnect.retry, reached);
    if (!reached) {
        b->fini(b);
        _itimer once{static_cast<uint64_t>(pause) * 1000000u, 0};
        g_reconnect.retry_armed = TimerSettime(g_reconnect.timer, 0, &once, nullptr) == 0;
        if (!g_reconnect.retry_armed) hddec_log("%s: TimerSettime failed:%s", "hd_dec_reconnect", strerror(errno));
        return;
    }
    g_reconnect.running = false;
    int err = create_hd_dec_thread(hd);
    if (err != 0) hddec_log("%s: create_hd_dec_thread failed:%s", "hd_dec_reconnect", strerror(err));
}

int on_pulse(message_context_t* /*ctp*/, int code, unsigned /*flags*/, void* handle) {
    // A loss found while an attempt is due anyway waits for it.
    if (code == g_reconnect.lost_code && (g_reconnect.retry_armed || !g_reconnect.lost_again.load())) return 0;
    g_reconnect.retry_armed = false;
    reconnect(static_cast<HdDecProcess*>(handle));
    return 0;
}

}  // namespace

int reconnect_init(HdDecProcess* hd) {
    Reconnect& r = g_reconnect;
    r.lost_code = pulse_attach(hd->dpp, MSG_FLAG_ALLOC_PULSE, 0, on_pulse, hd);
    r.retry_code = pulse_attach(hd->dpp, MSG_FLAG_ALLOC_PULSE, 0, on_pulse, hd);
    if (r.lost_code == -1 || r.retry_code == -1) return errno;
    r.coid = message_connect(hd->dpp, MSG_FLAG_SIDE_CHANNEL);
    if (r.coid == -1) return errno;
    sigevent event;
    SIGEV_PULSE_INIT(&event, r.coid, SIGEV_PULSE_PRIO_INHERIT, r.retry_code, 0);
    r.timer = TimerCreate(CLOCK_MONOTONIC, &event);
    if (r.timer == -1) return errno;
    hd->backend.chip_lost = on_chip_lost;
    return 0;
}

void reconnect_fini() {
    Reconnect& r = g_reconnect;
    if (r.timer != -1) TimerDestroy(r.timer);
    r.timer = -1;
    if (r.coid != -1) ConnectDetach(r.coid);
    r.coid = -1;
}
