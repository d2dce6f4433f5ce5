/*
 * Judges directories, files and named semaphores by owner and mode: each must belong to root or
 * the effective user and be writable by its owner only, and a failure is worded as a one-line
 * refusal. refuse prints each distinct line once to standard error, then ends the process with the
 * status set by setRefusalStatus (1 by default) unless keepGoingAfterRefusals was called. The open
 * helpers retry on EINTR, open close-on-exec, check what they opened (no link at the last name, a
 * regular file, or a file of one's own) and return -1 with errno set.
 */
#include "hu/secure_path.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>

namespace hu::secure {

namespace {

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

bool trustedOwner(uid_t owner) { return owner == 0 || owner == geteuid(); }

std::string userName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    // The numeric id is always shown; when the account is found its name comes first, as in "name
    // (uid 1000)".
    std::string name = "uid " + std::to_string(uid);
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return std::string(found->pw_name) + " (" + name + ")";
    }
    return name;
}

std::string modeText(mode_t mode) {
    char text[8];
    // Only permission and special bits are kept, as four octal digits: a directory with mode
    // 040755 shows as 0755.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string refusal(const std::string& what, const struct stat& st) {
    const uid_t self = geteuid();
    const std::string allowed = self == 0 ? "root" : "root or " + userName(self);
    return "not using " + what + ": owner " + userName(st.st_uid) + ", mode " + modeText(st.st_mode) +
           " (it must be owned by " + allowed + " and writable by its owner only)";
}

}  // namespace

bool trusted(const struct stat& st) { return trustedOwner(st.st_uid) && (st.st_mode & kWritableByOthers) == 0; }

std::string directoryProblem(const std::string& dir, const std::string& shown) {
    struct stat st {};
    // A missing path gives no problem, and neither does a link whose target cannot be looked up.
    if (lstat(dir.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) {
        if (!trustedOwner(st.st_uid)) return refusal("the link " + shown, st);
        if (stat(dir.c_str(), &st) != 0) return {};
    }
    // What is not a directory fails its use on its own.
    return !S_ISDIR(st.st_mode) || trusted(st) ? std::string() : refusal("directory " + shown, st);
}

std::string objectProblem(const char* kind, const std::string& name, const struct stat& st) {
    return trusted(st) ? std::string() : refusal(std::string(kind) + " " + name, st);
}

namespace {

// The device and inode of the file this process has mapped at address; false when none is.
bool mappedFile(const void* address, dev_t& device, ino_t& inode) {
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return false;
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool found = false;
    char line[512];
    while (!found && std::fgets(line, sizeof line, maps)) {
        unsigned long long start = 0, end = 0, offset = 0, node = 0;
        unsigned major = 0, minor = 0;
        char permissions[8];
        if (std::sscanf(line, "%llx-%llx %7s %llx %x:%x %llu", &start, &end, permissions, &offset, &major, &minor,
                        &node) != 7) {
            continue;
        }
        if (at < start || at >= end) continue;
        device = makedev(major, minor);
        inode = static_cast<ino_t>(node);
        found = true;
    }
    std::fclose(maps);
    return found;
}

}  // namespace

std::string semaphoreProblem(const std::string& name, const void* opened) {
    // Linux keeps a named semaphore as a file of the shared-memory file system, mapped by
    // sem_open: the mapping tells which file was opened.
    const std::string file = "/dev/shm/sem." + (name.empty() || name[0] != '/' ? name : name.substr(1));
    struct stat st {};
    if (lstat(file.c_str(), &st) != 0) return "not using semaphore " + name + ": it vanished while it was opened";
    dev_t device = 0;
    ino_t inode = 0;
    // When no mapping is found at the address, the identity check is skipped and only owner and
    // mode are judged.
    if (mappedFile(opened, device, inode) && (st.st_dev != device || st.st_ino != inode)) {
        return "not using semaphore " + name + ": another one took its name while it was opened";
    }
    return objectProblem("semaphore", name, st);
}

void tellOnce(const std::string& line) {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> lock(mutex);
    if (!told.insert(line).second) return;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}

namespace {
std::atomic<int> g_refusal_status{1};
std::atomic<bool> g_keep_going{false};
}  // namespace

void refuse(const std::string& line) {
    tellOnce(line);
    if (g_keep_going.load()) return;
    std::fflush(stdout);
    // _exit runs no atexit handlers and flushes no stdio buffers, so stdout is flushed by hand
    // first.
    _exit(g_refusal_status.load());
}

void setRefusalStatus(int status) { g_refusal_status.store(status); }

void keepGoingAfterRefusals() { g_keep_going.store(true); }

int openNoFollow(const std::string& host_path, int flags, mode_t mode) {
    int fd;
    do {
        // O_NOFOLLOW makes open fail with ELOOP when the last component is a symbolic link; links
        // in earlier components are still followed.
        fd = open(host_path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int openRegular(const std::string& path, int flags, mode_t mode) {
    int fd;
    do {
        // O_NONBLOCK keeps open from blocking on a FIFO or device before its type is checked; it
        // is cleared again afterwards unless the caller asked for it.
        fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
        const int err = regular ? errno : EINVAL;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int openOwnFile(const std::string& path, int flags, mode_t mode) {
    // O_TRUNC is held back until ownership is checked, so a refused file is not emptied.
    const int fd = openNoFollow(path, flags & ~O_TRUNC, mode);
    if (fd < 0) return -1;
    struct stat st {};
    const uid_t self = geteuid();
    // A regular file must belong to the effective user and have a single link, meaning no other
    // name; a character device may also belong to root.
    const bool own = fstat(fd, &st) == 0 &&
                     ((S_ISREG(st.st_mode) && st.st_uid == self && st.st_nlink == 1) ||
                      (S_ISCHR(st.st_mode) && (st.st_uid == self || st.st_uid == 0)));
    if (!own || ((flags & O_TRUNC) && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)) {
        // A refused file is reported as EPERM, while a failed truncation keeps its own errno.
        const int err = own ? errno : EPERM;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int createTemporary(const std::string& host_path, mode_t mode) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL;
    int fd = openNoFollow(host_path, flags, mode);
    // unlink removes a link itself, never what it points to.
    if (fd < 0 && errno == EEXIST && unlink(host_path.c_str()) == 0) fd = openNoFollow(host_path, flags, mode);
    return fd;
}

}  // namespace hu::secure
