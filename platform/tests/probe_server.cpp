// A small resource manager for the transport tests: "/dev/probe" keeps the last text written,
// answers a few device-control commands and triggers out-of-band notifications on request.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "hu/devctl.h"
#include "hu/resmgr.h"
#include "probe_protocol.h"

namespace {

// Holds the whole body of the last write from any client. PROBE_GET_TEXT returns at most its first
// 63 bytes.
std::string g_last_text;
// Notification lists indexed by the IOFUNC_NOTIFY_* kinds; PROBE_ARMED_COUNT reads the out-of-band
// entry.
iofunc_notify_t g_notify[3];
// The out-of-band condition handed to iofunc_notify, so a client that arms while it is raised is
// answered at once.
int g_oband = 0;

int onWrite(resmgr_context_t* ctp, io_write_t* msg, RESMGR_OCB_T* ocb) {
    int status = iofunc_write_verify(ctp, msg, ocb, nullptr);
    if (status != EOK) return status;
    std::string text(msg->i.nbytes, '\0');
    // The body is read from just past the header, so writes longer than the 256-byte receive
    // buffer still arrive whole. A short read gives EIO and keeps the previous text.
    if (resmgr_msgread(ctp, text.data(), text.size(), sizeof msg->i) != static_cast<ssize_t>(text.size())) return EIO;
    g_last_text = text;
    _IO_SET_WRITE_NBYTES(ctp, msg->i.nbytes);
    return EOK;
}

int onDevctl(resmgr_context_t* ctp, io_devctl_t* msg, RESMGR_OCB_T* ocb) {
    int status = iofunc_devctl_default(ctp, msg, ocb);
    // Generic commands such as DCMD_ALL_GETFLAGS are answered by the default handler. Only
    // _RESMGR_DEFAULT falls through to the probe commands.
    if (status != _RESMGR_DEFAULT) return status;
    auto* data = static_cast<char*>(_DEVCTL_DATA(msg->i));
    int nbytes = msg->i.nbytes;
    switch (msg->i.dcmd) {
        case PROBE_GET_TEXT: {
            // The copy is capped at PROBE_TEXT_MAX - 1 to leave room for the terminator. A
            // 10000-byte text sends 63 bytes plus the NUL, while ret_val still reports 10000.
            size_t n = std::min(g_last_text.size(), static_cast<size_t>(PROBE_TEXT_MAX - 1));
            memset(&msg->o, 0, sizeof msg->o);
            auto* reply = static_cast<char*>(_DEVCTL_DATA(msg->o));
            memcpy(reply, g_last_text.data(), n);
            reply[n] = '\0';
            msg->o.ret_val = static_cast<int>(g_last_text.size());
            msg->o.nbytes = static_cast<int>(n + 1);
            return _RESMGR_PTR(ctp, &msg->o, sizeof msg->o + n + 1);
        }
        case PROBE_INCREMENT: {
            int32_t value;
            // memcpy reads the value without assuming the payload is aligned for int32_t.
            memcpy(&value, data, sizeof value);
            value += 1;
            memset(&msg->o, 0, sizeof msg->o);
            memcpy(_DEVCTL_DATA(msg->o), &value, sizeof value);
            msg->o.ret_val = 7;
            return _RESMGR_PTR(ctp, &msg->o, sizeof msg->o + sizeof value);
        }
        case PROBE_SET_BLOB:
            // Any payload that fits the receive buffer is accepted; its size comes back.
            memset(&msg->o, 0, sizeof msg->o);
            // Requests too big for the receive buffer are refused before they get here. Any size
            // that reaches this case is simply echoed back.
            msg->o.ret_val = nbytes;
            return _RESMGR_PTR(ctp, &msg->o, sizeof msg->o);
        case PROBE_RAISE_OBAND:
            // The condition is set before the trigger, so clients that arm later also see it
            // raised.
            g_oband = _NOTIFY_COND_OBAND;
            iofunc_notify_trigger(g_notify, 1, IOFUNC_NOTIFY_OBAND);
            memset(&msg->o, 0, sizeof msg->o);
            return _RESMGR_PTR(ctp, &msg->o, sizeof msg->o);
        case PROBE_CLEAR_OBAND:
            // Clearing triggers nothing; it only stops later arms from being answered at once.
            g_oband = 0;
            memset(&msg->o, 0, sizeof msg->o);
            return _RESMGR_PTR(ctp, &msg->o, sizeof msg->o);
        case PROBE_ARMED_COUNT:
            memset(&msg->o, 0, sizeof msg->o);
            msg->o.ret_val = g_notify[IOFUNC_NOTIFY_OBAND].cnt.load();
            return _RESMGR_PTR(ctp, &msg->o, sizeof msg->o);
        default:
            // Unknown commands give ENOSYS, which the transport test checks for.
            return ENOSYS;
    }
}

int onNotify(resmgr_context_t* ctp, io_notify_t* msg, RESMGR_OCB_T* /*ocb*/) {
    return iofunc_notify(ctp, msg, g_notify, g_oband, nullptr, nullptr);
}

volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
    // Another path lets a test run two of them side by side.
    const char* path = argc > 1 ? argv[1] : "/dev/probe";
    // The handler only sets g_stop. SIGTERM is then blocked here and the set is handed to
    // hu_dispatch_unblock_during_wait below.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);

    dispatch_t* dpp = dispatch_create();
    resmgr_attr_t attr{};
    // One part and PROBE_MSG_MAX bytes set the receive limit that the devctl size test probes.
    attr.nparts_max = 1;
    attr.msg_max_size = PROBE_MSG_MAX;
    resmgr_connect_funcs_t connect;
    resmgr_io_funcs_t io;
    // Every handler starts from its default; only write, devctl and notify are replaced.
    iofunc_func_init(_RESMGR_CONNECT_NFUNCS, &connect, _RESMGR_IO_NFUNCS, &io);
    io.write = onWrite;
    io.devctl = onDevctl;
    io.notify = onNotify;
    // Static so that the attributes outlive the attach for the whole life of the process.
    static iofunc_attr_t handle;
    iofunc_attr_init(&handle, S_IFNAM | 0666, nullptr, nullptr);
    // Fails, with exit status 1, when a live server already owns the path.
    if (resmgr_attach(dpp, &attr, path, _FTYPE_ANY, 0, &connect, &io, &handle) < 0) {
        std::perror("resmgr_attach");
        return 1;
    }
    dispatch_context_t* ctp = dispatch_context_alloc(dpp);
    hu_dispatch_unblock_during_wait(dpp, &term);
    while (!g_stop) {
        if (dispatch_block(ctp) == nullptr) continue;  // EINTR: look at g_stop
        // The handler's result is ignored, so one bad message does not end the loop.
        dispatch_handler(ctp);
    }
    dispatch_context_free(ctp);
    dispatch_destroy(dpp);
    return 0;
}
