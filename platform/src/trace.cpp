/*
 * Appends "<code> <message>" lines to /var/log/trace through a KeptFile, one writer at a time
 * under a mutex. It returns the number of message characters written, or -1 when formatting or the
 * append fails.
 */
#include "hu/trace.h"

#include <cerrno>
#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "kept_file.h"

namespace {
std::mutex g_lock;
hu::KeptFile g_trace("/var/log/trace");
}  // namespace

int trace_logf(int code, const char* fmt, ...) {
    char text[512];
    int prefix = std::snprintf(text, sizeof text, "%d ", code);
    va_list args;
    va_start(args, fmt);
    // One byte less than the room left, so the newline always fits.
    int length = std::vsnprintf(text + prefix, sizeof text - prefix - 1, fmt, args);
    va_end(args);
    if (length < 0) return -1;
    // Truncated output clamps to 510 characters; the newline takes index 510.
    int total = std::min<int>(prefix + length, sizeof text - 2);
    text[total] = '\n';

    // On success the caller's errno comes back unchanged; on failure the append's errno stays.
    int saved = errno;
    bool written;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        written = g_trace.append(text, static_cast<size_t>(total) + 1);
    }
    if (!written) return -1;
    errno = saved;
    return total - prefix;
}
