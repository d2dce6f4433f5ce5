/*
 * Connects local proxies to remote services over one Unix stream socket per role, where a role is
 * the part of a service name before its first dot. attach() matches a proxy to a configured import
 * and registry entry. The receiver loop in serve() then connects each wanted role, sends one
 * Import frame per service, and turns ImportAnswer and Event frames into work posted to the
 * proxies. send() writes requests on the caller's thread. All shared state sits under mMutex, and
 * only the receiver thread closes role descriptors; stop() reaches it through the self-pipe.
 * configure() must run before serve(), and again after a stop before serving can resume.
 */
#include "piq/QFPIQ.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "hu/unix_socket.h"
#include "piq/CQFProxyBase.h"
#include "piq/QFPIQFrame.h"
#include "qf/CQFThread.h"
#include "qf/QFTrace.h"

namespace {

const CQFTraceScopeDef kScope("sys_kestrel_piq_QFPIQ");
using Clock = std::chrono::steady_clock;

// mAccepted becomes true only through an accepting ImportAnswer, and is cleared on every new
// Import and when the role closes. send() refuses requests while it is false.
struct Service {
    CQFString mName;    // "DorerSrv.DSYSOnOff"
    std::string mRole;  // "DorerSrv"
    QFPIQ::SImport mImport;
    uint64_t mProxyId = 0;
    bool mAccepted = false;
};

// A role's connection is closed when the last of its holders lets it go: the receiver ends
// it by letting go, and a sender that holds it meanwhile writes on without a duplicate.
struct Connection {
    // The descriptor closes when the last shared owner lets go: either the Role, or a send() that
    // is still writing.
    explicit Connection(int fd) : mFd(fd) {}
    ~Connection() { close(mFd); }
    const int mFd;
};

// mFd of -1 means not connected. The default mNextAttempt lies in the past, so the first
// connection is tried at once.
struct Role {
    int mFd = -1;
    std::shared_ptr<const Connection> mConnection;  // of mFd
    CQFPIQFrameReader mReader;
    Clock::time_point mNextAttempt{};
};

// With no dot, find() yields npos and the whole name is the role: "A.B" gives "A", and "A" gives
// "A".
CQFString roleOf(const CQFString& serviceName) {
    const std::string& s = serviceName.str();
    return CQFString(s.substr(0, s.find('.')));
}

class Engine {
public:
    Engine() {
        // If the pipe cannot be made, both ends are -1: wake() does nothing, and poll() ignores
        // the negative descriptor.
        if (pipe2(mWake, O_CLOEXEC | O_NONBLOCK) != 0) mWake[0] = mWake[1] = -1;
    }

    // Clears mStopping so serve() can run again after a stop. Attached services and roles are left
    // as they are.
    void configure(const std::vector<SQFPIQImportEntry>& imports, const std::vector<SQFServiceRegistryEntry>& registry) {
        std::lock_guard<std::mutex> lock(mMutex);
        mImports = imports;
        mRegistry = registry;
        mStopping = false;
    }

    bool findImport(const CQFString& serviceName, QFPIQ::SImport& import) {
        std::lock_guard<std::mutex> lock(mMutex);
        return findImportLocked(serviceName, import);
    }

    void attach(uint64_t proxyId, const CQFString& serviceName) {
        std::lock_guard<std::mutex> lock(mMutex);
        Service service;
        service.mName = serviceName;
        service.mRole = roleOf(serviceName).str();
        service.mProxyId = proxyId;
        // A name with no matching import is dropped without notice, and the proxy is never told of
        // a connection.
        if (!findImportLocked(serviceName, service.mImport)) return;
        mServices.push_back(service);
        // operator[] creates the role entry, which is what makes the receiver loop connect it.
        Role& r = mRoles[service.mRole];
        // A role that is already connected gets this service's Import now; an unconnected role
        // sends all of its Imports on connect.
        if (r.mFd >= 0) sendImport(r, mServices.back());
        // Wakes the receiver so it rebuilds its poll set and can connect the new role.
        wake();
    }

    // The role stays in mRoles and keeps an open connection even when no services are left;
    // connectDueRoles() just never reconnects it.
    void detach(uint64_t proxyId) {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mServices.begin(); it != mServices.end();) {
            it = it->mProxyId == proxyId ? mServices.erase(it) : it + 1;
        }
    }

    bool send(CQFServiceRequestEvent& event) {
        FQFRequestEventSerializer serializer = nullptr;
        std::shared_ptr<const Connection> connection;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            const Service* service = findService(event.getServiceAddress(), nullptr);
            // Fails when no service has this address, or its import has not yet been accepted.
            if (!service || !service->mAccepted) return false;
            auto role = mRoles.find(service->mRole);
            if (role == mRoles.end() || !role->second.mConnection) return false;
            serializer = service->mImport.mEntry->mRequestSerializer;
            // Written unlocked, holding the connection: the receiver may end it meanwhile, and
            // a blocked write must not stop it from reading.
            connection = role->second.mConnection;
        }
        // The descriptor stays open while the connection is held, even if closeRole() runs
        // meanwhile.
        const int fd = connection->mFd;
        CQFPIQOStream out;
        if (serializer) {
            serializer(out, event);
        } else {
            QFComponentEvents::serializeServiceRequestEventPIQ(out, event);
        }
        const bool sent = QFPIQFrame::write(fd, eQFPIQFrame_Event, out.getBytes());
        // A failed write shows as the connection's end in the receiver loop.
        if (!sent) shutdown(fd, SHUT_RDWR);
        return sent;
    }

    void serve() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // mServing tells stop() that this loop will close the roles itself.
            if (mStopping) return;
            mServing = true;
        }
        for (;;) {
            // Slot 0 is the wake pipe; slot i + 1 belongs to roles[i].
            std::vector<pollfd> fds = {{mWake[0], POLLIN, 0}};
            std::vector<std::string> roles;
            // -1 makes poll() wait with no limit unless a role's retry sets a timeout.
            int timeoutMs = -1;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                if (mStopping) {
                    endServing();
                    return;
                }
                connectDueRoles(timeoutMs);
                for (auto& entry : mRoles) {
                    if (entry.second.mFd < 0) continue;
                    fds.push_back({entry.second.mFd, POLLIN, 0});
                    roles.push_back(entry.first);
                }
            }
            // EINTR just goes round again. Any other poll() failure ends serving and closes every
            // role.
            if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) {
                std::lock_guard<std::mutex> lock(mMutex);
                endServing();
                return;
            }
            if (fds[0].revents) {
                char drain[64];
                // The pipe is non-blocking, so this drains it fully without blocking and the next
                // poll() does not return at once.
                while (read(mWake[0], drain, sizeof drain) > 0) {
                }
            }
            for (size_t i = 0; i < roles.size(); ++i) {
                // revents also reports POLLHUP and POLLERR; the read in receive() then returns 0
                // or -1 and the role closes.
                if (fds[i + 1].revents) receive(roles[i], fds[i + 1].fd);
            }
        }
    }

    // The receiver thread closes the roles itself when it sees the stop: it may be reading
    // one of their descriptors right now.
    void stop() {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        // With no loop running, nothing else would close the roles. Otherwise the wake makes the
        // loop see mStopping and close them.
        if (!mServing) closeAllRoles();
        wake();
    }

private:
    // Both lists must name the service, and the registry entry must have mImport set. mEntry
    // points into mImports, so it holds only until configure() replaces that vector.
    bool findImportLocked(const CQFString& serviceName, QFPIQ::SImport& import) const {
        for (const SQFPIQImportEntry& entry : mImports) {
            if (serviceName != entry.mServiceName) continue;
            for (const SQFServiceRegistryEntry& r : mRegistry) {
                if (serviceName == r.mServiceName && r.mImport) {
                    import.mEntry = &entry;
                    import.mAddress = r.mAddress;
                    return true;
                }
            }
        }
        return false;
    }

    Service* findService(const SQFServiceAddress& address, const std::string* role) {
        for (Service& s : mServices) {
            // A null role matches any role, and the first match wins.
            if (s.mImport.mAddress == address && (!role || s.mRole == *role)) return &s;
        }
        return nullptr;
    }

    void wake() {
        // If the pipe is full the byte is lost, but the bytes already pending still wake poll().
        if (mWake[1] >= 0) (void)!write(mWake[1], "w", 1);
    }

    // With mMutex held: connects each role that has services and no connection, when due.
    void connectDueRoles(int& timeoutMs) {
        const Clock::time_point now = Clock::now();
        for (auto& entry : mRoles) {
            Role& role = entry.second;
            bool wanted = false;
            // A role with no services left is never reconnected.
            for (const Service& s : mServices) wanted |= s.mRole == entry.first;
            if (!wanted || role.mFd >= 0) continue;
            if (now >= role.mNextAttempt) {
                role.mFd = connectTo(entry.first);
                // The next attempt is scheduled on success as well. After a failure, the code
                // falls through and sets the poll timeout to the retry time.
                role.mNextAttempt = now + std::chrono::milliseconds(QFPIQ::kRetryMs);
                if (role.mFd >= 0) {
                    role.mConnection = std::make_shared<const Connection>(role.mFd);
                    // Clears partial frame bytes left from the old connection so they cannot join
                    // the new stream.
                    role.mReader.clear();
                    for (Service& s : mServices) {
                        if (s.mRole == entry.first) sendImport(role, s);
                    }
                    continue;
                }
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(role.mNextAttempt - now).count();
            // duration_cast truncates, so one is added: 250.4 ms left gives 250, then 251. poll()
            // therefore does not wake just before the attempt is due. An overdue attempt gives 0.
            const int ms = wait < 0 ? 0 : static_cast<int>(wait) + 1;
            // Keeps the smallest wait over all roles still waiting.
            if (timeoutMs < 0 || ms < timeoutMs) timeoutMs = ms;
        }
    }

    static int connectTo(const std::string& role) {
        return hu::unix_socket::connectTo(QFPIQFrame::endpointPath(role), SOCK_STREAM);
    }

    // The Import frame holds the name, the client's major and minor version and the two address
    // parts. The service counts as not accepted until the answer comes back.
    void sendImport(Role& role, Service& service) {
        CQFPIQOStream out;
        out.write(service.mName);
        out.write(service.mImport.mEntry->mVersionMajor);
        out.write(service.mImport.mEntry->mVersionMinor);
        out.write(service.mImport.mAddress.mFirst);
        out.write(service.mImport.mAddress.mSecond);
        service.mAccepted = false;
        // A failed write shuts the socket so the receiver loop closes the role.
        if (!QFPIQFrame::write(role.mFd, eQFPIQFrame_Import, out.getBytes())) shutdown(role.mFd, SHUT_RDWR);
    }

    // With mMutex held.
    void closeAllRoles() {
        for (auto& entry : mRoles) closeRole(entry.first, entry.second);
    }
    void endServing() {
        closeAllRoles();
        mServing = false;
    }

    // With mMutex held: ends the connection and reports every accepted service as gone.
    void closeRole(const std::string& name, Role& role) {
        // A role that is already closed is left alone, so proxies are not told twice.
        if (role.mFd < 0) return;
        // This drops only the Role's share; a send() in progress keeps the descriptor open until
        // it finishes.
        role.mConnection.reset();
        role.mFd = -1;
        role.mReader.clear();
        for (Service& s : mServices) {
            if (s.mRole != name || !s.mAccepted) continue;
            s.mAccepted = false;
            postToProxy(s.mProxyId, [](CQFProxyBase& proxy) { proxy.onConnectionChanged(false); });
        }
    }

    // Only the receiver thread closes a role's descriptor, so fd stays valid here.
    // What it hands to the proxies' threads goes after mMutex is free: a proxy's thread woken
    // by it must not wait for the lock at once to send its next request.
    void receive(const std::string& name, int fd) {
        // A frame longer than one read is put together across reads by mReader.
        uint8_t bytes[65536];
        ssize_t n;
        do {
            n = read(fd, bytes, sizeof bytes);
        } while (n < 0 && errno == EINTR);
        std::vector<SDelivery> deliveries;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // While this is set, postToProxy() collects the work and does not post it under the
            // lock.
            mDeferred = &deliveries;
            receiveLocked(name, n, bytes);
            mDeferred = nullptr;
        }
        for (SDelivery& delivery : deliveries) CQFProxyBase::postToProxy(delivery.mProxyId, std::move(delivery.mWork));
    }

    struct SDelivery {
        uint64_t mProxyId;
        std::function<void(CQFProxyBase&)> mWork;
    };

    // With mMutex held: at once, or once receive() has let it go.
    void postToProxy(uint64_t proxyId, std::function<void(CQFProxyBase&)> work) {
        if (mDeferred) {
            mDeferred->push_back({proxyId, std::move(work)});
        } else {
            CQFProxyBase::postToProxy(proxyId, std::move(work));
        }
    }

    void receiveLocked(const std::string& name, ssize_t n, const uint8_t* bytes) {
        Role& role = mRoles[name];
        if (n <= 0) {
            closeRole(name, role);
            return;
        }
        role.mReader.append(bytes, static_cast<size_t>(n));
        // Handles every complete frame in this chunk. Frames of unknown kind are consumed and
        // ignored.
        for (;;) {
            uint32_t kind = 0;
            CQFBuffer body;
            const CQFPIQFrameReader::EResult result = role.mReader.next(kind, body);
            if (result == CQFPIQFrameReader::eNeedMore) return;
            // Once a length is refused, frame boundaries in the stream are lost, so the only way
            // on is to close.
            if (result == CQFPIQFrameReader::eBadFrame) {
                CQFTraceScope(kScope, "receive")
                    .sendFormattedError("QFPIQ::%s() : %s: frame length refused, connection closed", "receive",
                                        name.c_str());
                closeRole(name, role);
                return;
            }
            if (kind == eQFPIQFrame_ImportAnswer) {
                handleImportAnswer(name, body);
            } else if (kind == eQFPIQFrame_Event) {
                handleEvent(name, body);
            }
        }
    }

    // The body holds the address, the accepted flag and the server's major and minor version. A
    // truncated body, or an address not held by this role, is ignored.
    void handleImportAnswer(const std::string& role, const CQFBuffer& body) {
        CQFPIQIStream in(body);
        SQFServiceAddress address;
        bool accepted = false;
        uint16_t major = 0, minor = 0;
        in.read(address.mFirst);
        in.read(address.mSecond);
        in.read(accepted);
        in.read(major);
        in.read(minor);
        Service* service = findService(address, &role);
        if (!in.isGood() || !service) return;
        // A refusal is only logged; the service stays unaccepted and send() keeps refusing it.
        if (!accepted) {
            CQFTraceScope(kScope, "handleImportAnswer")
                .sendFormattedError("QFPIQ::%s() : import of %s %u.%u refused (server has %u.%u)", "handleImportAnswer",
                                    service->mName.getCString(), service->mImport.mEntry->mVersionMajor,
                                    service->mImport.mEntry->mVersionMinor, major, minor);
            return;
        }
        service->mAccepted = true;
        postToProxy(service->mProxyId, [](CQFProxyBase& proxy) { proxy.onConnectionChanged(true); });
    }

    // The header is read through its own stream so that the factory below reads the body from its
    // start.
    void handleEvent(const std::string& role, const CQFBuffer& body) {
        SQFServiceEventHeader header;
        {
            CQFPIQIStream peek(body);
            header.read(peek);
            if (!peek.isGood()) return;
        }
        Service* service = findService(header.mAddress, &role);
        // Events for services that are not accepted are dropped.
        if (!service || !service->mAccepted) return;
        CQFPIQIStream in(body);
        FQFResponseEventFactory factory = service->mImport.mEntry->mResponseFactory;
        CQFServiceResponseEvent* event =
            factory ? factory(in) : QFComponentEvents::createServiceResponseEventPIQ(in);
        // Events the factory rejects, or that leave the stream bad, are deleted here.
        if (!event || !in.isGood()) {
            CQFTraceScope(kScope, "handleEvent")
                .sendFormattedError("QFPIQ::%s() : malformed event of %s (update id 0x%x) dropped", "handleEvent",
                                    service->mName.getCString(), header.mId);
            delete event;
            return;
        }
        // The holder deletes the event when it is never delivered (the proxy went first).
        auto holder = std::make_shared<std::unique_ptr<CQFServiceResponseEvent>>(event);
        postToProxy(service->mProxyId,
                                  [holder](CQFProxyBase& proxy) { proxy.onResponseEvent(holder->release()); });
    }

    std::mutex mMutex;
    std::vector<SQFPIQImportEntry> mImports;
    std::vector<SQFServiceRegistryEntry> mRegistry;
    std::vector<Service> mServices;
    // A std::map, so Role references stay valid when operator[] inserts other roles.
    std::map<std::string, Role> mRoles;
    int mWake[2] = {-1, -1};
    bool mStopping = false;
    bool mServing = false;                    // a receiver thread is in serve()
    std::vector<SDelivery>* mDeferred = nullptr;  // while receive() holds mMutex
};

Engine& engine() {
    // Never deleted, so no destructor runs at exit while the receiver thread may still be using
    // it.
    static Engine* e = new Engine;
    return *e;
}

std::unique_ptr<CQFThread> gReceiverThread;

void configureMiddleware(const std::vector<SQFPIQImportEntry>& imports,
                         const std::vector<SQFServiceRegistryEntry>& registry) {
    QFPIQ::configure(imports, registry);
}

// The frame calls these entries to configure, run and stop the engine.
const SQFMiddleware kMiddleware = {&configureMiddleware, &QFPIQ::serveReceiver, &QFPIQ::stopReceiver};
// The frame finds the middleware when this library is linked (the proxies use it).
const bool kInstalled = (QFApplication::installMiddleware(&kMiddleware), true);

}  // namespace

namespace QFPIQ {

void configure(const std::vector<SQFPIQImportEntry>& imports, const std::vector<SQFServiceRegistryEntry>& registry) {
    (void)kInstalled;
    engine().configure(imports, registry);
}
void serveReceiver() { engine().serve(); }
void stopReceiver() { engine().stop(); }

void startReceiverThread() {
    // Only one receiver thread is started; later calls do nothing until stopReceiverThread().
    if (gReceiverThread) return;
    gReceiverThread.reset(new CQFThread("PIQReceive"));
    gReceiverThread->start([] { serveReceiver(); });
}

void stopReceiverThread() {
    // The stop has to come before the join, or serve() would never return. A restart needs
    // configure() first, because serve() returns at once while mStopping is set.
    stopReceiver();
    if (gReceiverThread) gReceiverThread->join();
    gReceiverThread.reset();
}

bool findImport(const CQFString& serviceName, SImport& import) { return engine().findImport(serviceName, import); }
void attach(uint64_t proxyId, const CQFString& serviceName) { engine().attach(proxyId, serviceName); }
void detach(uint64_t proxyId) { engine().detach(proxyId); }
bool send(CQFServiceRequestEvent& event) { return engine().send(event); }

}  // namespace QFPIQ
