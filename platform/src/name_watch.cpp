/*
 * Watches one directory with inotify for names being made, removed or moved, and for the directory
 * itself being removed or moved. nameWatchOpen gives a non-blocking descriptor, nameWatchDrain
 * reads every queued event and says whether either of two names was touched, and nameWatchClose
 * releases the descriptor.
 */
#include "hu/name_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hu {

namespace {

constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

int nameWatchOpen(const char* directory) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) return -1;
    if (inotify_add_watch(watch, directory, kNameEvents | IN_ONLYDIR) < 0) {
        close(watch);
        return -1;
    }
    return watch;
}

int nameWatchDrain(int watch, const char* first, const char* second) {
    alignas(inotify_event) char events[4096];
    int changed = 0;
    for (;;) {
        const ssize_t n = read(watch, events, sizeof events);
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the non-blocking queue is now empty, so the result gathered so far is
        // final; any other error, or end of file, gives -1.
        if (n < 0) return errno == EAGAIN ? changed : -1;
        if (n == 0) return -1;
        for (ssize_t at = 0; at < n;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(events + at);
            // The directory is gone from under the watch (removed, or its file system unmounted).
            if (event->mask & IN_IGNORED) return -1;
            // An overflow means events were lost, so a change is assumed.
            if (event->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF)) changed = 1;
            if (event->len > 0 && (std::strcmp(event->name, first) == 0 || std::strcmp(event->name, second) == 0)) {
                changed = 1;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void nameWatchClose(int watch) {
    if (watch >= 0) close(watch);
}

}  // namespace hu
