// What every fuzz target shares: a private HU_ROOT of its own, a reader of the input, and the
// invariant check that stops the run with a message libFuzzer keeps beside the crashing input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hu::fuzz {

// An input read front to back as little-endian values of one to four bytes; a value cut off
// by the input's end has its missing bytes 0.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t take(size_t bytes) {
        uint32_t value = 0;
        for (size_t i = 0; i < bytes && at < size; ++i) value |= static_cast<uint32_t>(data[at++]) << (8 * i);
        return value;
    }
    bool done() const { return at >= size; }
};

// Creates a fresh root directory, sets HU_ROOT to it and makes the system log drop its fallback
// lines, so millions of inputs leave nothing behind. The directory is removed at exit.
void usePrivateRoot();

// Call at the start of each input. What the code under test prints to a standard stream that
// goes nowhere (libFuzzer's -close_fd_mask points them at /dev/null) is then written in large
// blocks, not a write per line: every line is still formatted as the code does it. A stream
// that goes somewhere (a run by hand on a crashing input) keeps its buffering, so no line before
// a crash is lost.
void bufferDiscardedOutput();

}  // namespace hu::fuzz

// Aborts (a crash for libFuzzer) when the invariant does not hold.
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) hu_fuzz_fail(__FILE__, __LINE__, #condition);                          \
    } while (0)

[[noreturn]] void hu_fuzz_fail(const char* file, int line, const char* condition);
