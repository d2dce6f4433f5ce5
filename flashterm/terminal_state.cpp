#include "terminal_state.h"

#include <algorithm>
#include <cstring>
#include <string_view>

TerminalState g_state;

namespace {

void append(ScreenItem* item) {
    if (g_state.last != nullptr) {
        g_state.last->next = item;
    } else {
        g_state.items = item;
    }
    g_state.last = item;
    ++g_state.item_count;
}

}  // namespace

void append_text_line(const std::string& text) {
    auto* item = new ScreenItem;
    item->text = text;
    append(item);
}

void append_bar(const std::string& ref, const std::string& name, int progress) {
    auto* item = new ScreenItem;
    item->ref = ref;
    item->text = name;
    item->progress = progress;
    append(item);
    g_state.bars[*item->ref] = item;  // the key's bytes live in the item, which does not move
}

ScreenItem* find_bar(const char* ref) {
    auto found = g_state.bars.find(ref);
    return found != g_state.bars.end() ? found->second : nullptr;
}

int count_items() { return g_state.item_count; }

void clear_items() {
    while (g_state.items != nullptr) {
        ScreenItem* next = g_state.items->next;
        delete g_state.items;
        g_state.items = next;
    }
    g_state.last = nullptr;
    g_state.item_count = 0;
    g_state.kept_hidden = 0;
    g_state.last_kept_hidden = nullptr;
    g_state.bars.clear();
}

void discard_hidden_items(int visible_rows) {
    const int hidden = g_state.item_count - std::max(visible_rows, 0);
    if (hidden < g_state.kept_hidden) {
        // More rows show than before: the newest kept bars are visible again.
        g_state.kept_hidden = std::max(hidden, 0);
        g_state.last_kept_hidden = nullptr;
        ScreenItem* item = g_state.items;
        for (int i = 0; i < g_state.kept_hidden; ++i, item = item->next) g_state.last_kept_hidden = item;
        return;
    }
    // What became hidden since the last discard follows the kept bars: its text lines go.
    ScreenItem* previous = g_state.last_kept_hidden;
    ScreenItem** link = previous != nullptr ? &previous->next : &g_state.items;
    for (int newly_hidden = hidden - g_state.kept_hidden; newly_hidden > 0 && *link != nullptr; --newly_hidden) {
        ScreenItem* item = *link;
        if (item->ref) {
            ++g_state.kept_hidden;
            previous = item;
            link = &item->next;
            continue;
        }
        *link = item->next;
        if (g_state.last == item) g_state.last = previous;
        --g_state.item_count;
        delete item;
    }
    g_state.last_kept_hidden = previous;
    // The oldest bars beyond the kept number go; the newest kept one and the last item stay.
    while (g_state.kept_hidden > kKeptHiddenBars) {
        ScreenItem* oldest = g_state.items;
        g_state.items = oldest->next;
        g_state.bars.erase(*oldest->ref);
        --g_state.kept_hidden;
        --g_state.item_count;
        delete oldest;
    }
}
