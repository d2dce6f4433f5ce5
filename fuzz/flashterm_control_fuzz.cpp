// FlashTerm's write and control decoding over arbitrary messages. An input is a layout choice
// and a sequence of messages, each a kind (a write, one of the control commands, or any
// other command code) and a payload handed over in a buffer of exactly its size, so that a read
// outside the message is an ASan report. After every message the terminal state must stay
// consistent: the item list well linked and bounded (the rows plus the hidden bars kept), every
// text NUL-free and fitting its row, bar names unique, refused messages without effect.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control.h"
#include "flashterm/term_msg.h"
#include "fuzz_root.h"
#include "glyphs.h"
#include "render_context.h"
#include "screen_content.h"
#include "terminal_state.h"
#include "text_chars.h"

namespace {

constexpr int kMargin = 10;  // each side of a text line
constexpr int kWideGlyph = 1000;

struct Layout {
    unsigned width;
    unsigned height;
};
// A few rows (lines are discarded all the time), more rows than any input has bytes (nothing is
// ever discarded, so every line of a write can be counted), and no room at all.
constexpr Layout kLayouts[] = {{200, 120}, {200, 400000}, {8, 120}};
constexpr bool kKeepsEverything[] = {false, true, false};

const int kCommands[] = {
#define TERM_CONTROL(name, number, payload, handler) DCMD_TERM_##name,
#include "flashterm/term_msg.def"
#undef TERM_CONTROL
};
constexpr int kCommandCount = sizeof kCommands / sizeof kCommands[0];
// Kinds of message: a write, each command, any other code.
constexpr int kKinds = kCommandCount + 2;

// Narrow, zero-width and wider-than-any-line glyphs, so that every way of splitting a line is taken.
void setGlyphs() {
    g_glyphs = {};
    g_glyphs.line_height = 16;
    for (int c = 0; c < 256; ++c) g_glyphs.glyphs[c].advance = c >= 0xF0 ? kWideGlyph : (c % 7) * 3;
}

void clearState() {
    clear_items();
    g_state = TerminalState{};
}

// The checks read every kept text after every message. They read its bytes outside the
// sanitizers' string hooks and address checks: libFuzzer's memcmp hook is there to learn from
// the code under test, and checking the address of every byte of every text on every walk costs
// more than the checks themselves. The code under test keeps all of its instrumentation, and
// the walk still reaches each item and each string through the address checks. (A function
// without them cannot inline the string's members, so they take bare bytes.)
__attribute__((no_sanitize("address"), no_builtin("memchr"))) bool checkBytesLack(const char* bytes, size_t size,
                                                                                    char c) {
    for (const char* end = bytes + size; bytes != end; ++bytes) {
        if (*bytes == c) return false;
    }
    return true;
}

__attribute__((no_sanitize("address"), no_builtin("memcmp", "bcmp"))) bool checkSameBytes(const char* a, const char* b,
                                                                                       size_t size) {
    for (const char* end = a + size; a != end; ++a, ++b) {
        if (*a != *b) return false;
    }
    return true;
}

bool checkLacks(const std::string& text, char c) { return checkBytesLack(text.data(), text.size(), c); }
bool checkNoNul(const std::string& text) { return checkLacks(text, '\0'); }

bool checkSameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && checkSameBytes(a.data(), b.data(), a.size());
}

struct Census {
    int items = 0;
    int lines = 0;
    int bars = 0;
    int named = 0;  // bars with the reference asked about
    const ScreenItem* first_named = nullptr;
};

// Lines whose text passed the line checks, in list order, with their texts back to back: a
// line keeps its text, so it is measured once, not on every walk (a walk per message over every
// kept line would otherwise measure each line once per message after it). Lines are added at
// the end and leave anywhere, so the lines of a walk are found in the same order among those of
// the walk before; one that is not (new, or its text changed) is checked again. The checks
// depend on the text alone, so a freed item whose address a new one takes is still right when
// the texts are equal. Kept in blocks that grow and keep their room, not a map node and a copy
// per line: allocations under the sanitizer are dear (with the code's own, a fifth of the run).
struct CheckedLine {
    const ScreenItem* item;
    size_t at;
    size_t size;
};
struct CheckedLines {
    std::vector<CheckedLine> lines;
    std::string texts;
    void clear() {
        lines.clear();
        texts.clear();
    }
    void swap(CheckedLines& other) {
        lines.swap(other.lines);
        texts.swap(other.texts);
    }
};
CheckedLines g_checked;   // by the walk before
CheckedLines g_checking;  // by this walk
size_t g_next_checked;    // where this walk goes on looking in g_checked

bool checkAlreadyChecked(const ScreenItem* item) {
    for (size_t i = g_next_checked; i < g_checked.lines.size(); ++i) {
        const CheckedLine& line = g_checked.lines[i];
        if (line.item != item) continue;
        g_next_checked = i + 1;
        return line.size == item->text.size() &&
               checkSameBytes(g_checked.texts.data() + line.at, item->text.data(), line.size);
    }
    return false;
}

void checkLine(const ScreenItem* item, int usable) {
    if (!checkAlreadyChecked(item)) {
        FUZZ_CHECK(checkNoNul(item->text));
        FUZZ_CHECK(checkLacks(item->text, '\n'));
        bool one_character =
            item->text.empty() || static_cast<size_t>(next_char(item->text.c_str()).length) == item->text.size();
        FUZZ_CHECK(one_character || text_width(item->text.c_str()) < usable);
    }
    g_checking.lines.push_back({item, g_checking.texts.size(), item->text.size()});
    g_checking.texts += item->text;
}

// Walks the list at most limit steps: a cycle or a wrong last pointer is a failed check. Counts
// the bars whose reference is ref, when given.
Census checkList(int limit, int usable, std::optional<std::string_view> ref) {
    Census census;
    g_checking.clear();
    g_next_checked = 0;
    const ScreenItem* last = nullptr;
    for (const ScreenItem* item = g_state.items; item != nullptr; item = item->next) {
        FUZZ_CHECK(++census.items <= limit);
        if (item->ref) {
            ++census.bars;
            FUZZ_CHECK(checkNoNul(item->text));
            FUZZ_CHECK(checkNoNul(*item->ref));
            if (ref && checkSameText(*item->ref, *ref) && census.named++ == 0) census.first_named = item;
        } else {
            ++census.lines;
            checkLine(item, usable);
        }
        last = item;
    }
    FUZZ_CHECK(g_state.last == last);
    g_checked.swap(g_checking);
    // The count and the index of bars agree with the list.
    FUZZ_CHECK(g_state.item_count == census.items);
    FUZZ_CHECK(g_state.bars.size() == static_cast<size_t>(census.bars));
    if (g_state.status_text) FUZZ_CHECK(checkNoNul(*g_state.status_text));
    return census;
}

// What a message that was refused, or named no bar, must leave as it was. The status text goes
// into a buffer that keeps its room: a copy per message would be an allocation each time.
std::string g_status_before;

struct Snapshot {
    bool has_status;
    int clock_running;
    const ScreenItem* items;
    const ScreenItem* last;
    int count;
    std::optional<int> progress_of_last;

    static std::optional<int> progressOfLast() {
        return g_state.last != nullptr ? std::optional<int>(g_state.last->progress) : std::nullopt;
    }
    // count: the items of the walk over the state as it is now.
    static Snapshot take(int count) {
        if (g_state.status_text) g_status_before.assign(*g_state.status_text);
        return {g_state.status_text.has_value(), g_state.clock_running, g_state.items, g_state.last, count,
                progressOfLast()};
    }
    // count: as for take.
    bool checkUnchanged(int count) const {
        const bool same_status = g_state.status_text.has_value() == has_status &&
                                 (!has_status || checkSameText(*g_state.status_text, g_status_before));
        return same_status && g_state.clock_running == clock_running && g_state.items == items &&
               g_state.last == last && count == this->count && progressOfLast() == progress_of_last;
    }
};

// The bar record's reference name when it ends inside the payload.
std::optional<std::string_view> refOf(const char* payload, size_t size) {
    if (size < sizeof(term_bar_msg_t)) return std::nullopt;
    int32_t offset;
    memcpy(&offset, payload, sizeof offset);
    size_t strings = size - sizeof(term_bar_msg_t);
    if (offset < 0 || static_cast<size_t>(offset) >= strings) return std::nullopt;
    const char* ref = payload + sizeof(term_bar_msg_t) + offset;
    if (memchr(ref, '\0', strings - static_cast<size_t>(offset)) == nullptr) return std::nullopt;
    return std::string_view(ref);
}

// now: the walk after the message, with the bars named by the message's reference counted.
void checkControl(int dcmd, const char* payload, std::optional<std::string_view> ref, const Snapshot& before,
                  int status, const Census& now) {
    bool known = std::find(std::begin(kCommands), std::end(kCommands), dcmd) != std::end(kCommands);
    FUZZ_CHECK(known ? status == EOK || status == EINVAL : status == ENOSYS);
    if (status != EOK) {
        FUZZ_CHECK(before.checkUnchanged(now.items));
        return;
    }
    if (dcmd == DCMD_TERM_SET_CLOCK) {
        int32_t running;
        memcpy(&running, payload, sizeof running);
        FUZZ_CHECK(g_state.clock_running == running);
    } else if (dcmd == DCMD_TERM_SET_STATUS) {
        FUZZ_CHECK(g_state.status_text && *g_state.status_text == payload);
    } else {
        FUZZ_CHECK(ref.has_value());
        if (dcmd == DCMD_TERM_ADD_BAR) {
            FUZZ_CHECK(now.named == 1);
        } else if (now.first_named != nullptr) {
            int32_t progress;
            memcpy(&progress, payload + offsetof(term_bar_msg_t, progress), sizeof progress);
            FUZZ_CHECK(now.first_named->progress == progress);
        } else {
            FUZZ_CHECK(before.checkUnchanged(now.items));
        }
    }
}

// One of the commands, or for the last kind any code the payload starts with.
int commandOf(uint8_t kind, const char* payload, size_t length) {
    if (kind % kKinds != kKinds - 1) return kCommands[kind % kKinds - 1];
    uint32_t code = 0;
    memcpy(&code, payload, std::min(length, sizeof code));
    return static_cast<int>(code);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    setGlyphs();
    create_render_context(kLayouts[0].width, kLayouts[0].height);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t layout = data[0] % (sizeof kLayouts / sizeof kLayouts[0]);
    render_context()->width = kLayouts[layout].width;
    render_context()->height = kLayouts[layout].height;
    int usable = static_cast<int>(kLayouts[layout].width) - 2 * kMargin;
    int rows = std::max(visible_rows(), 0);

    // Each message: kind, 16-bit length, payload; the last one takes what is left.
    size_t at = 1;
    int messages = 0;
    Census before = checkList(0, usable, std::nullopt);
    while (at + 3 <= size) {
        uint8_t kind = data[at];
        size_t length = std::min<size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        at += 3;
        ++messages;
        const uint8_t* bytes = data + at;
        at += length;

        bool write = kind % kKinds == 0;
        // Exactly the message's bytes; a write's buffer has the one more byte its handler gets.
        std::unique_ptr<char[]> payload(new char[write ? length + 1 : length]);
        memcpy(payload.get(), bytes, length);
        Census now;
        if (write) {
            add_written_text(payload.get(), length);
            now = checkList(size + messages, usable, std::nullopt);
        } else {
            int dcmd = commandOf(kind, payload.get(), length);
            std::optional<std::string_view> ref = refOf(payload.get(), length);
            Snapshot snapshot = Snapshot::take(before.items);
            int status = control_apply(dcmd, payload.get(), length);
            now = checkList(size + messages, usable, ref);
            checkControl(dcmd, payload.get(), ref, snapshot, status, now);
        }
        FUZZ_CHECK(now.lines <= rows);
        FUZZ_CHECK(now.items <= rows + kKeptHiddenBars);
        // Every row of a split takes at least one byte of the text.
        if (write && kKeepsEverything[layout]) FUZZ_CHECK(now.lines - before.lines <= static_cast<int>(length) + 1);
        before = now;
    }
    // Nothing outlives the input, so libFuzzer sees no leak to look for.
    clearState();
    g_checked.clear();  // the blocks keep their room for the next input
    return 0;
}
