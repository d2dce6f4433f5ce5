/*
 * Keeps a process-wide registry of live proxies by id and of the thread each consumer is notified
 * on, guarded by one mutex, and implements the proxy's request, subscription and response flow on
 * top of it. Requests and subscriptions go out through QFPIQ::send; incoming responses queue in
 * mBacklog and are processed one at a time. Each notification delivery counts in
 * mOutstandingDeliveries and holds a proxy reference until it finishes on the consumer's thread.
 * When the count reaches zero, a kept response is released and the next queued event runs. A lost
 * connection answers the requests still in flight with synthesized failed responses.
 */
#include "piq/CQFProxyBase.h"

#include <algorithm>
#include <mutex>

#include "piq/QFPIQ.h"
#include "qf/CQFComponentThread.h"
#include "qf/QFAssert.h"

namespace {

// Every live proxy, and the thread each consumer receives its notifications on.
struct Registry {
    std::mutex mutex;
    // Ids start at 1 and are never reused, so 0 (the default of mId) names no registered proxy.
    uint64_t nextId = 1;
    std::map<uint64_t, CQFProxyBase*> proxies;
    std::map<IQFEventConsumerBase*, CQFComponentThread*> consumers;
};
Registry& registry() {
    // The registry is allocated and never deleted, so proxies and threads that end late during
    // process exit still find it.
    static Registry* r = new Registry;
    return *r;
}

// Null when the consumer was never registered or has been removed by CQFProxyMux::removeConsumer;
// a delivery checks this again when it runs, to detect a forgotten consumer.
CQFComponentThread* consumerThread(IQFEventConsumerBase* consumer) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.consumers.find(consumer);
    return found == r.consumers.end() ? nullptr : found->second;
}

// Records the caller's component thread, or the proxy's thread when the caller has none; each call
// overwrites the entry, so the latest registration wins.
void noteConsumer(IQFEventConsumerBase* consumer, CQFComponentThread* fallback) {
    CQFComponentThread* thread = CQFComponentThread::current();
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.consumers[consumer] = thread ? thread : fallback;
}

// One notification delivery. finish() ends it on the consumer's thread after delivery; a
// delivery dropped undelivered (its thread stopped) only gives back what it holds, as its
// proxy can process nothing more then.
struct SDelivery {
    explicit SDelivery(CQFProxyNotificationEvent* event) : mEvent(event) {}
    SDelivery(const SDelivery&) = delete;
    SDelivery& operator=(const SDelivery&) = delete;

    CQFProxyNotificationEvent* mEvent;
    bool mFinished = false;

    // For the embedded event, the proxy first hears that the slot is free, because
    // decrementResponse may process the next event, which can reuse that slot. The reference is
    // given back last, since the release may destroy the proxy.
    void finish() {
        mFinished = true;
        if (!mEvent->mIsEmbedded) {
            delete mEvent;  // its destructor ends the delivery
            return;
        }
        CQFProxyBase* proxy = mEvent->mProxy;
        proxy->embeddedNotificationDone();
        proxy->decrementResponse();
        proxy->freeProxyInstance(nullptr);
    }
    // Runs only when the posted work was dropped without running. Clearing mProxy keeps the
    // event's destructor from calling decrementResponse, so the outstanding count stays up and
    // only the reference is returned.
    ~SDelivery() {
        if (mFinished) return;
        CQFProxyBase* proxy = mEvent->mProxy;
        if (!mEvent->mIsEmbedded) {
            mEvent->mProxy = nullptr;
            delete mEvent;
        }
        proxy->freeProxyInstance(nullptr);
    }
};

}  // namespace

CQFProxyNotificationEvent::~CQFProxyNotificationEvent() {
    // Embedded events belong to the proxy, and a null mProxy marks an event that was never filled
    // or whose delivery was dropped; neither ends a delivery here.
    if (mIsEmbedded || !mProxy) return;
    CQFProxyBase* proxy = mProxy;
    proxy->decrementResponse();
    proxy->freeProxyInstance(nullptr);
}

void CQFProxyNotificationEvent::fill(CQFProxyBase* proxy, uint32_t updateId, uint32_t resultType,
                                     uint32_t sequenceNumber, IQFEventConsumerBase* consumer) {
    mProxy = proxy;
    mUpdateId = updateId;
    mResultType = resultType;
    mSequenceNumber = sequenceNumber;
    mConsumer = consumer;
}

// mThread is the creating thread and may be null off a component thread; then postToProxy does
// nothing, and notifications for consumers without a recorded thread are finished without
// delivery.
CQFProxyBase::CQFProxyBase(const SQFProxyInfo& info, const SQFInterfaceDescription& description)
    : mInfo(info), mDescription(description), mThread(CQFComponentThread::current()) {}

// Runs after the last reference is released; leaving the registry stops postToProxy and pending
// posted work from reaching this proxy.
CQFProxyBase::~CQFProxyBase() {
    QFPIQ::detach(mId);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.proxies.erase(mId);
}

CQFProxyBase* CQFProxyBase::findOrCreateProxy(const char* interfaceName, const char* roleName,
                                              FQFProxyFactory factory, IQFProxyConnectListener* listener,
                                              bool connect, uint8_t /*flag*/) {
    const CQFComponentInfo* component = CQFComponentInfo::getCurrent();
    const CQFString role = component ? component->getMappedComponentName(roleName) : CQFString(roleName);
    CQFProxyBase* proxy = nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        // There is no break, so among several matches the one with the highest id wins, because
        // the map is ordered by id.
        for (auto& entry : r.proxies) {
            if (entry.second->mInfo.mInterfaceName == interfaceName && entry.second->mInfo.mRoleName == role) {
                proxy = entry.second;
            }
        }
    }
    if (!proxy) {
        // For example, role "DorerSrv" and interface "DSYSOnOff" give "DorerSrv.DSYSOnOff".
        const CQFString serviceName = CQFString(role).append('.').append(interfaceName);
        QFPIQ::SImport import;
        // A null factory or a service that is not imported returns null before any reference is
        // taken.
        if (!factory || !QFPIQ::findImport(serviceName, import)) return nullptr;
        proxy = factory(role, import.mAddress);
        if (!proxy) return nullptr;
        {
            Registry& r = registry();
            std::lock_guard<std::mutex> lock(r.mutex);
            proxy->mId = r.nextId++;
            r.proxies[proxy->mId] = proxy;
        }
        // With connect false the proxy is registered but not attached, so it stays disconnected
        // and sends nothing.
        if (connect) QFPIQ::attach(proxy->mId, serviceName);
    }
    // Every successful call adds one reference, even for a listener already present; each call
    // must be balanced by one freeProxyInstance.
    proxy->addRef();
    if (listener && std::find(proxy->mConnectListeners.begin(), proxy->mConnectListeners.end(), listener) ==
                        proxy->mConnectListeners.end()) {
        proxy->mConnectListeners.push_back(listener);
        if (proxy->mConnected) {
            // Posted rather than called, so the listener hears the report after this call returns.
            // The check is repeated when the work runs, because the listener may have been removed
            // or the connection lost in between.
            postToProxy(proxy->mId, [listener](CQFProxyBase& p) {
                const auto& ls = p.mConnectListeners;
                if (p.mConnected && std::find(ls.begin(), ls.end(), listener) != ls.end()) {
                    listener->componentConnected(&p);
                }
            });
        }
    }
    return proxy;
}

void CQFProxyBase::freeProxyInstance(IQFProxyConnectListener* listener) {
    // The listener is removed before release, because release may destroy the proxy.
    if (listener) clearConnect(listener);
    release();
}

void CQFProxyBase::clearConnect(IQFProxyConnectListener* listener) {
    mConnectListeners.erase(std::remove(mConnectListeners.begin(), mConnectListeners.end(), listener),
                            mConnectListeners.end());
}

void CQFProxyBase::postToProxy(uint64_t proxyId, std::function<void(CQFProxyBase&)> work) {
    // Posted under the registry's lock: a proxy leaves the registry before its thread ends, so
    // the thread of a proxy found here cannot be destroyed while the work is handed to it.
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.proxies.find(proxyId);
    if (found == r.proxies.end() || !found->second->mThread) return;
    // The work captures the id, not the pointer, and looks the proxy up again when it runs.
    found->second->mThread->post([proxyId, work] {
        CQFProxyBase* proxy = nullptr;
        {
            Registry& r = registry();
            std::lock_guard<std::mutex> lock(r.mutex);
            auto found = r.proxies.find(proxyId);
            if (found != r.proxies.end()) proxy = found->second;
        }
        // Proxies die on their own thread, so one found here lives through the work.
        if (proxy) work(*proxy);
    });
}

bool CQFProxyBase::isRequestPossible(uint32_t requestIndex, const char* interfaceName) const {
    // For example, with mRequestCount 3 only indexes 0 to 2 pass.
    return mConnected && mInfo.mInterfaceName == interfaceName && requestIndex < mDescription.mRequestCount;
}

void CQFProxyBase::addListener(uint32_t responseId, uint32_t sequenceNumber, IQFEventConsumerBase* consumer) {
    // Without a consumer nothing is recorded, so the response reaches only the update's
    // subscribers.
    if (!consumer) return;
    noteConsumer(consumer, mThread);
    mPendingResponses.push_back({responseId, sequenceNumber, consumer});
}

bool CQFProxyBase::sendRequestEvent(CQFServiceRequestEvent* event) {
    // Ownership is taken in every case: the event is deleted when this returns, whether or not it
    // was sent, and a null event yields false.
    std::unique_ptr<CQFServiceRequestEvent> owned(event);
    return owned && QFPIQ::send(*owned);
}

bool CQFProxyBase::sendGenericRequestEvent(uint32_t requestId) {
    CQFGenericRequestEvent* event = new CQFGenericRequestEvent(mInfo, static_cast<int32_t>(requestId));
    // Generic requests take their sequence numbers from the same counter as the derived proxy's
    // requests.
    event->setSequenceNumber(incrementRequestCounter());
    return sendRequestEvent(event);
}

void CQFProxyBase::sendSubscription(uint32_t updateId) {
    // While disconnected nothing is sent; onConnectionChanged asks again for every subscribed
    // attribute on connect.
    if (mConnected) sendGenericRequestEvent(updateId);
}

void CQFProxyBase::setNotification(uint32_t updateId, IQFEventConsumerBase* consumer) {
    if (!consumer) return;
    noteConsumer(consumer, mThread);
    std::vector<IQFEventConsumerBase*>& subscribers = mSubscriptions[updateId];
    // A duplicate subscription sends nothing again.
    if (std::find(subscribers.begin(), subscribers.end(), consumer) != subscribers.end()) return;
    subscribers.push_back(consumer);
    sendSubscription(updateId);
}

void CQFProxyBase::clearAllNotifications(IQFEventConsumerBase* consumer, bool sendClear) {
    bool changed = false;
    for (auto it = mSubscriptions.begin(); it != mSubscriptions.end();) {
        std::vector<IQFEventConsumerBase*>& subscribers = it->second;
        const size_t before = subscribers.size();
        subscribers.erase(std::remove(subscribers.begin(), subscribers.end(), consumer), subscribers.end());
        changed |= subscribers.size() != before;
        // Emptied entries are erased, so the keys of mSubscriptions are exactly the attributes
        // that still have subscribers.
        it = subscribers.empty() ? mSubscriptions.erase(it) : std::next(it);
    }
    if (!changed || !sendClear || !mConnected) return;
    // The service knows only "all off": the other consumers' attributes are asked for again.
    sendGenericRequestEvent(kQFRequestIdClearAllNotifications);
    for (const auto& entry : mSubscriptions) sendSubscription(entry.first);
}

void CQFProxyBase::stopAllServiceNotifications() {
    // The clear is sent only when subscriptions exist and the proxy is connected, but the local
    // list is emptied either way, so a reconnection asks for nothing.
    if (!mSubscriptions.empty() && mConnected) sendGenericRequestEvent(kQFRequestIdClearAllNotifications);
    mSubscriptions.clear();
}

void CQFProxyBase::clearConsumer(IQFEventConsumerBase* consumer) { forgetConsumer(consumer); }

void CQFProxyBase::forgetConsumer(IQFEventConsumerBase* consumer) {
    clearAllNotifications(consumer, true);
    mPendingResponses.erase(std::remove_if(mPendingResponses.begin(), mPendingResponses.end(),
                                           [consumer](const SPendingResponse& p) { return p.mConsumer == consumer; }),
                            mPendingResponses.end());
}

QFServices::DataStateType CQFProxyBase::getDataState(uint32_t updateId) const {
    auto found = mDataStates.find(updateId);
    return found == mDataStates.end() ? QFServices::eDataState_Invalid : found->second;
}

void CQFProxyBase::onConnectionChanged(bool connected) {
    TQFRef<CQFProxyBase> keep(this);  // a listener may give its instance back
    // Repeated reports of the same state are ignored, so listeners hear only changes.
    if (mConnected == connected) return;
    mConnected = connected;
    if (connected) {
        for (const auto& entry : mSubscriptions) sendSubscription(entry.first);
    } else {
        failPendingRequests();
    }
    // The list is copied because a listener may add or remove listeners during the loop; entries
    // removed meanwhile are skipped.
    const std::vector<IQFProxyConnectListener*> listeners = mConnectListeners;
    for (IQFProxyConnectListener* listener : listeners) {
        if (std::find(mConnectListeners.begin(), mConnectListeners.end(), listener) == mConnectListeners.end()) continue;
        if (connected) {
            listener->componentConnected(this);
        } else {
            listener->componentDisconnected(this);
        }
    }
}

// The answers of the requests in flight will never come: each is answered here as a failed
// request (516), through the import's factory, as if the service had sent it.
void CQFProxyBase::failPendingRequests() {
    // The list is copied because the synthesized responses erase entries from mPendingResponses
    // through notifyListeners.
    const std::vector<SPendingResponse> pending = mPendingResponses;
    QFPIQ::SImport import;
    const CQFString serviceName = CQFString(mInfo.mRoleName).append('.').append(mInfo.mInterfaceName);
    if (pending.empty() || !QFPIQ::findImport(serviceName, import)) return;
    for (const SPendingResponse& p : pending) {
        uint32_t requestIndex = 0;
        // This maps the response id back to its request index; if no entry matches, the index ends
        // at mRequestCount.
        while (requestIndex < mDescription.mRequestCount && mDescription.mResponseIds[requestIndex] != p.mResponseId) {
            ++requestIndex;
        }
        SQFServiceEventHeader header;
        header.mAddress = mInfo.mAddress;
        header.mId = requestIndex;
        header.mResultType = QFServices::eResultType_RequestFailed;
        header.mSequenceNumber = p.mSequenceNumber;
        CQFPIQOStream out;
        header.write(out);
        // Round-tripping through bytes lets the import's own factory build the event, exactly as
        // it does for events received from the service.
        CQFPIQIStream in(out.getBytes());
        FQFResponseEventFactory factory = import.mEntry->mResponseFactory;
        onResponseEvent(factory ? factory(in) : QFComponentEvents::createServiceResponseEventPIQ(in));
    }
}

void CQFProxyBase::onResponseEvent(CQFServiceResponseEvent* event) {
    if (!event) return;
    // The backlog owns the event from here; it waits while an earlier response is kept or
    // deliveries are outstanding.
    mBacklog.emplace_back(event);
    processNextEvent();
}

void CQFProxyBase::processNextEvent() {
    // This guard blocks reentrance from decrementResponse when a delivery finishes at once inside
    // processProxyEvent. The reference keeps the proxy alive if releaseCurrentResponse or a
    // delivery gives back the last one.
    if (mProcessing) return;
    TQFRef<CQFProxyBase> keep(this);
    mProcessing = true;
    while (!mResponseKept && mOutstandingDeliveries == 0 && !mBacklog.empty()) {
        std::unique_ptr<CQFServiceResponseEvent> event = std::move(mBacklog.front());
        mBacklog.pop_front();
        processProxyEvent(*event);
        // An event whose deletion was not skipped is deleted by the unique_ptr at the end of this
        // iteration.
        if (!event->isDeletionSkipped()) continue;
        // Ownership passes to the derived proxy, which deletes the event in
        // releaseCurrentResponse.
        event.release();  // the proxy's current response now
        if (mOutstandingDeliveries > 0) {
            mResponseKept = true;
        } else {
            releaseCurrentResponse();
        }
    }
    mProcessing = false;
}

// For example, with 2 outstanding deliveries and a kept response: the first call leaves 1 and
// returns; the second reaches 0, releases the response and processes the next event.
void CQFProxyBase::decrementResponse() {
    if (mOutstandingDeliveries > 0) --mOutstandingDeliveries;
    if (mOutstandingDeliveries > 0 || !mResponseKept) {
        // Without a kept response, reaching zero lets events that waited for deliveries continue.
        if (mOutstandingDeliveries == 0) processNextEvent();
        return;
    }
    mResponseKept = false;
    releaseCurrentResponse();
    processNextEvent();
}

bool CQFProxyBase::notifyListeners(uint32_t updateId, uint32_t /*receivedUpdateId*/, uint32_t resultType,
                                   uint32_t sequenceNumber, bool isResponse) {
    std::vector<IQFEventConsumerBase*> consumers;
    // A pending entry matches only on both response id and sequence number, and only a response
    // consumes it. Subscribers are merged without duplicates, so the requesting consumer is
    // notified once.
    auto pending = std::find_if(mPendingResponses.begin(), mPendingResponses.end(), [&](const SPendingResponse& p) {
        return p.mResponseId == updateId && p.mSequenceNumber == sequenceNumber;
    });
    if (isResponse && pending != mPendingResponses.end()) {
        consumers.push_back(pending->mConsumer);
        mPendingResponses.erase(pending);
    }
    auto subscribers = mSubscriptions.find(updateId);
    if (subscribers != mSubscriptions.end()) {
        for (IQFEventConsumerBase* c : subscribers->second) {
            if (std::find(consumers.begin(), consumers.end(), c) == consumers.end()) consumers.push_back(c);
        }
    }
    for (IQFEventConsumerBase* consumer : consumers) {
        createAndSendNotificationEvent(updateId, resultType, sequenceNumber, consumer);
    }
    // This counts only deliveries started here, because events are processed only while none are
    // outstanding.
    return mOutstandingDeliveries > 0;
}

void CQFProxyBase::sendNotificationEvent(CQFProxyNotificationEvent* event) {
    // The count and the reference are taken first, so a delivery that finishes at once balances
    // them.
    ++mOutstandingDeliveries;
    addRef();  // given back by freeProxyInstance when the delivery ends
    CQFComponentThread* thread = consumerThread(event->mConsumer);
    // A consumer without a recorded thread is delivered to on the proxy's thread.
    CQFComponentThread* target = thread ? thread : mThread;
    auto delivery = std::make_shared<SDelivery>(event);
    const bool posted = target && target->post([delivery] {
        CQFProxyNotificationEvent* e = delivery->mEvent;
        // A consumer forgotten since the event was sent receives nothing.
        if (consumerThread(e->mConsumer)) e->mConsumer->deliverEvent(*e);
        delivery->finish();
    });
    // With no thread, or if the post fails, the delivery finishes without reaching the consumer,
    // so the count still drops.
    if (!posted) delivery->finish();
}

void CQFProxyBase::processGenericResponseEvent(CQFServiceResponseEvent& event) {
    // Nothing of it is read through getters, so it is not kept as the current response.
    const uint32_t id = event.getUpdateId();
    // Ids 0x80000000 to 0xBFFFFFFF count as responses; for example, 0x80000002 consumes its
    // pending entry, while 0xC0000001 reaches only subscribers.
    notifyListeners(id, id, event.getResultType(), event.getSequenceNumber(),
                    id >= kQFFirstResponseId && id < kQFFirstAttributeId);
}

void CQFProxyBase::onInvalidParameterAccessed(const char* classText, const char* parameterName) const {
    doAssert(__LINE__, "CQFProxyBase", classText, parameterName);
}

namespace CQFProxyMux {

void removeConsumer(const CQFString& interfaceName, IQFEventConsumerBase* consumer) {
    std::vector<CQFProxyBase*> proxies;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        // The thread entry is erased first, so deliveries already posted to this consumer find no
        // thread and skip deliverEvent.
        r.consumers.erase(consumer);
        for (auto& entry : r.proxies) {
            if (entry.second->getProxyInfo().mInterfaceName == interfaceName) proxies.push_back(entry.second);
        }
    }
    // Each proxy forgets the consumer on the calling thread, outside the registry lock.
    for (CQFProxyBase* proxy : proxies) proxy->forgetConsumer(consumer);
}

}  // namespace CQFProxyMux
