// The system logger daemon: binds "/dev/slog" and writes every record it receives as one
// line to a log file (default "$HU_ROOT/var/log/slog") or to standard output ("-o -").
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hu/path.h"
#include "hu/secure_path.h"
#include "hu/slog_record.h"
#include "hu/unix_socket.h"

namespace {

// A longer record is written cut, with a mark saying so.
constexpr size_t kDatagramMax = 64 * 1024;

volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

int usage() {
    std::fprintf(stderr, "usage: slogger [-o <log file>|-]\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out_path = hu::resolveForCreate("/var/log/slog");
    int opt;
    while ((opt = getopt(argc, argv, "o:")) != -1) {
        if (opt != 'o') return usage();
        out_path = optarg;
    }

    FILE* out = stdout;
    if (out_path != "-") {
        // Written as root on the unit: never through a link someone left at its name.
        const int fd = hu::secure::openNoFollow(out_path, O_WRONLY | O_CREAT | O_APPEND, 0644);
        out = fd >= 0 ? fdopen(fd, "a") : nullptr;
    }
    if (out == nullptr) {
        std::fprintf(stderr, "slogger: cannot open %s: %s\n", hu::shown(out_path).c_str(), std::strerror(errno));
        return 1;
    }
    setvbuf(out, nullptr, _IOFBF, 64 * 1024);

    std::string device = hu::resolveForCreate("/dev/slog");
    int fd = device.empty() ? -1 : hu::unix_socket::bindAt(device, SOCK_DGRAM);
    if (fd < 0) {
        std::fprintf(stderr, "slogger: cannot bind %s: %s\n", hu::shown(device).c_str(), std::strerror(errno));
        return 1;
    }
    int size = 4 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    std::vector<char> datagram(kDatagramMax);
    // The records waiting are taken in one go and written out together when none is left, so
    // that a burst of records costs one write, not one each.
    bool unwritten = false;
    while (!g_stop) {
        ssize_t n = recv(fd, datagram.data(), datagram.size(), MSG_TRUNC | (unwritten ? MSG_DONTWAIT : 0));
        if (n < 0 && unwritten && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            std::fflush(out);
            unwritten = false;
            continue;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "slogger: receive failed: %s\n", std::strerror(errno));
            break;
        }
        size_t kept = std::min(static_cast<size_t>(n), datagram.size());
        auto record = hu::slog::decode(datagram.data(), kept);
        if (!record) continue;  // not a record: ignored, the logger keeps going
        if (kept < static_cast<size_t>(n)) {
            record->text += " [cut: " + std::to_string(n) + " bytes sent, " + std::to_string(kept) + " kept]";
        }
        std::fprintf(out, "%s\n", hu::slog::formatLine(*record).c_str());
        unwritten = true;
    }
    std::fflush(out);
    close(fd);
    unlink(device.c_str());
    return 0;
}
