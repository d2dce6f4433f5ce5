// A watch on the entries of one directory: it tells when an entry is made, removed or renamed,
// so that a reader looks names up only after a change instead of at every use. The target's
// file system offers such notification by its own means; here it is inotify. A watch belongs
// to its process: a forked child opens its own (reading the parent's would take its events).
#pragma once

namespace hu {

// Starts watching directory (made, removed, renamed in or out, and the directory itself going);
// the watch, or -1 when the directory cannot be watched (the caller then looks every time).
// Changes from here on are told; what changed before is not.
int nameWatchOpen(const char* directory);

// Reads every waiting event without blocking: 1 when one names first or second, when events
// were lost (the queue overflowed) or the directory itself was removed or moved; 0 when none
// did; -1 when the watch has ended or cannot be read (close it; the caller looks every time).
int nameWatchDrain(int watch, const char* first, const char* second);

void nameWatchClose(int watch);

}  // namespace hu
