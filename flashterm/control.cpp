/*
 * Serves the write and devctl messages of a QNX resource manager for the terminal's screen.
 * Written bytes become one text item. Each devctl command listed in term_msg.def is sent by
 * control_apply to a handler, which checks its payload before it changes g_state or the bar items.
 * payload_size bounds every payload, so no handler reads past what arrived, and a string field
 * counts only when its NUL lies inside that range. After text or a new bar is added,
 * discard_hidden_items is called with visible_rows().
 */
#include "control.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "flashterm/term_msg.h"
#include "screen_content.h"
#include "terminal_state.h"

namespace {

// Payload bytes of a devctl that really arrived: the size the client gave, never more than
// the receive buffer holds.
size_t payload_size(const resmgr_context_t* ctp, const io_devctl_t* msg) {
    // msglen counts the header too, so a message no longer than the header leaves no payload
    // rather than a negative size.
    size_t received = ctp->info.msglen > static_cast<int>(sizeof msg->i)
                          ? static_cast<size_t>(ctp->info.msglen) - sizeof msg->i
                          : 0;
    // A negative nbytes counts as 0, and a client that claims more than arrived is held to what
    // arrived: 10 bytes past the header with nbytes 64 gives 10.
    return std::min(static_cast<size_t>(std::max(msg->i.nbytes, 0)), received);
}

// The NUL-terminated string at offset inside bytes[0, size), or null when it does not end there.
const char* string_at(const char* bytes, size_t size, int32_t offset) {
    // offset == size is refused as well, since no byte would be left to hold the NUL.
    if (offset < 0 || static_cast<size_t>(offset) >= size) return nullptr;
    return memchr(bytes + offset, '\0', size - static_cast<size_t>(offset)) != nullptr ? bytes + offset : nullptr;
}

struct BarMessage {
    const char* ref;
    const char* name;  // null unless asked for
    int32_t progress;
};

// EOK, or EINVAL when the record or its strings do not end inside the payload.
int read_bar_message(const char* payload, size_t size, bool with_name, BarMessage* bar) {
    if (size < sizeof(term_bar_msg_t)) return EINVAL;
    term_bar_msg_t head;
    // The record is copied out because the payload need not be aligned for it.
    memcpy(&head, payload, sizeof head);
    // ref_offset and name_offset count from the first byte after the fixed record, not from the
    // start of the payload.
    const char* strings = payload + sizeof head;
    size_t strings_size = size - sizeof head;
    bar->ref = string_at(strings, strings_size, head.ref_offset);
    bar->name = with_name ? string_at(strings, strings_size, head.name_offset) : nullptr;
    bar->progress = head.progress;
    return bar->ref == nullptr || (with_name && bar->name == nullptr) ? EINVAL : EOK;
}

int set_status(const char* payload, size_t size) {
    // The whole payload must contain a NUL, and the status text is what comes before it.
    const char* text = string_at(payload, size, 0);
    if (text == nullptr) return EINVAL;
    g_state.status_text = text;
    return EOK;
}

int set_clock(const char* payload, size_t size) {
    int32_t running;
    if (size < sizeof running) return EINVAL;
    memcpy(&running, payload, sizeof running);
    g_state.clock_running = running;
    return EOK;
}

int add_bar(const char* payload, size_t size) {
    BarMessage bar;
    int status = read_bar_message(payload, size, true, &bar);
    if (status != EOK) return status;
    // A ref that is already shown is not added again, and the call still succeeds.
    if (find_bar(bar.ref) == nullptr) {
        append_bar(bar.ref, bar.name, bar.progress);
        discard_hidden_items(visible_rows());
    }
    return EOK;
}

int set_progress(const char* payload, size_t size) {
    BarMessage bar;
    int status = read_bar_message(payload, size, false, &bar);
    if (status != EOK) return status;
    // An unknown ref is ignored rather than reported as an error.
    if (ScreenItem* item = find_bar(bar.ref)) item->progress = bar.progress;
    return EOK;
}

}  // namespace

int control_apply(int dcmd, const char* payload, size_t size) {
    // Each TERM_CONTROL entry of term_msg.def becomes one case that passes the payload to its
    // handler; any other command gets ENOSYS.
    switch (dcmd) {
#define TERM_CONTROL(name, number, payload_type, handler) \
    case DCMD_TERM_##name: return handler(payload, size);
#include "flashterm/term_msg.def"
#undef TERM_CONTROL
        default: return ENOSYS;
    }
}

// text must hold received + 1 bytes, for the NUL written after them.
void add_written_text(char* text, size_t received) {
    text[received] = '\0';  // the text ends at its first NUL or after the bytes sent
    add_text(text);
    discard_hidden_items(visible_rows());
}

int io_write(resmgr_context_t* ctp, io_write_t* msg, RESMGR_OCB_T* ocb) {
    int status = iofunc_write_verify(ctp, msg, ocb, nullptr);
    if (status != EOK) return status;
    if ((msg->i.xtype & _IO_XTYPE_MASK) != _IO_XTYPE_NONE) return ENOSYS;
    size_t nbytes = msg->i.nbytes;
    // The client is told that every byte was taken, even when fewer are read below.
    _IO_SET_WRITE_NBYTES(ctp, nbytes);

    auto* text = static_cast<char*>(malloc(nbytes + 1));
    if (text == nullptr) return ENOMEM;
    // The data follows the write header in the client's message, so the read starts just after
    // that header.
    ssize_t got = resmgr_msgread(ctp, text, nbytes, sizeof msg->i);
    // A failed read (-1) adds an empty text.
    add_written_text(text, got > 0 ? static_cast<size_t>(got) : 0);
    free(text);
    if (nbytes > 0) ocb->attr->flags |= IOFUNC_ATTR_MTIME | IOFUNC_ATTR_CTIME;
    return EOK;
}

int io_devctl(resmgr_context_t* ctp, io_devctl_t* msg, RESMGR_OCB_T* ocb) {
    int status = iofunc_devctl_default(ctp, msg, ocb);
    // The generic handler answers the commands it knows; only _RESMGR_DEFAULT falls through to the
    // terminal's own commands.
    if (status != _RESMGR_DEFAULT) return status;
    status = control_apply(msg->i.dcmd, static_cast<const char*>(_DEVCTL_DATA(msg->i)), payload_size(ctp, msg));
    if (status != EOK) return status;
    // The reply carries only the zeroed output header, so the client gets nothing back beyond
    // success.
    memset(&msg->o, 0, sizeof msg->o);
    return _RESMGR_PTR(ctp, &msg->o, sizeof msg->o);
}
