// The descriptors a dispatch handle waits on, each under a tag of its owner's choosing.
// Ready descriptors are handed out one at a time from the batch the kernel reported, so each
// ready one is served once before any is served twice, and a wait costs the same whether a
// few or thousands of descriptors are idle.
#pragma once

#include <signal.h>
#include <sys/epoll.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hu::dispatch {

class WaitSet {
public:
    WaitSet();
    ~WaitSet();
    WaitSet(const WaitSet&) = delete;
    WaitSet& operator=(const WaitSet&) = delete;

    bool ok() const { return epoll_fd_ >= 0; }
    // false with errno.
    bool add(int fd, uint64_t tag);
    void remove(int fd);

    // The tag of the next ready descriptor (1), 0 when timeout_ms (-1: none) passed first,
    // -1 with errno (EINTR on a signal). mask, when given, is the signal mask while waiting.
    // A tag handed out may belong to a descriptor removed since: the owner checks.
    int next(uint64_t* tag, int timeout_ms, const sigset_t* mask);

private:
    int epoll_fd_;
    std::vector<epoll_event> batch_;
    size_t taken_ = 0;
    size_t count_ = 0;
};

}  // namespace hu::dispatch
