// Shared memory whose size is only promised (ftruncate alone) is taken at the first write into
// it: on a full /dev/shm that write ends the process with SIGBUS. Sizing through here reserves
// it, so that a shortage is an error of the call instead.
#pragma once

#include <sys/types.h>

namespace hu {

// Sets the size of the file or shared memory object fd and reserves its memory: 0, or -1 with
// errno set (ENOSPC when there is not enough).
int resizeReserved(int fd, off_t size);

}  // namespace hu
