/*
 * Runs a function in a forked child that has switched to the nobody account, and hands paths to
 * that account. Exit status 255 marks a failed switch, so a result of 255 from fn also reads as
 * -1.
 */
#include "other_user.h"

#include <errno.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hu::testing {

int runAsNobody(const std::function<int()>& fn) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Supplementary groups are dropped first, and the group is set before the user, because
        // giving up root as user would remove the right to change groups.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(255);
        // Only the low 8 bits survive as exit status: a result of 256 arrives as 0.
        _exit(fn() & 0xFF);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

bool handToNobody(const std::string& host_path) { return lchown(host_path.c_str(), kNobody, kNobody) == 0; }

}  // namespace hu::testing
