#include "wait_set.h"

#include <unistd.h>

namespace hu::dispatch {
namespace {
// Ready descriptors taken from the kernel per wait; the rest are reported at the next one.
constexpr size_t kBatch = 64;
}  // namespace

WaitSet::WaitSet() : epoll_fd_(epoll_create1(EPOLL_CLOEXEC)), batch_(kBatch) {}

WaitSet::~WaitSet() {
    if (epoll_fd_ >= 0) close(epoll_fd_);
}

bool WaitSet::add(int fd, uint64_t tag) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag;
    return epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) == 0;
}

void WaitSet::remove(int fd) { epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr); }

int WaitSet::next(uint64_t* tag, int timeout_ms, const sigset_t* mask) {
    if (taken_ == count_) {
        int ready = epoll_pwait(epoll_fd_, batch_.data(), static_cast<int>(batch_.size()), timeout_ms, mask);
        if (ready < 0) return -1;
        taken_ = 0;
        count_ = static_cast<size_t>(ready);
        if (ready == 0) return 0;
    }
    *tag = batch_[taken_++].data.u64;
    return 1;
}

}  // namespace hu::dispatch
