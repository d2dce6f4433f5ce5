/*
 * Gives a fuzz target a throwaway root directory under /tmp, exported as HU_ROOT and removed at
 * exit, switches standard streams that go to /dev/null to large full buffers, and reports a failed
 * invariant before aborting.
 */
#include "fuzz_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "hu/path.h"

namespace {

std::string g_root;

void removeRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
}

}  // namespace

namespace hu::fuzz {

void usePrivateRoot() {
    char pattern[] = "/tmp/hu-fuzz-XXXXXX";
    // mkdtemp fills in the six X's in place, so pattern then names the new directory.
    if (mkdtemp(pattern) == nullptr) hu_fuzz_fail(__FILE__, __LINE__, "mkdtemp");
    g_root = pattern;
    setenv("HU_ROOT", pattern, 1);
    std::string fallback = hu::resolveForCreate("/var/log/slog.fallback");
    // A directory at its name: the log lines of a run are dropped, not collected.
    if (mkdir(fallback.c_str(), 0755) != 0) hu_fuzz_fail(__FILE__, __LINE__, "mkdir slog.fallback");
    std::atexit(removeRoot);
}

void bufferDiscardedOutput() {
    static bool looked = false;
    if (looked) return;
    looked = true;
    struct stat null_device {};
    // Without /dev/null to compare against, both streams keep their buffering.
    if (stat("/dev/null", &null_device) != 0) return;
    static char buffers[2][1 << 16];
    FILE* streams[2] = {stdout, stderr};
    for (int i = 0; i < 2; ++i) {
        struct stat st {};
        // Only a character device with the same device number as /dev/null counts as discarded.
        if (fstat(fileno(streams[i]), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null_device.st_rdev) {
            // Pending output is flushed before its buffer is replaced.
            std::fflush(streams[i]);
            std::setvbuf(streams[i], buffers[i], _IOFBF, sizeof buffers[i]);
        }
    }
}

}  // namespace hu::fuzz

void hu_fuzz_fail(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, condition);
    std::abort();
}
