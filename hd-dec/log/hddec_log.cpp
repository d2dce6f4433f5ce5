#include "hddec_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hu/slog.h"

namespace {
constexpr int kDriverOpcode = 8;
thread_local bool t_held = false;
}  // namespace

void hddec_log_hold(bool held) { t_held = held; }

void hddec_log(const char* fmt, ...) {
    if (t_held) return;
    // The line is formatted once: the record takes it whole, standard error with a newline.
    constexpr char kPrefix[] = "hd-dec:";
    constexpr size_t kPrefixLength = sizeof kPrefix - 1;
    char line[kPrefixLength + kSlogMaxText + 2];  // prefix, text, newline, NUL
    std::memcpy(line, kPrefix, kPrefixLength);
    char* text = line + kPrefixLength;
    va_list args;
    va_start(args, fmt);
    const int formatted = std::vsnprintf(text, kSlogMaxText + 1, fmt, args);
    va_end(args);
    // A message that brings its own line end gets no second one, nor one inside its record.
    size_t len = formatted < 0 ? 0 : std::strlen(text);
    if (len > 0 && text[len - 1] == '\n') --len;
    text[len] = '\0';
    slogf(kDriverOpcode, _SLOG_DEBUG1, "%s", line);
    text[len] = '\n';
    std::fwrite(line, 1, kPrefixLength + len + 1, stderr);
}
