// Client side of the resource-manager transport: one request, one reply, per descriptor.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "hu/devctl.h"
#include "hu/flash.h"
#include "hu/path.h"
#include "hu/unix_socket.h"

namespace {

// Room for large writes: one message must fit the socket's send buffer whole.
constexpr int kSendBuffer = 4 * 1024 * 1024;

// Per-descriptor state shared by every thread using one resource-manager descriptor. The mutex
// makes each send-and-receive pair in transact, and each wait in hu_notify_take, exclusive, so a
// reply is never taken by another thread's request. pending_notify ORs together the status bits of
// Notify messages that arrive while a reply is awaited, until hu_notify_take hands them out and
// clears them.
struct Descriptor {
    std::mutex mutex;  // one request in flight per descriptor
    int pending_notify = 0;
};

// Guards g_table only, and only long enough to find, add or erase an entry; it is never held
// across a send or receive.
std::mutex g_table_mutex;
// Descriptors opened through openResourceManager, by fd. Being in this map is what routes hu_read,
// hu_write, devctl and ionotify to the socket protocol instead of plain system calls.
std::map<int, std::shared_ptr<Descriptor>> g_table;

// Returns a copy of the shared pointer, so the caller keeps the Descriptor alive even if hu_close
// erases the entry meanwhile; null for an fd not opened here or already closed.
std::shared_ptr<Descriptor> lookup(int fd) {
    std::lock_guard<std::mutex> lock(g_table_mutex);
    auto it = g_table.find(fd);
    return it == g_table.end() ? nullptr : it->second;
}

// A reply is cut to what its caller can take, as a reply larger than the client's receive
// buffer is on the target; so one receive, of a known size, takes it.
struct Reply {
    // With the default capacity of 0, a reply whose data is not wanted (open, write) is received
    // into a buffer holding only the header.
    explicit Reply(size_t capacity_ = 0) : capacity(capacity_) {}
    size_t capacity;  // the most data bytes after the header the caller takes
    hu::wire::ReplyHeader header{};
    std::vector<char> data;
};

// Receives the next message; notifications are kept for later. false with errno.
bool receive(int fd, Descriptor& d, Reply* reply, bool stop_at_notify) {
    // Exactly header plus capacity bytes: recv cuts a longer message to this size, and MSG_TRUNC
    // still reports its full length.
    std::vector<char> buffer(sizeof reply->header + reply->capacity);
    for (;;) {
        ssize_t length;
        do {
            length = recv(fd, buffer.data(), buffer.size(), MSG_TRUNC);
        } while (length < 0 && errno == EINTR);
        if (length == 0) {
            // Mapped to EPIPE, the same errno a send to a closed peer gives.
            errno = EPIPE;  // the server went away
            return false;
        }
        if (length < 0) return false;
        // A message shorter than a header cannot be told apart as reply, error or notify.
        if (length < static_cast<ssize_t>(sizeof(hu::wire::ReplyHeader))) {
            errno = EBADMSG;
            return false;
        }
        memcpy(&reply->header, buffer.data(), sizeof reply->header);
        // Notify messages can arrive between a request and its reply; their bits are merged so
        // none is lost, and while a reply is awaited the loop goes on to the next message.
        if (reply->header.kind == hu::wire::Kind::Notify) {
            d.pending_notify |= reply->header.status;
            if (stop_at_notify) return true;
            continue;
        }
        // MSG_TRUNC: the length is the whole message's, also when it was cut to the buffer.
        const size_t received = std::min(static_cast<size_t>(length), buffer.size());
        reply->data.assign(buffer.begin() + sizeof reply->header, buffer.begin() + received);
        return true;
    }
}

// Sends one message (header and body) and waits for its reply. -1 with errno, else the
// reply's status; an error reply sets errno and returns -1.
long transact(int fd, const void* header, size_t header_size, const void* body, size_t body_size, Reply* reply) {
    std::shared_ptr<Descriptor> d = lookup(fd);
    if (!d) {
        errno = EBADF;
        return -1;
    }
    // Held through both the send and the receive, so with several threads on one fd each reply is
    // read by the thread that sent its request.
    std::lock_guard<std::mutex> lock(d->mutex);
    iovec parts[2] = {{const_cast<void*>(header), header_size}, {const_cast<void*>(body), body_size}};
    msghdr msg{};
    msg.msg_iov = parts;
    // A zero-length body is left out of the iovec.
    msg.msg_iovlen = body_size > 0 ? 2 : 1;
    ssize_t sent;
    do {
        // MSG_NOSIGNAL makes a server that has gone give EPIPE instead of raising SIGPIPE.
        sent = sendmsg(fd, &msg, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return -1;
    if (!receive(fd, *d, reply, false)) return -1;
    // An Error reply carries an errno in status; an Error with status EOK counts as success with
    // result 0.
    if (reply->header.kind == hu::wire::Kind::Error) {
        if (reply->header.status == EOK) return 0;
        errno = reply->header.status;
        return -1;
    }
    // For a Reply, the result is whatever status the server replied with.
    return reply->header.status;
}

// Connects a SOCK_SEQPACKET socket, registers it and completes the open with an _IO_CONNECT
// exchange; the fd is returned only once the server has accepted the open.
int openResourceManager(const std::string& host_path, int oflag) {
    int fd = hu::unix_socket::connectTo(host_path, SOCK_SEQPACKET);
    if (fd < 0) {
        if (errno != ENAMETOOLONG) errno = ENOENT;  // a path whose server is gone does not exist
        return -1;
    }
    // SO_SNDBUFFORCE may exceed the system limit but needs privilege; otherwise SO_SNDBUF is
    // tried, which the kernel may cap, and its failure is ignored.
    int size = kSendBuffer;
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size) != 0) {
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    {
        // Registered before the connect exchange, because transact finds the descriptor through
        // g_table.
        std::lock_guard<std::mutex> lock(g_table_mutex);
        g_table[fd] = std::make_shared<Descriptor>();
    }
    // The access mode is sent plus one: O_RDONLY, O_WRONLY and O_RDWR (0, 1, 2) become 1, 2, 3,
    // and the other flags pass unchanged, e.g. O_RDWR|O_APPEND becomes O_APPEND|3.
    _io_connect request{_IO_CONNECT, 0, (oflag & ~O_ACCMODE) | ((oflag & O_ACCMODE) + 1), 0, 0};
    Reply reply;
    if (transact(fd, &request, sizeof request, nullptr, 0, &reply) < 0) {
        // hu_close removes the table entry and closes the socket; the errno of the refused open is
        // kept across it.
        int saved = errno;
        hu_close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

// A socket at the resolved host path is a resource manager and is opened through the protocol;
// anything else is opened as an ordinary file with close-on-exec.
int hu_open(const char* target_path, int oflag) {
    std::string host = hu::resolve(target_path);
    if (host.empty()) return -1;
    struct stat st {};
    if (stat(host.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return openResourceManager(host, oflag);
    return open(host.c_str(), oflag | O_CLOEXEC, 0666);
}

// Erased first, so later calls with this fd take the plain-file path; a thread already inside
// transact keeps its Descriptor through its own shared_ptr.
int hu_close(int fd) {
    {
        std::lock_guard<std::mutex> lock(g_table_mutex);
        g_table.erase(fd);
    }
    return close(fd);
}

ssize_t hu_write(int fd, const void* buf, size_t nbytes) {
    if (!lookup(fd)) return write(fd, buf, nbytes);
    // The count must fit the header's 32-bit field as a positive int32; larger writes are refused
    // with EMSGSIZE rather than cut.
    if (nbytes > 0x7fffffff) {
        errno = EMSGSIZE;
        return -1;
    }
    _io_write header{_IO_WRITE, 0, static_cast<uint32_t>(nbytes), _IO_XTYPE_NONE, 0};
    Reply reply;
    // Returns the status of the server's reply, or -1, not a count taken on this side.
    return transact(fd, &header, sizeof header, buf, nbytes, &reply);
}

ssize_t hu_read(int fd, void* buf, size_t nbytes) {
    if (!lookup(fd)) return read(fd, buf, nbytes);
    // The request is clamped to the int32 range, and the reply buffer is sized to nbytes so no
    // more data arrives than buf holds.
    _io_read header{_IO_READ, 0, static_cast<int32_t>(std::min<size_t>(nbytes, 0x7fffffff)), _IO_XTYPE_NONE, 0};
    Reply reply(nbytes);
    long status = transact(fd, &header, sizeof header, nullptr, 0, &reply);
    if (status < 0) return -1;
    // Returns the data bytes actually received: a short reply gives a short read, an empty one 0.
    size_t n = std::min(nbytes, reply.data.size());
    memcpy(buf, reply.data.data(), n);
    return static_cast<ssize_t>(n);
}

// Unlike the other calls, devctl returns an errno value (EOK on success) instead of setting errno
// and returning -1.
int devctl(int fd, int dcmd, void* data, size_t nbytes, int* dev_info_ptr) {
    if (!lookup(fd)) return hu::flash::fileDevctl(fd, dcmd, data, nbytes);
    if (nbytes > 0x7fffffff || (nbytes > 0 && data == nullptr)) return EINVAL;
    // The command's direction decides what travels: DEVDIR_TO sends nbytes of data with the
    // request, and DEVDIR_FROM makes room in the reply for a _io_devctl_reply followed by nbytes
    // coming back.
    unsigned direction = get_device_direction(dcmd);
    _io_devctl header{_IO_DEVCTL, 0, dcmd, static_cast<int32_t>(nbytes), 0};
    Reply reply(sizeof(_io_devctl_reply) + ((direction & DEVDIR_FROM) ? nbytes : 0));
    if (transact(fd, &header, sizeof header, data, (direction & DEVDIR_TO) ? nbytes : 0, &reply) < 0) return errno;
    // A reply too short for the devctl reply header leaves data untouched and reports 0 as device
    // info.
    if (reply.data.size() >= sizeof(_io_devctl_reply)) {
        _io_devctl_reply out;
        memcpy(&out, reply.data.data(), sizeof out);
        if (dev_info_ptr != nullptr) *dev_info_ptr = out.ret_val;
        if (direction & DEVDIR_FROM) {
            // Example: nbytes 8 with only 4 bytes after the reply header copies 4.
            size_t n = std::min(nbytes, reply.data.size() - sizeof out);
            memcpy(data, reply.data.data() + sizeof out, n);
        }
    } else if (dev_info_ptr != nullptr) {
        *dev_info_ptr = 0;
    }
    return EOK;
}

// Only resource-manager descriptors support notification; returns the flags from the server's
// reply, or 0 when the reply is too short to hold them.
int ionotify(int fd, int action, int flags, const struct sigevent* /*event*/) {
    if (!lookup(fd)) {
        errno = ENOTSUP;
        return -1;
    }
    _io_notify header{_IO_NOTIFY, 0, action, flags, 0};
    Reply reply(sizeof(_io_notify_reply));
    if (transact(fd, &header, sizeof header, nullptr, 0, &reply) < 0) return -1;
    _io_notify_reply out{};
    if (reply.data.size() >= sizeof out) memcpy(&out, reply.data.data(), sizeof out);
    return static_cast<int>(out.flags);
}

// Returns the notification bits already collected, or else waits up to timeout_ms for the next
// message; 0 means nothing arrived in time.
int hu_notify_take(int fd, int timeout_ms) {
    std::shared_ptr<Descriptor> d = lookup(fd);
    if (!d) {
        errno = EBADF;
        return -1;
    }
    // Held while polling, so a transact on this fd cannot take the awaited message in between.
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->pending_notify == 0) {
        pollfd p{fd, POLLIN, 0};
        int ready;
        do {
            ready = poll(&p, 1, timeout_ms);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) return -1;
        if (ready == 0) return 0;
        Reply reply;
        // stop_at_notify makes receive return after the first Notify instead of waiting on for a
        // reply.
        if (!receive(fd, *d, &reply, true)) return -1;
    }
    // Taking the bits clears them, so each condition is reported to one caller once.
    int conditions = d->pending_notify;
    d->pending_notify = 0;
    return conditions;
}
