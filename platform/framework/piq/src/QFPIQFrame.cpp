/*
 * Frames messages on a stream socket as a 4-byte length, a 4-byte kind and then the body, in host
 * byte order. The length counts the kind plus the body. write() sends one whole frame and resumes
 * after interruptions and short writes. CQFPIQFrameReader::next() takes complete frames off the
 * bytes gathered so far.
 */
#include "piq/QFPIQFrame.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cstring>

#include "hu/path.h"

namespace QFPIQFrame {

std::string endpointPath(const std::string& role) { return hu::resolveForCreate("/var/run/piq/" + role); }

bool write(int fd, uint32_t kind, const CQFBuffer& body) {
    // The limit applies to the length field: a 100-byte body gives a length of 104.
    if (body.getSize() + sizeof(uint32_t) > kQFPIQMaxFrame) return false;
    // Length and kind, then the body, in one send without copying the body.
    uint8_t head[8];
    const uint32_t length = static_cast<uint32_t>(body.getSize() + sizeof kind);
    std::memcpy(head, &length, 4);
    std::memcpy(head + 4, &kind, 4);
    iovec parts[2] = {{head, sizeof head}, {const_cast<uint8_t*>(body.getData()), body.getSize()}};
    msghdr message = {};
    message.msg_iov = parts;
    // An empty body has null data, so only the head is sent.
    message.msg_iovlen = body.getSize() ? 2 : 1;
    while (message.msg_iovlen > 0) {
        // With MSG_NOSIGNAL, a closed peer gives an error return rather than SIGPIPE.
        const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A return of zero is treated as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        // After a short write, go on from the first byte not sent.
        size_t done = static_cast<size_t>(n);
        while (message.msg_iovlen > 0 && done >= message.msg_iov->iov_len) {
            done -= message.msg_iov->iov_len;
            ++message.msg_iov;
            --message.msg_iovlen;
        }
        if (message.msg_iovlen > 0) {
            message.msg_iov->iov_base = static_cast<uint8_t*>(message.msg_iov->iov_base) + done;
            message.msg_iov->iov_len -= done;
        }
    }
    return true;
}

}  // namespace QFPIQFrame

CQFPIQFrameReader::EResult CQFPIQFrameReader::next(uint32_t& kind, CQFBuffer& body) {
    if (mBytes.size() < 4) return eNeedMore;
    uint32_t length = 0;
    std::memcpy(&length, mBytes.data(), 4);
    // A length below 4 cannot hold the kind. Oversized lengths are refused here, before any wait
    // for their bytes.
    if (length < 4 || length > kQFPIQMaxFrame) return eBadFrame;
    if (mBytes.size() < 4 + static_cast<size_t>(length)) return eNeedMore;
    std::memcpy(&kind, mBytes.data() + 4, 4);
    body = CQFBuffer(mBytes.data() + 8, length - 4);
    // Removes exactly one frame and keeps any bytes that follow for the next call.
    mBytes.erase(0, 4 + static_cast<size_t>(length));
    return eFrame;
}
