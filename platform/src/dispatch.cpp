// Dispatch handle, path attachment, the receive loop and replies.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "dispatch_internal.h"
#include "hu/backoff.h"
#include "hu/devctl.h"
#include "hu/path.h"
#include "hu/slog.h"
#include "hu/unix_socket.h"
#include "monotonic_clock.h"
#include "registry.h"
#include "wait_set.h"

using hu::dispatch::Attachment;
using hu::dispatch::Connection;
using hu::dispatch::ContextState;
using hu::dispatch::Received;

namespace {

// Used for the context's receive limit when no attachment gives a nonzero msg_max_size, including
// when there are no attachments.
constexpr unsigned kDefaultMsgMaxSize = 2048;
// Extra bytes past the receive limit for replies that handlers build in place: the size of the
// message union, plus a devctl reply header, plus 16.
constexpr size_t kReplyRoom = sizeof(resmgr_iomsgs_t) + sizeof(_io_devctl_reply) + 16;

// New connections taken per turn of a listening path, so a crowd of openers cannot starve
// the clients already connected.
constexpr int kAcceptsPerTurn = 16;

// Registered by pulse_attach; dispatch_handler calls func for every binding whose code matches a
// received pulse.
struct PulseBinding {
    int code;
    int (*func)(message_context_t*, int, unsigned, void*);
    void* handle;
};

// What a ready descriptor is, kept in the wait set's tag: the kind above, the id below.
enum class Source : uint32_t { Channel = 1, Listener = 2, Client = 3 };
// Example: tagOf(Source::Client, 7) is 3<<32 | 7; a negative id keeps its 32-bit pattern, which
// the int cast in dispatch_block turns back into the same value.
uint64_t tagOf(Source kind, int id) { return (static_cast<uint64_t>(kind) << 32) | static_cast<uint32_t>(id); }

}  // namespace

// One dispatch handle: the channel for pulses, the listening sockets of its attachments and the
// accepted connections, all watched by one wait set. Every context from dispatch_context_alloc
// points at it, and it has no lock of its own.
struct dispatch_t {
    int chid = -1;
    // Set only by dispatch_create, which made the channel; only then does dispatch_destroy destroy
    // it.
    bool owns_channel = false;
    // Attachment ids start at 1 and only grow within a handle.
    int next_attach_id = 1;
    std::vector<std::unique_ptr<Attachment>> attachments;
    // The map owns each Connection; closeConnection erases it, after which pointers to it must not
    // be used.
    std::unordered_map<int, std::unique_ptr<Connection>> connections;  // by rcvid
    std::vector<PulseBinding> pulses;
    hu::dispatch::WaitSet waits;
    // Until hu_dispatch_unblock_during_wait is called, the wait is given no mask.
    bool wait_mask_set = false;
    sigset_t wait_mask;  // the thread's mask while waiting

    // With the descriptor table full, the listening paths leave the wait set (a pending
    // connection would keep them ready for ever) until a connection closes or the pause ends.
    bool accept_paused = false;
    // Monotonic time in ms at which the pause ends; waitLimitMs counts down to it.
    int64_t resume_at_ms = 0;
    // next() gives the length of each new pause; acceptClients resets it after every accepted
    // connection.
    hu::Backoff accept_backoff{10, 1000};
    bool refusal_logged = false;  // until every waiting client was taken
    int spare_fd = -1;            // given up for a moment so the refusal can be logged
};

namespace hu::dispatch {
// The connection that the context's current message or disconnect came from, set by dispatch_block
// and cleared by dispatch_handler.
Connection* connectionOf(resmgr_context_t* ctp) {
    return static_cast<ContextState*>(ctp->internal)->connection;
}
}  // namespace hu::dispatch

namespace {

// True when a live server answers at host_path.
bool someoneListens(const std::string& host_path) {
    // A socket file left by a dead server refuses the connection, so the path is treated as free.
    int probe = hu::unix_socket::connectTo(host_path, SOCK_SEQPACKET);
    if (probe < 0) return false;
    close(probe);
    return true;
}

// The largest msg_max_size over the attachments at the time of the call; contexts allocated
// earlier keep their old limit.
unsigned msgMaxSize(const dispatch_t* dpp) {
    unsigned size = 0;
    for (const auto& a : dpp->attachments) size = std::max(size, a->attr.msg_max_size);
    return size == 0 ? kDefaultMsgMaxSize : size;
}

// Does nothing unless a pause is in force, so closeConnection can call it on every close;
// otherwise re-adds every listener.
void resumeAccepting(dispatch_t* dpp) {
    if (!dpp->accept_paused) return;
    dpp->accept_paused = false;
    for (auto& a : dpp->attachments) dpp->waits.add(a->listen_fd, tagOf(Source::Listener, a->id));
}

// A second call during a pause changes nothing, so the backoff advances once per pause.
void pauseAccepting(dispatch_t* dpp) {
    if (dpp->accept_paused) return;
    dpp->accept_paused = true;
    dpp->resume_at_ms = hu::monotonicMs() + dpp->accept_backoff.next();
    for (auto& a : dpp->attachments) dpp->waits.remove(a->listen_fd);
}

// Wait limit for dispatch_block: none, or until the accept pause ends.
int waitLimitMs(const dispatch_t* dpp) {
    // -1 waits without limit; otherwise the ms left, never negative: resume_at_ms 5000 with the
    // clock at 5020 gives 0.
    if (!dpp->accept_paused) return -1;
    return static_cast<int>(std::max<int64_t>(0, dpp->resume_at_ms - hu::monotonicMs()));
}

// Logged once per episode: refusal_logged is cleared only when an accept finds nobody waiting.
void logRefusal(dispatch_t* dpp, const Attachment* attachment) {
    if (dpp->refusal_logged) return;
    dpp->refusal_logged = true;
    if (dpp->spare_fd >= 0) close(dpp->spare_fd);
    slogf(_SLOG_SETCODE(0, 0), _SLOG_WARNING,
          "resmgr %s: descriptor table full, new connections wait until a descriptor is free",
          attachment->target_path.c_str());
    // Reopened after logging so a later episode again has a slot to free; if the table is full by
    // then, spare_fd stays -1.
    dpp->spare_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// Notifications and the registry entry are dropped while rcvid still names this connection, and
// the fd leaves the wait set before it is closed so a reused number is not still watched; the
// erase, which frees conn, comes last.
void closeConnection(dispatch_t* dpp, Connection* conn) {
    hu::dispatch::dropNotifications(conn->rcvid);
    hu::registry::removeConnection(conn->rcvid);
    dpp->waits.remove(conn->fd);
    close(conn->fd);
    dpp->connections.erase(conn->rcvid);
    resumeAccepting(dpp);  // a descriptor is free again
}

// An empty read is either an empty message or the end of the connection.
bool clientHungUp(int fd) {
    // A zero timeout just samples the state; POLLRDHUP is set when the peer shut down its side,
    // which tells hang-up apart from a queued zero-length message.
    pollfd end{fd, POLLRDHUP, 0};
    return poll(&end, 1, 0) != 0 && (end.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Takes one whole message from conn into the context; Disconnect when the client is gone.
Received receiveMessage(resmgr_context_t* ctp, Connection* conn) {
    auto* state = static_cast<ContextState*>(ctp->internal);
    ssize_t length;
    char probe;
    do {
        // Peeking one byte with MSG_TRUNC leaves the message queued and returns its full length,
        // so the buffer can be sized before the real receive.
        length = recv(conn->fd, &probe, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    } while (length < 0 && errno == EINTR);
    // The socket is non-blocking: readiness with nothing left to take means back to waiting.
    if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Received::Nothing;
    // Length 0 without hang-up is an empty message and is received as one.
    if (length == 0 && clientHungUp(conn->fd)) return Received::Disconnect;
    if (length < 0) return Received::Disconnect;

    // whole_message keeps the entire message for resmgr_msgread: a 5000-byte message with a
    // receive limit of 2048 puts 2048 bytes in place, so msglen is 2048 and srclen 5000.
    state->whole_message.resize(static_cast<size_t>(length));
    do {
        length = recv(conn->fd, state->whole_message.data(), state->whole_message.size(), 0);
    } while (length < 0 && errno == EINTR);
    if (length < 0) return Received::Disconnect;

    // Handlers see at most msg_max_size bytes in place, the rest of the buffer zeroed.
    size_t in_place = std::min(state->whole_message.size(), state->receive_limit);
    std::memcpy(state->receive_buffer.data(), state->whole_message.data(), in_place);
    std::memset(state->receive_buffer.data() + in_place, 0, state->receive_buffer.size() - in_place);
    ctp->info.msglen = static_cast<int>(in_place);
    ctp->info.srclen = static_cast<int>(state->whole_message.size());
    ctp->info.dstmsglen = 0;
    // rcvid is the registry id given at accept; replies reach the client through it.
    ctp->rcvid = conn->rcvid;
    ctp->id = conn->attachment->id;
    ctp->info.pid = conn->peer_pid;
    return Received::Message;
}

// Takes at most kAcceptsPerTurn connections, then returns to the wait; a listener with more
// pending is reported ready again.
void acceptClients(dispatch_t* dpp, Attachment* attachment) {
    for (int turn = 0; turn < kAcceptsPerTurn; ++turn) {
        int fd = accept4(attachment->listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // The backlog is empty.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                dpp->refusal_logged = false;  // nobody is left waiting
            } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors or memory: pending connections stay in the backlog while the
                // listeners are out of the wait set.
                logRefusal(dpp, attachment);
                pauseAccepting(dpp);
            }
            return;  // EINTR, ECONNABORTED and the like: the next turn tries again
        }
        // Any success resets the backoff, so the next pause starts from its first step.
        dpp->accept_backoff.reset();
        auto conn = std::make_unique<Connection>();
        conn->fd = fd;
        conn->attachment = attachment;
        conn->rcvid = hu::registry::addConnection(fd);
        // The kernel takes the credentials at connect() and never changes them: asked once.
        ucred cred{};
        socklen_t cred_len = sizeof cred;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cred_len) == 0) conn->peer_pid = cred.pid;
        // If the wait set cannot take the fd, the connection is undone and closed, and the loop
        // goes on to the next pending one.
        if (!dpp->waits.add(fd, tagOf(Source::Client, conn->rcvid))) {
            hu::registry::removeConnection(conn->rcvid);
            close(fd);
            continue;
        }
        // Kept only after joining the wait set, so every connection in the map can be reported.
        dpp->connections[conn->rcvid] = std::move(conn);
    }
}

}  // namespace

// Builds a handle on an existing channel whose receive fd joins the wait set, so pulses wake
// dispatch_block; the handle does not own this channel.
dispatch_t* _dispatch_create(int chid, unsigned /*flags*/) {
    if (hu::registry::channelReceiveFd(chid) < 0) {
        errno = EINVAL;
        return nullptr;
    }
    auto* dpp = new dispatch_t;
    dpp->chid = chid;
    // errno from the failing step is kept across the delete.
    if (!dpp->waits.ok() || !dpp->waits.add(hu::registry::channelReceiveFd(chid), tagOf(Source::Channel, chid))) {
        int err = errno;
        delete dpp;
        errno = err;
        return nullptr;
    }
    // Reserve descriptor for logRefusal; if the open fails it stays -1 and refusals are logged
    // without freeing one.
    dpp->spare_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    return dpp;
}

// Makes its own channel and marks it owned so dispatch_destroy removes it; if the handle cannot be
// built, the channel is destroyed here.
dispatch_t* dispatch_create(void) {
    int chid = ChannelCreate(0);
    if (chid < 0) return nullptr;
    dispatch_t* dpp = _dispatch_create(chid, 0);
    if (dpp == nullptr) {
        ChannelDestroy(chid);
        return nullptr;
    }
    dpp->owns_channel = true;
    return dpp;
}

// Closes all connections, then detaches every attachment, which also unlinks its socket file,
// before freeing the handle.
int dispatch_destroy(dispatch_t* dpp) {
    if (dpp == nullptr) {
        errno = EINVAL;
        return -1;
    }
    while (!dpp->connections.empty()) closeConnection(dpp, dpp->connections.begin()->second.get());
    while (!dpp->attachments.empty()) resmgr_detach(dpp, dpp->attachments.front()->id, 0);
    if (dpp->owns_channel) ChannelDestroy(dpp->chid);
    if (dpp->spare_fd >= 0) close(dpp->spare_fd);
    delete dpp;
    return 0;
}

// Binds a SOCK_SEQPACKET listening socket at the host path for path and returns the new attachment
// id; clients reach it through hu_open.
int resmgr_attach(dispatch_t* dpp, resmgr_attr_t* attr, const char* path, enum _file_type /*file_type*/,
                  unsigned /*flags*/, const resmgr_connect_funcs_t* connect_funcs, const resmgr_io_funcs_t* io_funcs,
                  RESMGR_HANDLE_T* handle) {
    if (dpp == nullptr || path == nullptr || connect_funcs == nullptr || io_funcs == nullptr) {
        errno = EINVAL;
        return -1;
    }
    auto attachment = std::make_unique<Attachment>();
    attachment->host_path = hu::resolveForCreate(path);
    // resolveForCreate reports failure with an empty path.
    if (attachment->host_path.empty()) return -1;
    struct stat st {};
    // lstat does not follow a link at the name; only a socket that a live server answers makes the
    // path busy.
    if (lstat(attachment->host_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        someoneListens(attachment->host_path)) {
        errno = EBUSY;
        return -1;
    }
    // Whatever else is there was left behind by a server that died.
    int fd = hu::unix_socket::bindAt(attachment->host_path, SOCK_SEQPACKET, 64);
    if (fd < 0) return -1;
    // The target's mode, on the socket just bound: a link put at its name in between is not
    // followed. Who reaches it here is decided by the root's own mode.
    if (fchmodat(AT_FDCWD, attachment->host_path.c_str(), 0666, AT_SYMLINK_NOFOLLOW) != 0) {
        int err = errno;
        close(fd);
        // The socket file just bound is removed on each failure after bindAt.
        unlink(attachment->host_path.c_str());
        errno = err;
        return -1;
    }
    attachment->listen_fd = fd;
    attachment->target_path = path;
    attachment->id = dpp->next_attach_id++;
    // Accepts are taken in turns until none is waiting: the listener must never block.
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0 ||
        (!dpp->accept_paused && !dpp->waits.add(fd, tagOf(Source::Listener, attachment->id)))) {
        // During an accept pause the listener stays out of the wait set; resumeAccepting adds it
        // along with the others.
        int err = errno;
        close(fd);
        unlink(attachment->host_path.c_str());
        errno = err;
        return -1;
    }
    // A null attr leaves the attachment's own default attr.
    if (attr != nullptr) attachment->attr = *attr;
    attachment->connect = connect_funcs;
    attachment->io = io_funcs;
    attachment->handle = handle;
    int id = attachment->id;
    dpp->attachments.push_back(std::move(attachment));
    return id;
}

// Closes the attachment's connections, then its listener, and removes its socket file so the path
// can be attached again.
int resmgr_detach(dispatch_t* dpp, int id, unsigned /*flags*/) {
    auto it = std::find_if(dpp->attachments.begin(), dpp->attachments.end(),
                           [id](const auto& a) { return a->id == id; });
    if (it == dpp->attachments.end()) {
        errno = EINVAL;
        return -1;
    }
    for (auto c = dpp->connections.begin(); c != dpp->connections.end();) {
        // The iterator moves on before closeConnection erases the element it pointed at.
        Connection* conn = (c++)->second.get();
        if (conn->attachment == it->get()) closeConnection(dpp, conn);
    }
    dpp->waits.remove((*it)->listen_fd);
    close((*it)->listen_fd);
    unlink((*it)->host_path.c_str());
    dpp->attachments.erase(it);
    return 0;
}

// Each context gets its own buffers; msg aliases receive_buffer, which is the receive limit plus
// kReplyRoom bytes, e.g. 2048 plus kReplyRoom when no attachment sets a size.
dispatch_context_t* dispatch_context_alloc(dispatch_t* dpp) {
    if (dpp == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    auto* state = new ContextState;
    // A small msg_max_size must still leave room for the replies the default handlers build
    // in place (a devctl reply header and its data).
    state->receive_limit = msgMaxSize(dpp);
    state->receive_buffer.assign(state->receive_limit + kReplyRoom, 0);
    auto* ctp = new resmgr_context_t{};
    ctp->dpp = dpp;
    ctp->internal = state;
    ctp->msg = reinterpret_cast<resmgr_iomsgs_t*>(state->receive_buffer.data());
    return ctp;
}

void dispatch_context_free(dispatch_context_t* ctp) {
    if (ctp == nullptr) return;
    delete static_cast<ContextState*>(ctp->internal);
    delete ctp;
}

// Returns ctp once a pulse, a client message or a disconnect is ready for dispatch_handler; new
// connections and empty readiness are handled inside the loop. Returns null with errno when the
// wait fails.
dispatch_context_t* dispatch_block(dispatch_context_t* ctp) {
    dispatch_t* dpp = ctp->dpp;
    auto* state = static_cast<ContextState*>(ctp->internal);
    state->what = Received::Nothing;
    state->connection = nullptr;
    for (;;) {
        uint64_t tag = 0;
        // The limit is finite only during an accept pause; the mask, if set, is the one
        // hu_dispatch_unblock_during_wait built.
        int got = dpp->waits.next(&tag, waitLimitMs(dpp), dpp->wait_mask_set ? &dpp->wait_mask : nullptr);
        if (got < 0) return nullptr;  // errno from the wait (EINTR on a signal)
        // Only a pause gives a limit, so a timeout means the pause has run out.
        if (got == 0) {
            resumeAccepting(dpp);  // the pause is over: try again
            continue;
        }
        // The low 32 bits are the id and the high 32 the Source, the inverse of tagOf.
        int id = static_cast<int>(tag & 0xffffffffu);
        switch (static_cast<Source>(tag >> 32)) {
            case Source::Channel: {
                hu::registry::Pulse pulse{};
                // A receive that does not deliver exactly one Pulse is ignored and the wait goes
                // on.
                ssize_t size = recv(hu::registry::channelReceiveFd(dpp->chid), &pulse, sizeof pulse, MSG_DONTWAIT);
                if (size != static_cast<ssize_t>(sizeof pulse)) break;
                state->what = Received::Pulse;
                state->pulse_code = pulse.code;
                state->pulse_value = pulse.value;
                // rcvid 0 marks a pulse rather than a client.
                ctp->rcvid = 0;
                return ctp;
            }
            case Source::Listener: {
                auto it = std::find_if(dpp->attachments.begin(), dpp->attachments.end(),
                                       [id](const auto& a) { return a->id == id; });
                // A listener reported just before a pause began is not accepted from.
                if (it != dpp->attachments.end() && !dpp->accept_paused) acceptClients(dpp, it->get());
                break;
            }
            case Source::Client: {
                auto it = dpp->connections.find(id);
                if (it == dpp->connections.end()) break;  // closed since it was reported
                Received what = receiveMessage(ctp, it->second.get());
                if (what == Received::Nothing) break;
                state->what = what;
                state->connection = it->second.get();
                ctp->rcvid = id;
                return ctp;
            }
        }
    }
}

// Builds the mask for later waits: the calling thread's current mask minus the given signals; it
// is taken once, at this call.
int hu_dispatch_unblock_during_wait(dispatch_t* dpp, const sigset_t* signals) {
    if (dpp == nullptr || signals == nullptr) {
        errno = EINVAL;
        return -1;
    }
    pthread_sigmask(SIG_SETMASK, nullptr, &dpp->wait_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(signals, sig) == 1) sigdelset(&dpp->wait_mask, sig);
    }
    dpp->wait_mask_set = true;
    return 0;
}

// A Reply header carrying status, followed by the iov parts, sent as one message to the connection
// named by rcvid.
int MsgReplyv(int rcvid, long status, const iov_t* iov, int parts) {
    hu::wire::ReplyHeader header{hu::wire::Kind::Reply, static_cast<int32_t>(status)};
    return hu::registry::sendToConnection(rcvid, &header, sizeof header, iov, parts) ? 0 : -1;
}

// A zero size sends the header alone.
int MsgReply(int rcvid, long status, const void* msg, size_t size) {
    iov_t part;
    SETIOV(&part, msg, size);
    return MsgReplyv(rcvid, status, &part, size > 0 ? 1 : 0);
}

// The client's transact turns this into -1 with errno err, except EOK, which it reads as success
// with 0.
int MsgError(int rcvid, int err) {
    hu::wire::ReplyHeader header{hu::wire::Kind::Error, err};
    return hu::registry::sendToConnection(rcvid, &header, sizeof header, nullptr, 0) ? 0 : -1;
}

// Reads from the whole message, not the in-place copy, so handlers reach bytes past msg_max_size;
// an offset at or past the end gives 0.
ssize_t resmgr_msgread(resmgr_context_t* ctp, void* msg, size_t nbytes, size_t offset) {
    auto* state = static_cast<ContextState*>(ctp->internal);
    if (state->what != Received::Message) {
        errno = ESRCH;
        return -1;
    }
    const std::vector<char>& whole = state->whole_message;
    if (offset >= whole.size()) return 0;
    size_t n = std::min(nbytes, whole.size() - offset);
    std::memcpy(msg, whole.data() + offset, n);
    return static_cast<ssize_t>(n);
}

// With MSG_FLAG_ALLOC_PULSE the lowest free code from _PULSE_CODE_MINAVAIL up is chosen, EAGAIN
// when all are taken; otherwise the given code must be in range and unused, else EINVAL.
int pulse_attach(dispatch_t* dpp, int flags, int code, int (*func)(message_context_t*, int, unsigned, void*),
                 void* handle) {
    auto taken = [dpp](int c) {
        return std::any_of(dpp->pulses.begin(), dpp->pulses.end(), [c](const PulseBinding& p) { return p.code == c; });
    };
    if (flags & MSG_FLAG_ALLOC_PULSE) {
        code = _PULSE_CODE_MINAVAIL;
        while (code <= _PULSE_CODE_MAXAVAIL && taken(code)) ++code;
    }
    if (code < _PULSE_CODE_MINAVAIL || code > _PULSE_CODE_MAXAVAIL || taken(code) || func == nullptr) {
        errno = (flags & MSG_FLAG_ALLOC_PULSE) ? EAGAIN : EINVAL;
        return -1;
    }
    dpp->pulses.push_back({code, func, handle});
    return code;
}

int message_connect(dispatch_t* dpp, int /*flags*/) { return ConnectAttach(0, 0, dpp->chid, _NTO_SIDE_CHANNEL, 0); }

namespace {

// Minimum sizes of the fixed part of each message.
size_t headerSize(uint16_t type) {
    // Unknown types need only the type field, so they get past validate and runHandler answers
    // ENOSYS.
    switch (type) {
        case _IO_CONNECT: return sizeof(_io_connect);
        case _IO_READ: return sizeof(_io_read);
        case _IO_WRITE: return sizeof(_io_write);
        case _IO_DEVCTL: return sizeof(_io_devctl);
        case _IO_NOTIFY: return sizeof(_io_notify);
        default: return sizeof(uint16_t);
    }
}

// Checks that keep a handler inside what the client really sent; EOK or the refusal.
int validate(const resmgr_context_t* ctp, uint16_t type, const Connection* conn) {
    size_t srclen = static_cast<size_t>(ctp->info.srclen);
    if (srclen < sizeof(uint16_t) || srclen < headerSize(type)) return EBADMSG;
    // An open must come first and only once: a connection with an ocb refuses another _IO_CONNECT,
    // and one without refuses everything else.
    if ((conn->ocb == nullptr) != (type == _IO_CONNECT)) return EBADF;
    // srclen is at least the write header here, so the subtraction cannot wrap; nbytes may not
    // claim more data than follows the header.
    if (type == _IO_WRITE && ctp->msg->write.i.nbytes > srclen - sizeof(_io_write)) return EBADMSG;
    if (type == _IO_DEVCTL) {
        const _io_devctl& d = ctp->msg->devctl.i;
        // Devctl payloads are read in place: the whole message must fit the receive buffer.
        if (ctp->info.msglen < ctp->info.srclen) return EMSGSIZE;
        if (d.nbytes < 0) return EINVAL;
        if ((get_device_direction(d.dcmd) & DEVDIR_TO) && static_cast<size_t>(d.nbytes) > srclen - sizeof(_io_devctl)) {
            return EBADMSG;
        }
    }
    return EOK;
}

// Calls the attachment's handler, falling back to the iofunc default when it is absent or returns
// _RESMGR_DEFAULT; a _RESMGR_DEFAULT left at the end becomes ENOSYS.
int runHandler(resmgr_context_t* ctp, Connection* conn, uint16_t type) {
    const resmgr_io_funcs_t* io = conn->attachment->io;
    iofunc_ocb_t* ocb = conn->ocb;
    resmgr_iomsgs_t* msg = ctp->msg;
    int result = _RESMGR_DEFAULT;
    switch (type) {
        case _IO_CONNECT: {
            auto* open = conn->attachment->connect->open;
            result = open != nullptr ? open(ctp, &msg->open, conn->attachment->handle, nullptr)
                                     : iofunc_open_default(ctp, &msg->open, conn->attachment->handle, nullptr);
            if (result == _RESMGR_DEFAULT) result = iofunc_open_default(ctp, &msg->open, conn->attachment->handle, nullptr);
            break;
        }
        case _IO_READ:
            if (io->read != nullptr) result = io->read(ctp, &msg->read, ocb);
            if (result == _RESMGR_DEFAULT) result = iofunc_read_default(ctp, &msg->read, ocb);
            break;
        case _IO_WRITE:
            if (io->write != nullptr) result = io->write(ctp, &msg->write, ocb);
            if (result == _RESMGR_DEFAULT) result = iofunc_write_default(ctp, &msg->write, ocb);
            break;
        case _IO_DEVCTL:
            if (io->devctl != nullptr) result = io->devctl(ctp, &msg->devctl, ocb);
            if (result == _RESMGR_DEFAULT) result = iofunc_devctl_default(ctp, &msg->devctl, ocb);
            if (result == _RESMGR_DEFAULT) result = ENOSYS;
            break;
        case _IO_NOTIFY:
            if (io->notify != nullptr) result = io->notify(ctp, &msg->notify, ocb);
            if (result == _RESMGR_DEFAULT) result = iofunc_notify_default(ctp, &msg->notify, ocb);
            break;
        default:
            result = ENOSYS;
    }
    return result == _RESMGR_DEFAULT ? ENOSYS : result;
}

// _RESMGR_NOREPLY is checked first; then a negative result is the count of iov parts sent with
// ctp->status, capped at HU_RESMGR_IOV_MAX, EOK sends the status with no data, and any other value
// is an errno sent as an Error.
void reply(resmgr_context_t* ctp, int result) {
    if (result == _RESMGR_NOREPLY) return;
    if (result < 0) {
        MsgReplyv(ctp->rcvid, ctp->status, ctp->iov, std::min(-result, HU_RESMGR_IOV_MAX));
    } else if (result == EOK) {
        MsgReply(ctp->rcvid, ctp->status, nullptr, 0);
    } else {
        MsgError(ctp->rcvid, result);
    }
}

}  // namespace

// Acts on what dispatch_block left in the context, then clears it, so a second call without a new
// block fails with EINVAL.
int dispatch_handler(dispatch_context_t* ctp) {
    auto* state = static_cast<ContextState*>(ctp->internal);
    dispatch_t* dpp = ctp->dpp;
    switch (state->what) {
        case Received::Nothing:
            errno = EINVAL;
            return -1;
        case Received::Pulse: {
            for (const PulseBinding& p : dpp->pulses) {
                // Each binding with the matching code is called; a pulse with no binding is
                // dropped.
                if (p.code == state->pulse_code) p.func(ctp, p.code, 0, p.handle);
            }
            break;
        }
        case Received::Disconnect: {
            Connection* conn = state->connection;
            // An opened connection's ocb is closed through the attachment's close_ocb, or the
            // default, before the connection goes.
            if (conn->ocb != nullptr) {
                auto* close_ocb = conn->attachment->io->close_ocb;
                int r = close_ocb != nullptr ? close_ocb(ctp, nullptr, conn->ocb) : _RESMGR_DEFAULT;
                if (r == _RESMGR_DEFAULT) iofunc_close_ocb_default(ctp, nullptr, conn->ocb);
                conn->ocb = nullptr;
            }
            closeConnection(dpp, conn);
            break;
        }
        case Received::Message: {
            Connection* conn = state->connection;
            uint16_t type = ctp->msg->type;
            // Reset so values from the previous message do not carry into this reply.
            ctp->status = 0;
            ctp->offset = 0;
            ctp->size = 0;
            int refusal = validate(ctp, type, conn);
            int result = refusal != EOK ? refusal : runHandler(ctp, conn, type);
            reply(ctp, result);
            // A refused open leaves nothing to talk to.
            if (type == _IO_CONNECT && conn->ocb == nullptr) closeConnection(dpp, conn);
            break;
        }
    }
    state->what = Received::Nothing;
    state->connection = nullptr;
    return 0;
}
