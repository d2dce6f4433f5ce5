#include "kept_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "hu/path.h"
#include "hu/secure_path.h"

namespace hu {

int KeptFile::fd() {
    const char* root = std::getenv("HU_ROOT");
    const bool same_root = (root != nullptr) == root_set_ && (root == nullptr || root_ == root);
    if (fd_ >= 0) {
        struct stat st {};
        if (same_root && fstat(fd_, &st) == 0 && st.st_nlink > 0) return fd_;
        close(fd_);
        fd_ = -1;
    }
    root_set_ = root != nullptr;
    root_ = root != nullptr ? root : "";
    // The directories are made only when missing; a link planted at the name is never followed.
    fd_ = hu::secure::openNoFollow(hu::resolve(target_), flags_, 0644);
    if (fd_ < 0 && errno == ENOENT) fd_ = hu::secure::openNoFollow(hu::resolveForCreate(target_), flags_, 0644);
    return fd_;
}

bool KeptFile::append(const char* bytes, size_t size) {
    const int file = fd();
    if (file < 0) return false;
    ssize_t written;
    do {
        written = write(file, bytes, size);
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(size);
}

}  // namespace hu
