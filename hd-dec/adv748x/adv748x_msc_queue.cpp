// Request buffers: the free queue and the two send queues.

#include <cassert>
#include <initializer_list>

#include "adv748x_msc_internal.h"
#include "hddec_calls.h"
#include "hddec_log.h"

// Takes the head buffer off, or returns nullptr on an empty queue. When the last buffer leaves,
// tail is cleared too, so a later push_back sees an empty queue. The popped buffer's next is cut
// so it keeps no link into the queue.
MscBuffer* msc_queue_pop(MscQueue* q) {
    MscBuffer* buf = q->head;
    if (buf == nullptr) return nullptr;
    q->head = buf->next;
    if (q->head == nullptr) q->tail = nullptr;
    buf->next = nullptr;
    return buf;
}

// An empty queue (tail null) takes the buffer as its head as well as its tail.
void msc_queue_push_back(MscQueue* q, MscBuffer* buf) {
    buf->next = nullptr;
    if (q->tail != nullptr) {
        q->tail->next = buf;
    } else {
        q->head = buf;
    }
    q->tail = buf;
}

// Puts a buffer ahead of all others; resends use it so a refused request stays before later
// requests of its queue. Tail is set only when the queue was empty.
void msc_queue_push_front(MscQueue* q, MscBuffer* buf) {
    buf->next = q->head;
    q->head = buf;
    if (q->tail == nullptr) q->tail = buf;
}

namespace {

bool head_ready(const MscQueue* q, uint64_t now) { return q->head != nullptr && q->head->not_before <= now; }

}  // namespace

// Only each queue's head is looked at, so a head still in its resend pause holds back the buffers
// behind it. Meanwhile a ready high-priority head is taken before a ready regular one.
MscQueue* msc_ready_queue(MscContext* ctx) {
    uint64_t now = g_hddec_calls.now_ns();
    if (head_ready(&ctx->highprio_q, now)) return &ctx->highprio_q;
    if (head_ready(&ctx->regular_q, now)) return &ctx->regular_q;
    return nullptr;
}

// Gives 0 when a queue is ready now or both are empty; otherwise the smallest time left among the
// two heads. Example: heads due in 3 ms and 8 ms give 3000000 ns. A wait of 0 also marks "no head
// seen yet" in the loop.
uint64_t msc_resend_wait_ns(MscContext* ctx) {
    if (msc_ready_queue(ctx) != nullptr) return 0;
    uint64_t now = g_hddec_calls.now_ns();
    uint64_t wait = 0;
    for (const MscQueue* q : {&ctx->highprio_q, &ctx->regular_q}) {
        if (q->head == nullptr) continue;
        uint64_t left = q->head->not_before - now;
        if (wait == 0 || left < wait) wait = left;
    }
    return wait;
}

// Clears the counters so a reused buffer starts with no packets, no resends and no pause;
// msc_queue_packets asserts npackets is 0 on the buffer it takes.
void msc_free_buffer(MscContext* ctx, MscBuffer* buf) {
    buf->npackets = 0;
    buf->resends = 0;
    buf->not_before = 0;
    msc_queue_push_back(&ctx->free_q, buf);
}

// Copies at most MSC_BUF_PACKETS packets and drops the rest. Returns false, after a log line, when
// the free queue has no buffer.
bool msc_queue_packets(MscContext* ctx, const char* func, bool highprio, const MscPacket* packets, int n) {
    MscBuffer* buf = msc_queue_pop(&ctx->free_q);
    if (buf == nullptr) {
        hddec_log("%s: free queue is empty", func);
        return false;
    }
    assert(buf->npackets == 0);
    for (int i = 0; i < n && i < MSC_BUF_PACKETS; ++i) buf->packets[buf->npackets++] = packets[i];
    msc_queue_push_back(highprio ? &ctx->highprio_q : &ctx->regular_q, buf);
    if (ctx->verbosity & MSC_VERBOSE_QUEUE) {
        hddec_log(highprio ? "%s: new pkt (cmd %#x) into highprio q" : "%s: new pkt (cmd %#x) into regular q", func,
                  packets[0].value);
    }
    return true;
}

bool msc_queue_request(MscContext* ctx, const char* func, bool highprio, const uint8_t* values, int n) {
    MscPacket packets[MSC_BUF_PACKETS];
    // Only the first byte becomes a control packet (the command); the rest are data. Example:
    // {MSC_READ_DEVCAP, 3} gives {1, MSC_READ_DEVCAP}, {0, 3}.
    for (int i = 0; i < n && i < MSC_BUF_PACKETS; ++i) packets[i] = {i == 0 ? 1u : 0u, values[i]};
    return msc_queue_packets(ctx, func, highprio, packets, n);
}

// Frees the buffer in flight first, then empties both send queues back into the free queue.
void msc_flush_requests(MscContext* ctx) {
    if (ctx->req.tx_buf != nullptr) {
        msc_free_buffer(ctx, ctx->req.tx_buf);
        ctx->req.tx_buf = nullptr;
    }
    for (MscQueue* q : {&ctx->regular_q, &ctx->highprio_q}) {
        while (MscBuffer* buf = msc_queue_pop(q)) msc_free_buffer(ctx, buf);
    }
}
