/*
 * Provides the test harness for the service layer. ShellSide configures the PIQ with cfgshell's
 * imports and registry and starts a worker thread that acts as the shell component; it runs test
 * work there and waits for it. ScriptedServer plays the Dorer services, recording every request
 * and answering through a replaceable script. Assertions collects reported assertions while it
 * lives. The ShellSide destructor runs the registered cleanups on the worker thread before the
 * receiver thread stops.
 */
#include "service_test_support.h"

#include <future>

#include "DorerServiceImports.h"
#include "piq/QFPIQ.h"

namespace service_test {

ShellSide::ShellSide() {
    mComponent.registerComponentMapping("DorerService", "DorerSrv");
    // Configuration happens before the receiver thread starts. The worker thread then marks itself
    // as running for mComponent, so code posted to it runs as the shell component.
    QFPIQ::configure(dorerServiceImports(), cfgshellServiceRegistry());
    QFPIQ::startReceiverThread();
    const CQFComponentInfo* component = &mComponent;
    mThread.start([component] { CQFComponentInfo::setCurrent(component); });
}

ShellSide::~ShellSide() {
    // Cleanups run on the worker thread, newest first, and only then does the receiver thread go
    // down.
    mThread.stop([this] {
        for (auto it = mCleanups.rbegin(); it != mCleanups.rend(); ++it) (*it)();
    });
    QFPIQ::stopReceiverThread();
}

void ShellSide::run(const std::function<void()>& work) {
    std::promise<void> done;
    // Capturing by reference is sound because the caller blocks on the future until work has run.
    mThread.post([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

bool ShellSide::waitFor(const std::function<bool()>& ready) {
    // Each poll evaluates ready on the worker thread, so it reads shell state from the thread that
    // changes it.
    return hu::testing::waitUntil([&] {
        bool result = false;
        run([&] { result = ready(); });
        return result;
    });
}

ScriptedServer::ScriptedServer(const char* role, uint16_t onOffMajor) : mServer(role) {
    auto handler = [this](const SQFPIQRequest& request, IQFIStream& payload) { handle(request, payload); };
    // The DorerPageProxy role offers only DSYSDorerClientGet. Any other role offers the other
    // three interfaces, with OnOff's major version taken from the caller.
    if (CQFString(role) == "DorerPageProxy") {
        mServer.provide({DSYSDorerClientGet::kInterfaceName, 1, 0, {1, 0, 0}, handler});
        return;
    }
    mServer.provide({DSYSOnOff::kInterfaceName, onOffMajor, 1, {1, 2, 3}, handler});
    mServer.provide({DSYSDorerClientStore::kInterfaceName, 2, 0, {2, 0, 0}, handler});
    mServer.provide({DSYSDorerAdmin::kInterfaceName, 2, 0, {2, 0, 1}, handler});
}

void ScriptedServer::setScript(Script script) {
    std::lock_guard<std::mutex> lock(mMutex);
    mScript = std::move(script);
}

std::vector<ScriptedServer::Received> ScriptedServer::received() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mReceived;
}

bool ScriptedServer::waitForRequests(size_t count) const {
    return hu::testing::waitUntil([&] { return received().size() >= count; });
}

void ScriptedServer::handle(const SQFPIQRequest& request, IQFIStream& payload) {
    // The script is copied under the lock and run without it, so a script may call setScript or
    // received without deadlocking on the non-recursive mutex.
    Script script;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        script = mScript;
    }
    Received received{request.mInterfaceName, request.mRequestId, request.mSequenceNumber, CQFBuffer()};
    CQFBuffer bytes;
    uint8_t byte;
    // Reads the payload one byte at a time into a raw copy, which received() returns later.
    while (payload.getRemaining() > 0 && payload.isGood()) {
        payload.read(byte);
        bytes.copyTo(&byte, 1, bytes.getSize());
    }
    received.mPayload = bytes;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReceived.push_back(received);
    }
    Answer answer;
    // The script reads the payload again from its own copy, aligned as on the wire.
    CQFPIQOStream copy;
    SQFServiceEventHeader().write(copy);
    if (bytes.getSize()) copy.writeRaw(bytes.getData(), bytes.getSize());
    CQFPIQIStream in(copy.getBytes());
    SQFServiceEventHeader().read(in);
    // With no script, or a script that returns false, no response is sent; the request is recorded
    // either way.
    if (script && script(request, in, answer)) {
        mServer.respond(request, answer.mUpdateId, answer.mResultType, answer.mWriter);
    }
}

Assertions::Assertions() {
    // The observer captures this, so the destructor must clear it before the object goes away.
    QFAssert::setObserver([this](const SQFAssertion& a) {
        std::lock_guard<std::mutex> lock(mMutex);
        mSeen.push_back(a);
    });
}

Assertions::~Assertions() { QFAssert::setObserver({}); }

std::vector<SQFAssertion> Assertions::all() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSeen;
}

}  // namespace service_test
