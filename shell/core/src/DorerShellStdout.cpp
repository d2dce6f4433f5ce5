#include "DorerShellStdout.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CDorerShellCommand.h"

namespace NDorerShellStdout {

bool flush() {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && !std::ferror(stdout)) return true;
    // Cleared, so that the next failure is recorded again (lastres empties the error list).
    std::clearerr(stdout);
    CDorerShellCommand::addError(ERRCLN_FAILED_OUT);
    static bool told = false;
    if (!told) {
        told = true;
        std::fprintf(stderr, "cfgshell: cannot write to standard output: %s\n",
                     error != 0 ? std::strerror(error) : "an earlier write failed");
    }
    return false;
}

}  // namespace NDorerShellStdout
