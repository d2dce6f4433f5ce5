#include "kept_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "hu/path.h"
#include "hu/secure_path.h"
#include "monotonic_clock.h"

namespace hu {

namespace {

constexpr long kRetryPauseMs = 1000;

// Only the link count is asked for. Asking for the file's times as well (as fstat does) makes
// the next write stamp them at fine grain, and on filesystems that keep such stamps (ext4 since
// Linux 6.13) that is an inode update for every record: it doubled a record's cost.
bool stillLinked(int fd) {
    struct statx st {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_NLINK, &st) == 0 && (st.stx_mask & STATX_NLINK)) return st.stx_nlink > 0;
    struct stat fallback {};
    return fstat(fd, &fallback) == 0 && fallback.st_nlink > 0;
}

}  // namespace

int KeptFile::fd() {
    const bool same_root = !root_.moved();
    if (fd_ >= 0) {
        if (same_root && stillLinked(fd_)) return fd_;
        close(fd_);
        fd_ = -1;
    } else if (same_root && failure_ != 0 && monotonicMs() < retry_at_ms_) {
        errno = failure_;
        return -1;
    }
    // The directories are made only when missing; a link planted at the name is never followed.
    fd_ = hu::secure::openNoFollow(hu::resolve(target_), flags_, 0644);
    if (fd_ < 0 && errno == ENOENT) fd_ = hu::secure::openNoFollow(hu::resolveForCreate(target_), flags_, 0644);
    failure_ = fd_ < 0 ? errno : 0;
    if (fd_ < 0) retry_at_ms_ = monotonicMs() + kRetryPauseMs;  // errno stays as the open left it
    return fd_;
}

bool KeptFile::appendTo(int file, const char* bytes, size_t size) {
    if (file < 0) return false;
    ssize_t written;
    do {
        written = write(file, bytes, size);
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(size);
}

}  // namespace hu
