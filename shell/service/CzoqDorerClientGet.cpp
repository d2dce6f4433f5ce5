/*
 * Turns the service's change-id notifications into onChangeId calls on registered listeners. The
 * constructor makes the proxy and the page accessor. componentConnected subscribes once per
 * connection, and componentDisconnected tells the accessor and unsubscribes. processEvent lets the
 * accessor attach first, then passes only valid change ids on. The listener list is guarded by
 * mMutex; removal leaves a null slot, and processEvent erases those slots after each dispatch.
 */
#include "CzoqDorerClientGet.h"

#include <algorithm>
#include <cstdlib>

#include "CDSYSDorerClientGetProxy.h"
#include "DorerClientLog.h"
#include "qf/QFAssert.h"
#include "sysetpagegetsh.h"

namespace {

const char* environmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

}  // namespace

CzoqDorerClientGet::CzoqDorerClientGet() {
    mGetProxy = CDSYSDorerClientGetProxy::createProxy("DorerPageProxy", &mConnectListener);
    if (!mGetProxy) {
        doAssert(58, "CzoqDorerClientGet",
                 "CzoqDorerClientGet::CzoqDorerClientGet( )                      get proxy is null", 0LL);
    }
    // DORER_PAGE and DORER_PAGELOCK override the default page and lock names.
    mAccessor = new CDorerClientDataAccessor(environmentOr("DORER_PAGE", kDorerDefaultPageName),
                                             environmentOr("DORER_PAGELOCK", kDorerDefaultPageLockName));
    if (mAccessor) mClientKey = mAccessor->createClientKey();
}

CzoqDorerClientGet::~CzoqDorerClientGet() {
    // The client key is given back before the accessor is released, and notifications are cleared
    // before the proxy instance is freed.
    if (mAccessor) mAccessor->removeClient(mClientKey);
    mAccessor.reset();
    if (mGetProxy) {
        mGetProxy->clearAllNotifications(&mGetConsumer, true);
        mGetProxy->freeProxyInstance(&mConnectListener);
    }
}

void CzoqDorerClientGet::addListener(IzoqDorerClientGetListener* listener) {
    if (!listener) return;
    CQFMutexLocker lock(mMutex);
    if (std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end()) mListeners.push_back(listener);
}

void CzoqDorerClientGet::removeListener(IzoqDorerClientGetListener* listener) {
    if (!listener) return;
    CQFMutexLocker lock(mMutex);
    // Nulling rather than erasing keeps the indices of a dispatch loop in processEvent valid; the
    // null slots are dropped when that dispatch ends.
    std::replace(mListeners.begin(), mListeners.end(), listener, static_cast<IzoqDorerClientGetListener*>(nullptr));
}

void CzoqDorerClientGet::componentConnected(CQFProxyBase* proxy) {
    // mSubscribed keeps a repeated connect from subscribing twice.
    if (proxy != mGetProxy || !mGetProxy->isConnected() || mSubscribed) return;
    mGetProxy->setNotification(DSYSDorerClientGet::UPD_ID_changeId, &mGetConsumer);
    mSubscribed = true;
}

void CzoqDorerClientGet::componentDisconnected(CQFProxyBase* proxy) {
    if (proxy != mGetProxy) return;
    // The accessor hears of the loss even when no subscription was made.
    if (mAccessor) mAccessor->serviceLost();
    if (!mSubscribed) return;
    mGetProxy->clearAllNotifications(&mGetConsumer, true);
    mSubscribed = false;
}

void CzoqDorerClientGet::processEvent(CDSYSDorerClientGetNotificationEvent& event) {
    if (!mAccessor || !mGetProxy || event.mUpdateId != DSYSDorerClientGet::UPD_ID_changeId) {
        return;
    }
    // Also attaches to a page that has appeared since; without a page, no change id is news.
    mAccessor->serviceAnnounced();
    if (!mAccessor->isAttached()) return;
    const int32_t changeId = mGetProxy->getChangeId();
    const QFServices::DataStateType state = mGetProxy->getChangeIdDataState();
    if (state != QFServices::eDataState_Valid) return;
    NDorerClientLog::debug("CzoqDorerClientGet::processEvent UPD_ID_changeId change id = %d", changeId);
    CQFMutexLocker lock(mMutex);
    // By index: a listener may add or remove listeners while it is called.
    for (size_t i = 0; i < mListeners.size(); ++i) {
        IzoqDorerClientGetListener* listener = mListeners[i];
        if (!listener) continue;
        // The mutex is released around each call so a listener can add or remove listeners. Size
        // is read again each round, so a listener added during the pass is called in the same
        // pass.
        mMutex.unlock();
        listener->onChangeId(changeId);
        mMutex.lock();
    }
    mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), nullptr), mListeners.end());
}
