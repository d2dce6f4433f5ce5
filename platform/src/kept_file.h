// A file of the host root kept open between uses (a log appended to, an interrupt line's level),
// so that a record costs a write and a look at the file, not a path resolved, directories made
// and the file opened and closed. It is opened again when HU_ROOT names another root or the file
// has lost its name (removed or replaced). A file that cannot be opened is tried again after a
// pause, not for every record: a log that cannot be written must not slow its writers down.
// The caller serialises the calls.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <string>
#include <utility>

#include "root_follower.h"

namespace hu {

class KeptFile {
public:
    explicit KeptFile(std::string target_path, int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC)
        : target_(std::move(target_path)), flags_(flags) {}
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    // The file open with the flags given, or -1 with errno set.
    int fd();
    // Appends the bytes in one write; false when they did not all go.
    bool append(const char* bytes, size_t size) { return appendTo(fd(), bytes, size); }
    // The same on a descriptor fd() returned: a caller that looks first formats nothing for a
    // file that cannot be written.
    static bool appendTo(int fd, const char* bytes, size_t size);

private:
    const std::string target_;
    const int flags_;
    int fd_ = -1;
    int failure_ = 0;       // errno of the last failed open under this root, 0: none
    int64_t retry_at_ms_ = 0;  // monotonic time after which it is tried again
    RootFollower root_;  // the root fd_ was opened under
};

}  // namespace hu
