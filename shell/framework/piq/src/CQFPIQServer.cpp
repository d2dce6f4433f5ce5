/*
 * Serves one role's interfaces over a Unix stream socket. start() binds the endpoint and hands the
 * work to one thread running serve(), which polls a wake pipe, the listening socket and every
 * client connection. Each connection's frame reader cuts the incoming bytes into frames. Import
 * frames register an SImport keyed by address; event frames either manage attribute subscriptions
 * or reach the interface's request handler. respond, publish and invalidate encode their payload
 * first and then take the recursive mutex, which also guards mConnections and mAttributes while
 * the serving thread handles a frame. Stored attribute values outlive connections and stop().
 */
#include "piq/CQFPIQServer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "hu/unix_socket.h"
#include "piq/QFPIQFrame.h"
#include "qf/QFTrace.h"

namespace {

const CQFTraceScopeDef kScope("sys_kestrel_piq_CQFPIQServer");

using AddressKey = std::pair<uint16_t, uint16_t>;
// The address's two halves form the import key, so one connection can hold several imports at
// distinct addresses. A repeated import at the same address reuses the same entry.
AddressKey keyOf(const SQFServiceAddress& a) { return {a.mFirst, a.mSecond}; }

// A payload encoded as it follows a header (the header's 16 bytes keep every alignment).
CQFBuffer encodePayload(const FQFPIQPayloadWriter& writer) {
    CQFPIQOStream out;
    // Zeroed header bytes go first so the writer sees the same stream offsets as after a real
    // header, and they are cut off again. Example: header 16 bytes, writer writes 4, stream 20,
    // returned buffer 4 bytes. An unset writer yields an empty buffer.
    const uint8_t placeholder[SQFServiceEventHeader::kSize] = {};
    out.writeRaw(placeholder, sizeof placeholder);
    if (writer) writer(out);
    const CQFBuffer& bytes = out.getBytes();
    return CQFBuffer(bytes.getData() + SQFServiceEventHeader::kSize, bytes.getSize() - SQFServiceEventHeader::kSize);
}

}  // namespace

// mInterface points into mInterfaces, which is why provide() belongs before start(): a push_back
// afterwards could move the elements it points at. mSubscriptions holds the attribute update ids
// this import asked for.
struct CQFPIQServer::SImport {
    const SQFPIQInterface* mInterface = nullptr;
    SQFServiceAddress mAddress;
    std::set<uint32_t> mSubscriptions;
};

// mReader keeps a partial frame between reads. mImports maps each imported address to its
// interface and subscriptions.
struct CQFPIQServer::SConnection {
    uint64_t mId = 0;
    int mFd = -1;
    CQFPIQFrameReader mReader;
    std::map<AddressKey, SImport> mImports;
};

CQFPIQServer::CQFPIQServer(const CQFString& roleName)
    : mRoleName(roleName), mPath(QFPIQFrame::endpointPath(roleName.str())) {}

CQFPIQServer::~CQFPIQServer() { stop(); }

void CQFPIQServer::provide(const SQFPIQInterface& interface) { mInterfaces.push_back(interface); }

bool CQFPIQServer::start() {
    // A running server (listening socket set) is not started twice.
    if (mListenFd >= 0) return false;
    const int fd = hu::unix_socket::bindAt(mPath, SOCK_STREAM, 16);
    if (fd < 0) return false;
    if (pipe2(mWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fd);
        return false;
    }
    mListenFd = fd;
    mStopping = false;
    // mListenFd is already set here, so stop() on a thread that fails to start does not return
    // early; it closes the socket and pipe and unlinks the endpoint.
    mThread.reset(new CQFThread("PIQServer"));
    if (!mThread->start([this] { serve(); })) {
        stop();
        return false;
    }
    return true;
}

void CQFPIQServer::stop() {
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        // On a server never started or already stopped this returns at once, so the destructor
        // after an explicit stop() does nothing.
        if (mListenFd < 0) return;
        mStopping = true;
    }
    // The wake byte makes serve()'s poll return so it sees mStopping. The lock is released first
    // because serve() takes it, and join would otherwise deadlock.
    wake();
    if (mThread && mThread->isStarted()) mThread->join();
    mThread.reset();
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // Client sockets are closed only after the thread has joined, so serve() never polls or reads
    // a closed descriptor.
    for (auto& entry : mConnections) close(entry.second->mFd);
    mConnections.clear();
    close(mListenFd);
    mListenFd = -1;
    unlink(mPath.c_str());
    for (int& fd : mWakePipe) {
        close(fd);
        fd = -1;
    }
}

void CQFPIQServer::wake() {
    // The pipe is non-blocking: if it is full the write fails, but the pipe is then already
    // readable and poll wakes anyway.
    if (mWakePipe[1] >= 0) (void)!write(mWakePipe[1], "w", 1);
}

void CQFPIQServer::serve() {
    for (;;) {
        // The poll set is rebuilt each round because connections come and go. Slot 0 is the wake
        // pipe, slot 1 the listener, and slot i+2 the connection ids[i].
        std::vector<pollfd> fds = {{mWakePipe[0], POLLIN, 0}, {mListenFd, POLLIN, 0}};
        std::vector<uint64_t> ids;
        {
            std::lock_guard<std::recursive_mutex> lock(mMutex);
            if (mStopping) return;
            for (auto& entry : mConnections) {
                fds.push_back({entry.second->mFd, POLLIN, 0});
                ids.push_back(entry.first);
            }
        }
        // There is no timeout, so only traffic or wake() ends the wait. EINTR is retried; any
        // other poll error ends the serving thread.
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) {
            // The pipe is drained completely; otherwise it stays readable and poll would return at
            // once every round.
            char drain[64];
            while (read(mWakePipe[0], drain, sizeof drain) > 0) {
            }
        }
        // A connection accepted here joins the poll set in the next round.
        if (fds[1].revents & POLLIN) accept();
        for (size_t i = 0; i < ids.size(); ++i) {
            // Hang-up and error also set revents; the read in receive() then returns 0 or fails,
            // and the connection is closed.
            if (!fds[i + 2].revents) continue;
            std::lock_guard<std::recursive_mutex> lock(mMutex);
            auto found = mConnections.find(ids[i]);
            if (found == mConnections.end()) continue;
            if (!receive(*found->second)) {
                close(found->second->mFd);
                mConnections.erase(found);
            }
        }
    }
}

void CQFPIQServer::accept() {
    // SOCK_CLOEXEC keeps client sockets out of processes started by exec.
    const int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    auto connection = std::make_unique<SConnection>();
    // Ids only increase and are never reused, so respond() for a client that has gone finds
    // nothing rather than reaching a newer client.
    connection->mId = mNextConnection++;
    connection->mFd = fd;
    mConnections[connection->mId] = std::move(connection);
}

// False when the connection is to be closed. Called with mMutex held; the request handler
// runs with it held too (recursive), so that respond() from inside is safe.
bool CQFPIQServer::receive(SConnection& connection) {
    // One read per poll wake-up. Bytes beyond 16 KiB stay in the socket and make it readable again
    // on the next poll.
    uint8_t bytes[16384];
    ssize_t n;
    do {
        n = read(connection.mFd, bytes, sizeof bytes);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    connection.mReader.append(bytes, static_cast<size_t>(n));
    // Every complete frame in the buffer is handled. eNeedMore keeps a partial frame in the reader
    // for the next read.
    for (;;) {
        uint32_t kind = 0;
        CQFBuffer body;
        const CQFPIQFrameReader::EResult result = connection.mReader.next(kind, body);
        if (result == CQFPIQFrameReader::eNeedMore) return true;
        // handleFrame returns false for an unknown kind, an unreadable import, or a failed write.
        if (result == CQFPIQFrameReader::eBadFrame || !handleFrame(connection, kind, body)) {
            CQFTraceScope(kScope, "receive")
                .sendFormattedError("CQFPIQServer::%s() : %s: malformed frame, client disconnected", "receive",
                                    mRoleName.getCString());
            return false;
        }
    }
}

bool CQFPIQServer::handleFrame(SConnection& connection, uint32_t kind, const CQFBuffer& body) {
    switch (kind) {
        case eQFPIQFrame_Import: return handleImport(connection, body);
        case eQFPIQFrame_Event: handleEvent(connection, body); return true;
        default: return false;
    }
}

bool CQFPIQServer::handleImport(SConnection& connection, const CQFBuffer& body) {
    CQFPIQIStream in(body);
    CQFString serviceName;
    uint16_t major = 0, minor = 0;
    SQFServiceAddress address;
    in.read(serviceName);
    in.read(major);
    in.read(minor);
    in.read(address.mFirst);
    in.read(address.mSecond);
    // A truncated import body counts as malformed and disconnects the client.
    if (!in.isGood()) return false;

    // Service names are "<role>.<interface>": for role "DorerSrv", "DorerSrv.DSYSOnOff" yields
    // "DSYSOnOff". Any other prefix leaves provided null.
    const CQFString prefix = CQFString(mRoleName).append('.');
    const SQFPIQInterface* provided = nullptr;
    if (serviceName.startsWith(prefix)) {
        const CQFString interfaceName = serviceName.getRight(prefix.getByteLength());
        for (const SQFPIQInterface& i : mInterfaces) {
            // When two provided interfaces share a name, the last one wins.
            if (i.mName == interfaceName) provided = &i;
        }
    }
    // Example: provided 1.1 accepts imports of 1.0 and 1.1, and refuses 1.2 and 2.0.
    const bool accepted = provided && provided->mVersionMajor == major && provided->mVersionMinor >= minor;
    CQFPIQOStream answer;
    answer.write(address.mFirst);
    answer.write(address.mSecond);
    answer.write(accepted);
    // The answer reports the provided version even on refusal, or 0.0 when the interface is
    // unknown.
    answer.write(static_cast<uint16_t>(provided ? provided->mVersionMajor : 0));
    answer.write(static_cast<uint16_t>(provided ? provided->mVersionMinor : 0));
    if (!QFPIQFrame::write(connection.mFd, eQFPIQFrame_ImportAnswer, answer.getBytes())) return false;
    if (!accepted) {
        CQFTraceScope(kScope, "handleImport")
            .sendFormattedError("CQFPIQServer::%s() : import of %s %u.%u refused", "handleImport",
                                serviceName.getCString(), major, minor);
        // A refused import keeps the connection open.
        return true;
    }
    // Importing again at the same address replaces the interface and drops earlier subscriptions.
    SImport& import = connection.mImports[keyOf(address)];
    import.mInterface = provided;
    import.mAddress = address;
    import.mSubscriptions.clear();

    CQFPIQOStream version;
    SQFServiceEventHeader header;
    header.mAddress = address;
    header.mId = kQFUpdateIdImplementationVersion;
    header.mResultType = QFServices::eResultType_Ok;
    // The header comes first, then the implementation version's three fields.
    header.write(version);
    version.write(provided->mImplementationVersion.mMajor);
    version.write(provided->mImplementationVersion.mMinor);
    version.write(provided->mImplementationVersion.mMicro);
    return QFPIQFrame::write(connection.mFd, eQFPIQFrame_Event, version.getBytes());
}

void CQFPIQServer::handleEvent(SConnection& connection, const CQFBuffer& body) {
    CQFPIQIStream in(body);
    SQFServiceEventHeader header;
    header.read(in);
    auto found = connection.mImports.find(keyOf(header.mAddress));
    // A bad header or an unknown address drops only this frame; the connection stays open.
    if (!in.isGood() || found == connection.mImports.end()) {
        CQFTraceScope(kScope, "handleEvent")
            .sendFormattedError("CQFPIQServer::%s() : request for a service not imported dropped", "handleEvent");
        return;
    }
    SImport& import = found->second;
    if (header.mId == kQFRequestIdClearAllNotifications) {
        import.mSubscriptions.clear();
        return;
    }
    if (isAttributeId(header.mId)) {
        import.mSubscriptions.insert(header.mId);
        sendAttribute(connection, import, header.mId, header.mSequenceNumber);
        return;
    }
    // All other ids go to the handler, with the stream positioned after the header. Without a
    // handler nothing is answered.
    SQFPIQRequest request;
    request.mConnection = connection.mId;
    request.mAddress = header.mAddress;
    request.mInterfaceName = import.mInterface->mName;
    request.mRequestId = header.mId;
    request.mSequenceNumber = header.mSequenceNumber;
    // The handler runs with mMutex held, so its own respond() locks again recursively. A handler
    // that blocks stalls all serving.
    if (import.mInterface->mOnRequest) import.mInterface->mOnRequest(request, in);
}

void CQFPIQServer::sendAttribute(SConnection& connection, const SImport& import, uint32_t updateId,
                                 uint32_t sequenceNumber) {
    SQFServiceEventHeader header;
    header.mAddress = import.mAddress;
    header.mId = updateId;
    header.mSequenceNumber = sequenceNumber;
    auto value = mAttributes.find({import.mInterface->mName.str(), updateId});
    // No stored value (never published, or invalidated) gives 515 with no payload; otherwise the
    // stored bytes follow a Valid header.
    if (value == mAttributes.end()) {
        header.mResultType = QFServices::eResultType_NotificationInvalid;
        sendEvent(connection, header, CQFBuffer());
    } else {
        header.mResultType = QFServices::eResultType_Valid;
        sendEvent(connection, header, value->second);
    }
}

void CQFPIQServer::sendEvent(SConnection& connection, const SQFServiceEventHeader& header, const CQFBuffer& payload) {
    CQFPIQOStream out;
    header.write(out);
    // An empty payload sends the header alone.
    if (payload.getSize()) out.writeRaw(payload.getData(), payload.getSize());
    // A failed write shows as the connection's end on the next poll.
    if (!QFPIQFrame::write(connection.mFd, eQFPIQFrame_Event, out.getBytes())) shutdown(connection.mFd, SHUT_RDWR);
}

void CQFPIQServer::respond(const SQFPIQRequest& request, uint32_t updateId, uint32_t resultType,
                           const FQFPIQPayloadWriter& writer) {
    // The writer runs before the lock is taken, so user code does not run under mMutex.
    const CQFBuffer payload = encodePayload(writer);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    auto found = mConnections.find(request.mConnection);
    // The client has disconnected: the response is dropped.
    if (found == mConnections.end()) return;
    SQFServiceEventHeader header;
    header.mAddress = request.mAddress;
    header.mId = updateId;
    header.mResultType = resultType;
    header.mSequenceNumber = request.mSequenceNumber;
    // Whether a payload goes out depends on the update id and result type, not on whether writer
    // was set.
    sendEvent(*found->second, header, QFServices::hasPayload(updateId, resultType) ? payload : CQFBuffer());
}

void CQFPIQServer::publish(const CQFString& interfaceName, uint32_t updateId, const FQFPIQPayloadWriter& writer) {
    const CQFBuffer payload = encodePayload(writer);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // The value is stored even with no subscribers, so a later subscription is answered with it.
    // Unsolicited notifications carry sequence number 0.
    mAttributes[{interfaceName.str(), updateId}] = payload;
    for (auto& entry : mConnections) {
        for (auto& imported : entry.second->mImports) {
            const SImport& import = imported.second;
            if (import.mInterface->mName == interfaceName && import.mSubscriptions.count(updateId)) {
                sendAttribute(*entry.second, import, updateId, 0);
            }
        }
    }
}

void CQFPIQServer::invalidate(const CQFString& interfaceName, uint32_t updateId) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // With the value erased, sendAttribute finds nothing and sends 515 to each subscriber.
    mAttributes.erase({interfaceName.str(), updateId});
    for (auto& entry : mConnections) {
        for (auto& imported : entry.second->mImports) {
            const SImport& import = imported.second;
            if (import.mInterface->mName == interfaceName && import.mSubscriptions.count(updateId)) {
                sendAttribute(*entry.second, import, updateId, 0);
            }
        }
    }
}
