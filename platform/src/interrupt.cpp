// Interrupts by number. An attached interrupt is a datagram socket at "/dev/irq/<n>"; its
// line level lives in "/dev/irq/<n>.level" so a waiter that attaches or unmasks while the
// line is asserted is woken, as with level-triggered hardware.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hu/interrupt_line.h"
#include "hu/neutrino.h"
#include "hu/path.h"
#include "hu/unix_socket.h"
#include "kept_file.h"
#include "timeout.h"

namespace {

struct Attachment {
    int intr;
    int fd;
    unsigned flags;
    pthread_t owner;
    bool masked = false;
    bool pending = false;
};

std::mutex g_mutex;
std::map<int, Attachment> g_attachments;  // by attach id
int g_next_id = 1;

std::string targetPath(int intr) { return "/dev/irq/" + std::to_string(intr); }
std::string socketPath(int intr) { return hu::resolveForCreate(targetPath(intr)); }

// What this process keeps of a line it raises or looks at: its level file open, and the address
// of its socket under the root it was resolved for. An edge then costs a write and a datagram,
// not paths resolved, directories made and files opened and closed.
struct Line {
    explicit Line(int intr) : level(targetPath(intr) + ".level", O_RDWR | O_CREAT | O_CLOEXEC) {}
    hu::KeptFile level;
    bool edge_known = false;
    std::string edge_root;
    sockaddr_un edge_address{};
};

std::mutex g_lines_mutex;  // taken after g_mutex where both are held
std::map<int, Line> g_lines;
int g_edge_socket = -1;  // unbound: each edge is sent to its line's address

Line& lineOf(int intr) { return g_lines.try_emplace(intr, intr).first->second; }

void setLevel(int intr, char level) {
    std::lock_guard<std::mutex> lock(g_lines_mutex);
    int fd = lineOf(intr).level.fd();
    if (fd < 0) return;
    ssize_t written = pwrite(fd, &level, 1, 0);
    (void)written;
}

void sendEdge(int intr) {
    std::lock_guard<std::mutex> lock(g_lines_mutex);
    Line& line = lineOf(intr);
    const std::string root = hu::root();
    if (!line.edge_known || line.edge_root != root) {
        line.edge_root = root;
        const std::string path = hu::resolve(targetPath(intr));
        line.edge_known = !path.empty() && hu::unix_socket::address(path, &line.edge_address);
        if (!line.edge_known) return;
    }
    if (g_edge_socket < 0) g_edge_socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (g_edge_socket < 0) return;
    char edge = 1;
    // Nobody attached (or the queue is full of earlier edges): the level still tells.
    sendto(g_edge_socket, &edge, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&line.edge_address),
           sizeof line.edge_address);
}

void drain(int fd) {
    char buffer[64];
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

// The work under g_mutex (draining a line's socket, reading its level) holds off cancellation:
// a thread cancelled there would leave a line's edges half taken. The wait is cancelled in its
// poll only.
class CancellationHeldOff {
public:
    CancellationHeldOff() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &mBefore); }
    ~CancellationHeldOff() { pthread_setcancelstate(mBefore, nullptr); }
    CancellationHeldOff(const CancellationHeldOff&) = delete;
    CancellationHeldOff& operator=(const CancellationHeldOff&) = delete;

private:
    int mBefore = PTHREAD_CANCEL_ENABLE;
};

// The line wakes its thread: its edges so far are taken, and a line attached to stay masked
// until unmasked is masked now. Under g_mutex.
void wakeBy(Attachment& a) {
    if (a.flags & _NTO_INTR_FLAGS_TRK_MSK) a.masked = true;
    drain(a.fd);
}

}  // namespace

namespace hu::irq {

void assertLine(int intr) {
    setLevel(intr, 1);
    sendEdge(intr);
}

void deassertLine(int intr) { setLevel(intr, 0); }

bool isAsserted(int intr) {
    std::lock_guard<std::mutex> lock(g_lines_mutex);
    int fd = lineOf(intr).level.fd();
    char level = 0;
    return fd >= 0 && pread(fd, &level, 1, 0) == 1 && level != 0;
}

void pulse(int intr) { sendEdge(intr); }

}  // namespace hu::irq

int InterruptAttachEvent(int intr, const struct sigevent* event, unsigned flags) {
    if (event == nullptr || event->sigev_notify != SIGEV_INTR) {
        errno = EINVAL;
        return -1;
    }
    int fd = hu::unix_socket::bindAt(socketPath(intr), SOCK_DGRAM);
    if (fd < 0) return -1;
    std::lock_guard<std::mutex> lock(g_mutex);
    int id = g_next_id++;
    Attachment a{intr, fd, flags, pthread_self()};
    a.pending = hu::irq::isAsserted(intr);
    g_attachments[id] = a;
    return id;
}

int InterruptDetach(int id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_attachments.find(id);
    if (it == g_attachments.end()) {
        errno = EINVAL;
        return -1;
    }
    unlink(hu::resolve(targetPath(it->second.intr)).c_str());
    close(it->second.fd);
    g_attachments.erase(it);
    return 0;
}

int InterruptUnmask(int intr, int id) {
    const CancellationHeldOff held;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_attachments.find(id);
    if (it == g_attachments.end() || it->second.intr != intr) {
        errno = EINVAL;
        return -1;
    }
    it->second.masked = false;
    if (hu::irq::isAsserted(intr)) it->second.pending = true;
    return 0;
}

int InterruptWait(int /*flags*/, const uint64_t* /*timeout*/) {
    hu::timeout::Pending timeout = hu::timeout::take(_NTO_TIMEOUT_INTR);
    int timeout_ms = timeout.set ? static_cast<int>((timeout.nanoseconds + 999999) / 1000000) : -1;
    pthread_t self = pthread_self();
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<int> ids;
        {
            const CancellationHeldOff held;
            std::lock_guard<std::mutex> lock(g_mutex);
            for (auto& [id, a] : g_attachments) {
                if (!pthread_equal(a.owner, self) || a.masked) continue;
                if (a.pending) {
                    a.pending = false;
                    wakeBy(a);
                    return 0;
                }
                fds.push_back({a.fd, POLLIN, 0});
                ids.push_back(id);
            }
        }
        if (fds.empty() && timeout_ms < 0) {
            errno = EINVAL;  // nothing attached to this thread could ever wake it
            return -1;
        }
        // Not holding the lock here: the wait is a cancellation point.
        int ready = poll(fds.data(), fds.size(), timeout_ms);
        if (ready < 0) return -1;
        if (ready == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        // The first line that fired wakes the thread now; any other one at the next wait.
        const CancellationHeldOff held;
        std::lock_guard<std::mutex> lock(g_mutex);
        bool woken = false;
        for (size_t i = 0; i < fds.size(); ++i) {
            auto it = g_attachments.find(ids[i]);
            if (it == g_attachments.end() || !(fds[i].revents & POLLIN)) continue;
            Attachment& a = it->second;
            if (woken || a.masked) {
                drain(a.fd);
                a.pending = true;
                continue;
            }
            woken = true;
            wakeBy(a);
        }
        if (woken) return 0;
    }
}
