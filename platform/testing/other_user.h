// Another user of the host, for tests of what the programs refuse to trust: the account nobody.
// Only root can act as it, so these tests skip when not run as root.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace hu::testing {

constexpr uid_t kNobody = 65534;

// Runs fn in a child process with nobody's user and group ids; fn's result, or -1 when the
// child could not become nobody or did not end normally.
int runAsNobody(const std::function<int()>& fn);

// Hands a file, directory or link (not what it points to) to nobody; false on failure.
bool handToNobody(const std::string& host_path);

}  // namespace hu::testing

#define HU_SKIP_UNLESS_ROOT()                                                                 \
    do {                                                                                        \
        if (geteuid() != 0) {                                                                   \
            GTEST_SKIP() << "acts as the user nobody (uid 65534): runs as root only";           \
        }                                                                                       \
    } while (0)
