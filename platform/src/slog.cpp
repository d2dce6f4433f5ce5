#include "hu/slog.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "hu/path.h"
#include "hu/process_id.h"
#include "hu/slog_record.h"
#include "hu/unix_socket.h"
#include "kept_file.h"
#include "monotonic_clock.h"
#include "root_follower.h"

namespace {

// One lock for every sender in the process; re-initialised in a forked child, whose copy
// may have been held by a thread that does not exist there.
pthread_once_t g_once = PTHREAD_ONCE_INIT;
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

void reinitInChild() { pthread_mutex_init(&g_lock, nullptr); }
void initOnce() { pthread_atfork(nullptr, nullptr, reinitInChild); }

// A logger that is alive but does not read (stopped, overloaded) must not stop its senders:
// a sender waits this long for room in its queue, then writes to the fallback file, and does
// not wait again until the logger has taken a record.
constexpr int kLoggerWaitMs = 500;
bool g_logger_stalled = false;  // under g_lock

// The connection to the logger stays open between records (under g_lock), so a record costs
// one send. It belongs to the logger path of the HU_ROOT it was made for.
int g_logger = -1;
hu::RootFollower g_root;  // the root g_path was resolved under
std::string g_path;

// Without a logger its name is looked at again at most this often, not for every record: a
// process that logs much would spend its time on path lookups. A logger that starts takes the
// records from at most this long after on; the ones before are in the fallback file.
constexpr int64_t kLoggerLookMs = 20;
int64_t g_next_look_ms = 0;  // under g_lock; 0: at the next record

// Connected, so that poll() tells when the logger's queue has room. Without a logger the
// name is missing: one look instead of a socket made, refused and closed.
int connectToLogger(const std::string& path) {
    const int64_t now_ms = hu::monotonicMs();
    if (now_ms < g_next_look_ms) return -1;
    struct stat st {};
    const int fd = stat(path.c_str(), &st) == 0 ? hu::unix_socket::connectTo(path, SOCK_DGRAM) : -1;
    g_next_look_ms = fd < 0 ? now_ms + kLoggerLookMs : 0;
    return fd;
}

void closeLogger() {
    if (g_logger >= 0) close(g_logger);
    g_logger = -1;
}

// A new HU_ROOT means another logger.
void followRoot() {
    if (!g_root.moved() && !g_path.empty()) return;
    g_path = hu::resolve("/dev/slog");
    closeLogger();
    g_next_look_ms = 0;
}

ssize_t sendRecord(int fd, const char* datagram, size_t size) {
    for (;;) {
        ssize_t sent = send(fd, datagram, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) return sent;
        if (errno == EINTR) continue;
        if (errno != EAGAIN || g_logger_stalled) return -1;
        pollfd ready{fd, POLLOUT, 0};
        int n = poll(&ready, 1, kLoggerWaitMs);
        if (n == 0) g_logger_stalled = true;
        if (n == 0 || (n < 0 && errno != EINTR)) return -1;
    }
}

bool sendToLogger(const char* datagram, size_t size) {
    followRoot();
    // A logger that went away (or was replaced) refuses the kept connection: connect again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (g_logger < 0 && (g_logger = connectToLogger(g_path)) < 0) return false;
        ssize_t sent = sendRecord(g_logger, datagram, size);
        if (sent == static_cast<ssize_t>(size)) {
            g_logger_stalled = false;
            return true;
        }
        if (sent >= 0 || errno == EAGAIN) return false;
        closeLogger();
    }
    return false;
}

// A process without its logger logs every record here (under g_lock).
hu::KeptFile g_fallback("/var/log/slog.fallback");

bool appendToFallback(int64_t time_ns, int32_t pid, int opcode, int severity, const char* text, size_t length) {
    const int fd = g_fallback.fd();
    if (fd < 0) return false;  // nothing to format for
    std::string line = hu::slog::formatLine({time_ns, pid, opcode, severity, std::string(text, length)}) + "\n";
    return hu::KeptFile::appendTo(fd, line.data(), line.size());
}

// The record's text, cut to its room (kSlogMaxText + 1 with the NUL); the length it would have
// had, or -1. A caller that formatted its line already passes it as "%s": copied, not formatted
// a second time.
int formatText(char* text, const char* fmt, va_list args) {
    if (std::strcmp(fmt, "%s") != 0) return std::vsnprintf(text, kSlogMaxText + 1, fmt, args);
    va_list copy;
    va_copy(copy, args);
    const char* line = va_arg(copy, const char*);
    va_end(copy);
    if (line == nullptr) line = "(null)";  // as the C library prints it
    const size_t length = std::strlen(line);
    const size_t kept = length < static_cast<size_t>(kSlogMaxText) ? length : kSlogMaxText;
    std::memcpy(text, line, kept);
    text[kept] = '\0';
    return length > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(length);
}

}  // namespace

namespace hu::slog {
std::string fallbackPath() { return hu::resolve("/var/log/slog.fallback"); }
}  // namespace hu::slog

int vslogf(int opcode, int severity, const char* fmt, va_list args) {
    constexpr size_t kHeader = hu::slog::kWireHeaderSize;
    char datagram[kHeader + kSlogMaxText + 1];
    char* text = datagram + kHeader;
    int length = formatText(text, fmt, args);
    if (length < 0) return -1;
    if (length > kSlogMaxText) length = kSlogMaxText;

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t time_ns = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    pthread_once(&g_once, initOnce);
    const int32_t pid = hu::processId();
    hu::slog::encodeHeader(time_ns, pid, opcode, severity, datagram);
    const size_t size = kHeader + static_cast<size_t>(length) + 1;

    pthread_mutex_lock(&g_lock);
    bool delivered = sendToLogger(datagram, size) ||
                     appendToFallback(time_ns, pid, opcode, severity, text, static_cast<size_t>(length));
    int saved = errno;
    pthread_mutex_unlock(&g_lock);
    if (!delivered) {
        errno = saved;
        return -1;
    }
    return static_cast<int>(size);
}

int slogf(int opcode, int severity, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int saved_errno = errno;
    int result = vslogf(opcode, severity, fmt, args);
    if (result >= 0) errno = saved_errno;
    va_end(args);
    return result;
}
