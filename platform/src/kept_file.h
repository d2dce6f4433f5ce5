// A log file of the host root kept open between appends, so that a record costs a write and a
// look at the file, not a path resolved, directories made and the file opened and closed. It is
// opened again when HU_ROOT names another root or the file has lost its name (removed or
// replaced). The caller serialises the calls.
#pragma once

#include <string>

namespace hu {

class KeptFile {
public:
    explicit KeptFile(const char* target_path) : target_(target_path) {}
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    // The file open for appending, or -1 with errno set.
    int fd();
    // Appends the bytes in one write; false when they did not all go.
    bool append(const char* bytes, size_t size);

private:
    const char* target_;
    int fd_ = -1;
    bool root_set_ = false;
    std::string root_;  // HU_ROOT when fd_ was opened
};

}  // namespace hu
