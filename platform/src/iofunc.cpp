// Default handlers, open-control blocks and notification lists of the iofunc layer.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "dispatch_internal.h"
#include "hu/devctl.h"
#include "registry.h"

// One armed request: a client (rcvid) waiting for one condition, linked through next into an
// iofunc_notify_t list that owns it. It is created with new in iofunc_notify and deleted only by
// removeIf. It fires once a trigger's cnt reaches its count.
struct iofunc_notify_event_t {
    int rcvid;
    int flags;  // the one condition this entry waits for
    int count;
    iofunc_notify_event_t* next;
};

namespace {

// Guards every notification list: the dispatch thread arms, any thread triggers.
std::mutex g_notify_mutex;
// The lists each client has armed in (under g_notify_mutex), so that its entries go with its
// connection instead of waiting for an event that may never come.
std::unordered_map<int, std::vector<iofunc_notify_t*>> g_armed_in;

// Caller holds g_notify_mutex. cnt becomes the smallest count still armed, e.g. entries with
// counts 4 and 1 give 1, and an empty list gives INT_MAX.
void recomputeCount(iofunc_notify_t* list) {
    int lowest = INT_MAX;
    for (auto* e = list->list; e != nullptr; e = e->next) lowest = std::min(lowest, e->count);
    list->cnt.store(lowest);
}

// Walks by the address of each link, so dropping the head and dropping an inner entry take the
// same step. Every dropped entry is deleted, and cnt is refreshed afterwards. The predicate may
// act before saying yes, as iofunc_notify_trigger's sends do.
template <typename Drop>
void removeIf(iofunc_notify_t* list, Drop drop) {
    iofunc_notify_event_t** link = &list->list;
    while (*link != nullptr) {
        iofunc_notify_event_t* e = *link;
        if (drop(e)) {
            *link = e->next;
            delete e;
        } else {
            link = &e->next;
        }
    }
    recomputeCount(list);
}

// Index i of a nop array is the list for this condition; each entry armed there carries it as its
// flags.
const int kConditionOfList[3] = {_NOTIFY_COND_INPUT, _NOTIFY_COND_OUTPUT, _NOTIFY_COND_OBAND};

}  // namespace

// A null table is skipped; a given one is zeroed first, so any handler not set here stays null.
void iofunc_func_init(unsigned nconnect, resmgr_connect_funcs_t* connect, unsigned nio, resmgr_io_funcs_t* io) {
    if (connect != nullptr) {
        *connect = {};
        connect->nfuncs = nconnect;
        connect->open = iofunc_open_default;
    }
    if (io != nullptr) {
        *io = {};
        io->nfuncs = nio;
        io->read = iofunc_read_default;
        io->write = iofunc_write_default;
        io->close_ocb = iofunc_close_ocb_default;
        io->devctl = iofunc_devctl_default;
        io->notify = iofunc_notify_default;
    }
}

// dattr and info are not used; every other field starts at zero, and the three times are the
// current time.
void iofunc_attr_init(iofunc_attr_t* attr, mode_t mode, iofunc_attr_t* /*dattr*/, struct _client_info* /*info*/) {
    *attr = {};
    attr->mode = mode;
    attr->mtime = attr->atime = attr->ctime = time(nullptr);
}

// Fails with EINVAL before allocating if the current message has no connection. A null ocb is
// allocated through the mount's ocb_calloc when there is one, else zeroed with calloc, and the
// result becomes the connection's ocb. The open counts go up by the ioflag bits here and come back
// down in iofunc_close_ocb_default.
int iofunc_ocb_attach(resmgr_context_t* ctp, io_open_t* msg, iofunc_ocb_t* ocb, iofunc_attr_t* attr,
                      const resmgr_io_funcs_t* /*io_funcs*/) {
    hu::dispatch::Connection* conn = hu::dispatch::connectionOf(ctp);
    if (conn == nullptr || attr == nullptr) return EINVAL;
    if (ocb == nullptr) {
        iofunc_funcs_t* funcs = attr->mount != nullptr ? attr->mount->funcs : nullptr;
        ocb = funcs != nullptr && funcs->ocb_calloc != nullptr
                  ? funcs->ocb_calloc(ctp, attr)
                  : static_cast<iofunc_ocb_t*>(calloc(1, sizeof(iofunc_ocb_t)));
        if (ocb == nullptr) return ENOMEM;
    }
    ocb->attr = attr;
    ocb->ioflag = msg->connect.ioflag;
    ocb->offset = 0;
    attr->count++;
    if (ocb->ioflag & _IO_FLAG_RD) attr->rcount++;
    if (ocb->ioflag & _IO_FLAG_WR) attr->wcount++;
    conn->ocb = ocb;
    return EOK;
}

int iofunc_open_default(resmgr_context_t* ctp, io_open_t* msg, iofunc_attr_t* attr, void* /*extra*/) {
    return iofunc_ocb_attach(ctp, msg, nullptr, attr, nullptr);
}

// The ocb is released through the mount's ocb_free when present, else free, matching how
// iofunc_ocb_attach allocated it.
int iofunc_close_ocb_default(resmgr_context_t* /*ctp*/, void* /*reserved*/, iofunc_ocb_t* ocb) {
    iofunc_attr_t* attr = ocb->attr;
    if (attr != nullptr) {
        attr->count--;
        if (ocb->ioflag & _IO_FLAG_RD) attr->rcount--;
        if (ocb->ioflag & _IO_FLAG_WR) attr->wcount--;
    }
    iofunc_funcs_t* funcs = attr != nullptr && attr->mount != nullptr ? attr->mount->funcs : nullptr;
    if (funcs != nullptr && funcs->ocb_free != nullptr) {
        funcs->ocb_free(ocb);
    } else {
        free(ocb);
    }
    return EOK;
}

// nonblock is always reported as 0; only the ioflag read bit decides.
int iofunc_read_verify(resmgr_context_t* /*ctp*/, io_read_t* /*msg*/, iofunc_ocb_t* ocb, int* nonblock) {
    if (nonblock != nullptr) *nonblock = 0;
    return (ocb->ioflag & _IO_FLAG_RD) ? EOK : EBADF;
}

// As for reads, but with the write bit.
int iofunc_write_verify(resmgr_context_t* /*ctp*/, io_write_t* /*msg*/, iofunc_ocb_t* ocb, int* nonblock) {
    if (nonblock != nullptr) *nonblock = 0;
    return (ocb->ioflag & _IO_FLAG_WR) ? EOK : EBADF;
}

// Replies with zero bytes, so every permitted read sees end of file.
int iofunc_read_default(resmgr_context_t* ctp, io_read_t* msg, iofunc_ocb_t* ocb) {
    int status = iofunc_read_verify(ctp, msg, ocb, nullptr);
    if (status != EOK) return status;
    _IO_SET_READ_NBYTES(ctp, 0);
    return EOK;
}

// A permitted write still gets ENOSYS; only a missing write bit gives EBADF instead.
int iofunc_write_default(resmgr_context_t* ctp, io_write_t* msg, iofunc_ocb_t* ocb) {
    int status = iofunc_write_verify(ctp, msg, ocb, nullptr);
    return status != EOK ? status : ENOSYS;
}

int iofunc_devctl_default(resmgr_context_t* ctp, io_devctl_t* msg, iofunc_ocb_t* ocb) {
    switch (msg->i.dcmd) {
        case DCMD_ALL_GETFLAGS: {
            // ioflag is the open(2) flags plus one, e.g. ioflag 3 (read and write bits) gives 2.
            int flags = ocb->ioflag - 1;  // back to the open(2) flags
            memset(&msg->o, 0, sizeof msg->o);
            msg->o.nbytes = sizeof flags;
            memcpy(_DEVCTL_DATA(msg->o), &flags, sizeof flags);
            return _RESMGR_PTR(ctp, &msg->o, sizeof msg->o + sizeof flags);
        }
        // Accepted, but nothing is changed.
        case DCMD_ALL_SETFLAGS:
            return EOK;
        default:
            return _RESMGR_DEFAULT;
    }
}

int iofunc_notify_default(resmgr_context_t* /*ctp*/, io_notify_t* /*msg*/, iofunc_ocb_t* /*ocb*/) { return ENOSYS; }

// met is the wanted conditions that trig says already hold, and the reply always carries it.
// TRANARM arms every wanted list. POLLARM arms only when met is 0, e.g. wanting input and output
// with input in trig arms nothing and replies input.
int iofunc_notify(resmgr_context_t* ctp, io_notify_t* msg, iofunc_notify_t* nop, int trig, const int* notifycounts,
                  int* armed) {
    int wanted = msg->i.flags & _NOTIFY_COND_MASK;
    int action = msg->i.action;
    int met = wanted & trig;
    if (armed != nullptr) *armed = 0;
    if (action == _NOTIFY_ACTION_TRANARM || (action == _NOTIFY_ACTION_POLLARM && met == 0)) {
        std::lock_guard<std::mutex> lock(g_notify_mutex);
        for (int index = 0; index < 3; ++index) {
            if ((wanted & kConditionOfList[index]) == 0) continue;
            iofunc_notify_t* list = &nop[index];
            // Re-arming replaces the client's earlier entry.
            removeIf(list, [ctp](const iofunc_notify_event_t* e) { return e->rcvid == ctp->rcvid; });
            // A missing or non-positive count counts as 1.
            int count = notifycounts != nullptr && notifycounts[index] > 0 ? notifycounts[index] : 1;
            list->list = new iofunc_notify_event_t{ctp->rcvid, kConditionOfList[index], count, list->list};
            recomputeCount(list);
            // Recorded so that dropNotifications can reach this list when the connection closes.
            std::vector<iofunc_notify_t*>& lists = g_armed_in[ctp->rcvid];
            if (std::find(lists.begin(), lists.end(), list) == lists.end()) lists.push_back(list);
        }
        if (armed != nullptr) *armed = 1;
    }
    msg->o.zero = 0;
    msg->o.flags = static_cast<uint32_t>(met);
    return _RESMGR_PTR(ctp, &msg->o, sizeof msg->o);
}

// An index outside 0..2 is ignored. Each entry whose count is at most cnt is sent a Notify
// carrying its condition and removed, so it hears once. For example, with cnt 3 and entries 1 and
// 5, only the first fires and the list's cnt becomes 5.
void iofunc_notify_trigger(iofunc_notify_t* nop, int cnt, int index) {
    if (index < 0 || index > 2) return;
    std::lock_guard<std::mutex> lock(g_notify_mutex);
    // Every armed client hears once; a client that is gone is dropped with the rest.
    removeIf(&nop[index], [cnt](const iofunc_notify_event_t* e) {
        if (e->count > cnt) return false;
        hu::wire::ReplyHeader event{hu::wire::Kind::Notify, e->flags};
        hu::registry::sendToConnection(e->rcvid, &event, sizeof event, nullptr, 0);
        return true;
    });
}

// Only clears the three lists; the client's record in g_armed_in stays.
void iofunc_notify_remove(resmgr_context_t* ctp, iofunc_notify_t* nop) {
    std::lock_guard<std::mutex> lock(g_notify_mutex);
    for (int index = 0; index < 3; ++index) {
        removeIf(&nop[index], [ctp](const iofunc_notify_event_t* e) { return e->rcvid == ctp->rcvid; });
    }
}

namespace hu::dispatch {
// Visits only the lists recorded for rcvid, then forgets the record; an rcvid that armed nothing
// returns at once.
void dropNotifications(int rcvid) {
    std::lock_guard<std::mutex> lock(g_notify_mutex);
    auto armed = g_armed_in.find(rcvid);
    if (armed == g_armed_in.end()) return;
    for (iofunc_notify_t* list : armed->second) {
        removeIf(list, [rcvid](const iofunc_notify_event_t* e) { return e->rcvid == rcvid; });
    }
    g_armed_in.erase(armed);
}
}  // namespace hu::dispatch
