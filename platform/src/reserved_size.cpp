/*
 * Resizes a file and reserves blocks for its whole size; posix_fallocate returns its error, so it
 * is moved into errno.
 */
#include "hu/reserved_size.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace hu {

int resizeReserved(int fd, off_t size) {
    if (ftruncate(fd, size) != 0) return -1;
    if (size == 0) return 0;
    const int error = posix_fallocate(fd, 0, size);
    if (error == 0) return 0;
    errno = error;
    return -1;
}

}  // namespace hu
