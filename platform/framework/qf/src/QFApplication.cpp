/*
 * Runs a single-process application. execPIQSingleProcess drives a StartupSequence that sets up
 * signal handling and communication memory, then runs rounds until one ends without a restart.
 * Each round installs a thread configurator, and starts the watchdog and trace threads, the PIQ
 * threads and one component thread per service. It boots the root component on its thread, waits
 * for QFApplication::shutdown, stops the threads in reverse order, and restarts only on request
 * without an error. Each failed step is reported to trace and the system log; the first failure's
 * code becomes the result.
 */
#include "qf/QFApplication.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "qf/CQFComponentThread.h"
#include "qf/QFAssert.h"
#include "qf/QFOperatingSystem.h"
#include "qf/QFSyslog.h"
#include "qf/QFTrace.h"

namespace {

const CQFTraceScopeDef kScope("sys_kestrel_appbase_application_base_QFApplication");
const CQFTraceScope kTrace(kScope, "execPIQSingleProcess");
constexpr size_t kCommBlockSize = 1024;

void logInfo(const char* text) { QFSyslog::logMsg(0, 5, "%s", text); }
void trace(const char* text) { kTrace.sendFormattedMessage("%s", text); }

// The application controller: what the running application asks of the frame.
struct Controller {
    std::mutex mutex;
    std::condition_variable changed;
    // Reset at the start of each round. shutdownRequested wakes runApplication, which reads
    // restartRequested only then.
    bool shutdownRequested = false;
    bool restartRequested = false;
    int exitCode = 0;
};
Controller& controller() {
    // Never destroyed, so shutdown calls made during static destruction still find it.
    static Controller* c = new Controller;
    return *c;
}

struct SStartupStep {
    const char* message;
    bool osError;  // errno is appended
};
// Built from QFStartupSteps.def and indexed by step in stepError.
constexpr SStartupStep kStartupSteps[] = {
#define QF_STARTUP_STEP(id, message, osError) {message, osError},
#include "qf/QFStartupSteps.def"
#undef QF_STARTUP_STEP
};

// One service thread with the root-service stub its factory made.
struct ServiceThread {
    explicit ServiceThread(const SQFServiceThreadConfig& c) : config(c), thread(c.mThreadName) {}
    // The component dies on its own thread.
    ~ServiceThread() {
        // The callback runs on the service thread after its loop ends, so the stub is deleted on
        // the thread that made it, and no queued work runs after the deletion.
        thread.stop([this] {
            delete stub;
            stub = nullptr;
        });
    }
    SQFServiceThreadConfig config;
    CQFComponentThread thread;
    QFApplication::CQFRootServiceStub* stub = nullptr;  // touched on the service thread only
};

struct Frame {
    std::vector<std::unique_ptr<ServiceThread>> serviceThreads;
    std::vector<SQFServiceRegistryEntry> registry;  // the services the middleware resolves
    SQFComponentAddress rootAddress;
    ServiceThread* root = nullptr;
};
std::mutex gFrameMutex;
Frame* gFrame = nullptr;
const SQFMiddleware* gMiddleware = nullptr;  // set during static initialisation

// Starts thread while the component that registers its name is current, so that its
// parameter lookup resolves in that component.
bool startOwned(CQFThread& thread, std::function<void()> body) {
    // Only the calling thread's current component changes, and only while start runs, because
    // start is where the configurator looks up the thread's index; the previous component is
    // restored afterwards.
    const CQFComponentInfo* previous = CQFComponentInfo::getCurrent();
    if (const CQFComponentInfo* owner = QFComponentMap::findThreadOwner(thread.getName())) {
        CQFComponentInfo::setCurrent(owner);
    }
    const bool started = thread.start(std::move(body));
    CQFComponentInfo::setCurrent(previous);
    return started;
}

// The signals that ask the root component to terminate (its reason is the signal's number):
// the handler writes to a pipe that the watchdog thread serves, so that the process ends
// through its shutdown sequence and leaves the terminal as it found it.
const int kTerminationSignals[] = {SIGTERM, SIGINT, SIGQUIT, SIGHUP};
// Created in setUpProcess and closed in endProcess. The handler writes to it and the watchdog
// reads it.
int gSignalPipe[2] = {-1, -1};
void onTerminateSignal(int sig) {
    // The handler only writes one byte and then restores errno, which write may change under the
    // interrupted code.
    const int saved = errno;
    // The signal number is sent as one byte, and the watchdog passes it on as the termination
    // reason.
    const char byte = static_cast<char>(sig);
    (void)!write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

void requestRootTerminate(int reason) {
    std::lock_guard<std::mutex> lock(gFrameMutex);
    // With no published frame or no root, the request is dropped.
    if (!gFrame || !gFrame->root) return;
    ServiceThread* root = gFrame->root;
    // The request runs on the root's own thread, where its stub lives. Holding the frame lock
    // keeps stopThreads from destroying the root while posting.
    root->thread.post([root, reason] {
        if (root->stub) root->stub->requestTerminate(reason);
    });
}

// The "Watchdog" thread: serves termination signals until the stop pipe is written.
void watchdogLoop(int stopFd) {
    for (;;) {
        struct pollfd fds[2] = {{gSignalPipe[0], POLLIN, 0}, {stopFd, POLLIN, 0}};
        // Blocks until a signal byte or a stop byte arrives. EINTR restarts the wait; any other
        // error ends the thread.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // When a stop and a signal arrive in the same wake-up, the stop wins and the signal is not
        // served.
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            char reason = 0;
            if (read(gSignalPipe[0], &reason, 1) == 1) requestRootTerminate(reason);
        }
    }
}

// The middleware threads: they wait for start-up to finish and then for the shutdown.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool unlocked = false;
    bool stopping = false;
    void waitUnlocked() {
        std::unique_lock<std::mutex> lock(mutex);
        // stopping also releases threads still waiting to be unlocked, so the PIQ threads end even
        // when the boot failed.
        changed.wait(lock, [this] { return unlocked || stopping; });
    }
    void waitStopping() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return stopping; });
    }
    // Takes one of this gate's own flags; notify_all wakes every waiter, whichever flag it waits
    // for.
    void set(bool& flag) {
        std::lock_guard<std::mutex> lock(mutex);
        flag = true;
        changed.notify_all();
    }
};

struct Options {
    bool watchdog = false;
    bool kernelEvents = false;
    long appId = 0;
    long heartbeatMs = 0;
    std::vector<CQFString> bootParameters;
};

Options parseOptions() {
    Options options;
    // Index 0 is the program name. Options the frame knows are consumed, and every other argument
    // becomes a boot parameter, in order.
    for (size_t i = 1; i < QFCommandLineOptions::getCount(); ++i) {
        const CQFString arg = QFCommandLineOptions::getARG(i);
        if (arg == "-QFwatchdog") {
            options.watchdog = true;
        } else if (arg == "-QFkernelevents") {
            options.kernelEvents = true;
        } else if (arg.startsWith("-QFappid=")) {
            // Base 0 accepts decimal, 0x hex and leading-0 octal; 9 is the length of "-QFappid=".
            options.appId = std::strtol(arg.getCString() + 9, nullptr, 0);
        } else if (arg.startsWith("-QFheartbeat=")) {
            // 13 is the length of "-QFheartbeat=".
            options.heartbeatMs = std::strtol(arg.getCString() + 13, nullptr, 0);
        } else {
            options.bootParameters.push_back(arg);
        }
    }
    return options;
}

bool stackHolds(size_t bytes) {
    struct rlimit limit;
    // The requested bytes must fit in half the current soft stack limit, so with 8 MiB the limit
    // is 4 MiB. A failed query or an unlimited stack always passes.
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    return bytes <= limit.rlim_cur / 2;
}

}  // namespace

namespace QFCommandLineOptions {
namespace {
std::vector<CQFString>& args() {
    static std::vector<CQFString> a;
    return a;
}
}  // namespace
void set(int argc, const char* const* argv) {
    args().clear();
    // Each argument is copied into a CQFString, so argv need not outlive the call.
    for (int i = 0; i < argc; ++i) args().emplace_back(argv[i]);
}
size_t getCount() { return args().size(); }
// An index out of range gives empty text.
CQFString getARG(size_t index) { return index < args().size() ? args()[index] : CQFString(); }
}  // namespace QFCommandLineOptions

// One slot per configured thread name; each slot stays empty until a name with that index is first
// looked up.
CQFSystemConfigThreadConfigurator::CQFSystemConfigThreadConfigurator(FQFGetThreadParam getThreadParam, size_t slotCount)
    : mGetThreadParam(getThreadParam), mSlots(slotCount), mFilled(slotCount, false) {}

uint16_t CQFSystemConfigThreadConfigurator::getThreadIndex(const CQFString& threadName) {
    const CQFThreadParam* param = mGetThreadParam ? mGetThreadParam(threadName.getCString()) : nullptr;
    // A name the system configuration does not know gets no index, and nothing is reported.
    if (!param) return kQFNoThreadIndex;
    std::lock_guard<std::mutex> lock(mMutex);
    // An index beyond the slots is reported and treated as no index.
    if (param->mIndex >= mSlots.size()) {
        doAssert(85, "CQFSystemConfigThreadConfigurator", "thread index out of range", param->mIndex);
        return kQFNoThreadIndex;
    }
    // The first parameters stored for an index stay. mSlots never resizes, so pointers returned by
    // getThreadParams remain valid.
    if (!mFilled[param->mIndex]) {
        mSlots[param->mIndex] = *param;
        mFilled[param->mIndex] = true;
    }
    return param->mIndex;
}

const CQFThreadParam* CQFSystemConfigThreadConfigurator::getThreadParams(uint16_t index) {
    if (index == kQFNoThreadIndex) return nullptr;
    std::lock_guard<std::mutex> lock(mMutex);
    if (index >= mSlots.size() || !mFilled[index]) {
        doAssert(118, "CQFSystemConfigThreadConfigurator", "thread parameters not configured", index);
        return nullptr;
    }
    return &mSlots[index];
}

CQFString CQFSystemConfigThreadConfigurator::getWorkerThreadName(const CQFString& workerName) {
    const CQFComponentInfo* current = CQFComponentInfo::getCurrent();
    // Names are mapped through the calling thread's current component, which the frame sets around
    // each thread start.
    return current ? current->getMappedWorkerThreadName(workerName) : workerName;
}

namespace QFApplication {

int startup(const SQFComponentAddress& rootAddress, int /*restartCount*/, const CQFBootParameter& commandLine,
            int /*bootMode*/, bool rootInRegistry) {
    std::lock_guard<std::mutex> lock(gFrameMutex);
    // Only the configured root, listed in the registry and running as a service thread, can be
    // booted. A result of 0 means the boot request was queued on the root's thread, not that the
    // boot succeeded.
    if (!gFrame || !rootInRegistry || !gFrame->root || !(gFrame->rootAddress == rootAddress)) return -1;
    ServiceThread* root = gFrame->root;
    const bool posted = root->thread.post([root, commandLine] {
        if (root->stub) root->stub->requestBoot(commandLine);
    });
    return posted ? 0 : -1;
}

void shutdown() { shutdown(0); }

void shutdown(int exitCode) {
    Controller& c = controller();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.shutdownRequested) return;  // the first request decides the exit code
    c.shutdownRequested = true;
    c.exitCode = exitCode;
    c.changed.notify_all();
}

void requestRestart() {
    Controller& c = controller();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Does not wake the sequence; the flag is read only once shutdown is called.
    c.restartRequested = true;
}

int startupError(const char* message, int errorSoFar) {
    kTrace.sendFormattedError("%s", message);
    QFSyslog::logMsg(0, 1, "%s", message);
    // An earlier error code is kept. Otherwise -2 marks a framework error, and startupOSError uses
    // -3 for an OS error.
    return errorSoFar != 0 ? errorSoFar : -2;
}

int startupOSError(const char* message, int errorSoFar) {
    // errno is captured before the trace call, which may change it.
    const int error = errno;
    kTrace.sendFormattedError("%s: %s", message, std::strerror(error));
    QFSyslog::logMsg(0, 1, "%s: %s", message, std::strerror(error));
    return errorSoFar != 0 ? errorSoFar : -3;
}

void installMiddleware(const SQFMiddleware* middleware) { gMiddleware = middleware; }

int32_t getAPSPartitionId(const char* /*partitionName*/) { return 0; }

SQFStartupFaults& startupFaults() {
    static SQFStartupFaults* faults = new SQFStartupFaults{};
    return *faults;
}

void resetStartupFaults() {
    for (std::atomic<bool>& fail : startupFaults().mFail) fail = false;
}

}  // namespace QFApplication

namespace {

// The threads of one round of the sequence, torn down in the reverse order of their start.
struct RoundThreads {
    // Members are destroyed in reverse order. The sender is joined before the gates it waits on
    // are gone, then the frame, then the watchdog.
    RoundThreads(const SQFApplicationConfig& app) : watchdog(app.mWatchdogThreadName), sender(app.mPIQSendThreadName) {}
    CQFThread watchdog;
    std::unique_ptr<Frame> frame;
    bool traceThread = false;
    Gate receiverGate, tcpReceiverGate, senderGate;
    CQFThread sender;
    bool senderStarted = false;
    bool rootInRegistry = false;
};

// The start-up and shutdown sequence: process set-up, then rounds (framework set-up, threads,
// the application until it shuts down, tear-down) while the application asks for a restart.
class StartupSequence {
public:
    StartupSequence(const SQFSystemConfig& system, const SQFApplicationConfig& app,
                    const std::vector<SQFServiceRegistryEntry>& registry, const std::vector<SQFPIQImportEntry>& imports)
        : mSystem(system), mApp(app), mRegistry(registry), mImports(imports) {}

    int run() {
        announce();
        if (setUpProcess()) {
            bool again = true;
            // runRound returns true only for a restart requested without an error, so the first
            // error ends the loop.
            for (int restartCount = 0; again; ++restartCount) again = runRound(restartCount);
        }
        endProcess();
        return mError;
    }

private:
    static bool forced(EQFStartupStep step) { return QFApplication::startupFaults().mFail[step]; }
    // A step fails when its call failed or the fault table names it; a failed step is reported.
    bool failed(bool ok, EQFStartupStep step) {
        // A step the fault table forces counts as failed even when its call succeeded.
        if (ok && !forced(step)) return false;
        stepError(step);
        return true;
    }
    void stepError(EQFStartupStep step) {
        const SStartupStep& s = kStartupSteps[step];
        // startupError and startupOSError return an existing mError unchanged, so the result
        // reflects the first failed step.
        mError = s.osError ? QFApplication::startupOSError(s.message, mError)
                           : QFApplication::startupError(s.message, mError);
    }

    void announce() {
        const char* processName =
            (mSystem.mProcessName && *mSystem.mProcessName) ? mSystem.mProcessName : "<unknown>";
        mOptions = parseOptions();
        QFSyslog::logMsg(0, 5, "application %s started (watchdog is %s)", processName,
                         mOptions.watchdog ? "enabled" : "disabled");
        if (mOptions.kernelEvents) {
            kTrace.sendFormattedMessage("kernel event 0x%08X pid %d index %d", mApp.mKernelTraceAppId,
                                        static_cast<int>(getpid()), 0);
        }
        QFSyslog::logMsg(0, 5, "Kestrelv2 version is %s", "NoVersion");
    }

    // The signal pipe and the intra-thread communication blocks; false when either failed.
    bool setUpProcess() {
        bool environmentOk = true;
        // Handlers are installed only once the pipe exists. SA_RESTART makes most interrupted
        // calls resume instead of failing with EINTR.
        if (failed(pipe2(gSignalPipe, O_CLOEXEC) == 0, eQFStepProcessEnvironment)) {
            environmentOk = false;
        } else {
            struct sigaction action = {};
            action.sa_handler = onTerminateSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            for (int sig : kTerminationSignals) sigaction(sig, &action, nullptr);
        }
        // For example, 16 blocks give 16384 bytes. The stack check asks for 128 bytes more, and
        // the buffer gets one byte more.
        mCommBytes = mApp.mIntraThreadCommBlocks * kCommBlockSize;
        if (!failed(stackHolds(mCommBytes + 128), eQFStepCommMemory)) mCommBlocks.reset(new char[mCommBytes + 1]);
        // On false, no round runs, but endProcess still resets the signals and closes the pipe.
        return environmentOk && mCommBlocks;
    }

    // One round; true when it is to run again (a restart without an error).
    bool runRound(int restartCount) {
        resetController();
        bool restartRequested = false;
        // The timer server: component threads run their own timers; the error channel is the
        // watchdog's stop pipe.
        const bool timerServer = !failed(true, eQFStepTimerServer);
        int errorChannel[2] = {-1, -1};
        // The attach step is checked only when the channel was created.
        if (!failed(pipe2(errorChannel, O_CLOEXEC) == 0, eQFStepErrorChannel)) failed(true, eQFStepErrorChannelAttach);
        auto configurator = setUpFramework(timerServer);

        // Threads start only when no step has failed so far. The configurator is installed even
        // so, and removed below.
        if (mError == 0 && mCommBlocks && timerServer) {
            RoundThreads threads(mApp);
            startThreads(threads, errorChannel[0]);
            restartRequested = runApplication(threads, restartCount);
            stopThreads(threads, errorChannel[1]);
        }

        QFThreading::setConfigurator(nullptr);
        // Without a start-up error, the round's result is the code passed to shutdown.
        if (mError == 0) {
            Controller& c = controller();
            std::lock_guard<std::mutex> lock(c.mutex);
            mError = c.exitCode;
        }
        bool again = false;
        if (restartRequested) {
            if (mError == 0) {
                trace("restarting application");
                logInfo("restarting application");
                again = true;
            } else {
                kTrace.sendFormattedError("restart refused due to an error");
                QFSyslog::logMsg(0, 2, "restarting application refused due to an error");
            }
        }
        // Both ends are closed only after the watchdog, which polls the read end, has been joined.
        for (int fd : errorChannel) {
            if (fd >= 0) close(fd);
        }
        return again;
    }

    static void resetController() {
        // Cleared each round, so a previous round's shutdown does not end the new round at once.
        Controller& c = controller();
        std::lock_guard<std::mutex> lock(c.mutex);
        c.shutdownRequested = false;
        c.restartRequested = false;
        c.exitCode = 0;
    }

    // Threading, heartbeat and watchdog suppressor, component environment.
    std::unique_ptr<CQFSystemConfigThreadConfigurator> setUpFramework(bool timerServer) {
        CQFThread::setCurrentName(mApp.mMainThreadName, false);
        // The main thread gets the component that registers its name, or none.
        CQFComponentInfo::setCurrent(QFComponentMap::findThreadOwner(mApp.mMainThreadName));
        auto configurator = std::make_unique<CQFSystemConfigThreadConfigurator>(mSystem.mGetThreadParam,
                                                                                mSystem.mThreadNames.size());
        if (!failed(true, eQFStepThreadingEnvironment)) {
            QFThreading::setConfigurator(configurator.get());
            // Fills the main thread's parameter slot.
            configurator->getThreadIndex(mApp.mMainThreadName);
        }
        if (timerServer) {
            if (mOptions.heartbeatMs > 0) failed(true, eQFStepHeartbeat);
            failed(true, eQFStepWatchdogSuppressor);
        }
        failed(true, eQFStepComponentEnvironment);
        return configurator;
    }

    // The controller, the watchdog, the registry and middleware, the trace thread, the PIQ
    // threads and the service threads.
    void startThreads(RoundThreads& t, int stopFd) {
        failed(true, eQFStepApplicationController);
        logInfo("starting startup sequence");

        logInfo("starting watchdog thread");
        // The watchdog's stop pipe is the read end of the error channel; without it, the watchdog
        // step fails.
        failed(stopFd >= 0 && startOwned(t.watchdog, [stopFd] { watchdogLoop(stopFd); }), eQFStepWatchdogThread);

        t.frame = std::make_unique<Frame>();
        t.frame->registry = mRegistry;
        t.frame->rootAddress = mApp.mRootAddress;
        // The middleware is configured before any PIQ thread can serve.
        if (gMiddleware) gMiddleware->mConfigure(mImports, mRegistry);

        if (!QFTrace::isDisabled()) {
            logInfo("initializing trace environment");
            const CQFComponentInfo* previous = CQFComponentInfo::getCurrent();
            // The trace thread starts with the component that owns its name as current, and the
            // previous component is restored afterwards.
            CQFComponentInfo::setCurrent(QFComponentMap::findThreadOwner(mApp.mTraceThreadName));
            t.traceThread = QFTrace::startThread();
            CQFComponentInfo::setCurrent(previous);
            failed(t.traceThread, eQFStepTraceThread);
        }

        trace("starting PIQ receiver thread");
        failed(true, eQFStepPiqMasterChannel);
        failed(true, eQFStepPiqSubChannel);
        startPiqThreads(t);
        startServiceThreads(t);
    }

    // The sender starts both receivers; they serve once start-up has succeeded and end with
    // the sender, in this order.
    void startPiqThreads(RoundThreads& t) {
        trace("starting PIQ sender thread");
        const char* receiverName = mApp.mPIQReceiveThreadName;
        const char* tcpReceiverName = mApp.mPIQTCPReceiveThreadName;
        // Runs on the sender's thread, which starts both receivers and outlives them. t is
        // captured by reference; this holds because the sender is joined in stopThreads, or by its
        // destructor, before t ends.
        t.senderStarted = startOwned(t.sender, [&t, receiverName, tcpReceiverName] {
            CQFThread receiver(receiverName), tcpReceiver(tcpReceiverName);
            startOwned(receiver, [&t] {
                t.receiverGate.waitUnlocked();
                if (gMiddleware) gMiddleware->mServe();
                t.receiverGate.waitStopping();
            });
            startOwned(tcpReceiver, [&t] {
                t.tcpReceiverGate.waitUnlocked();
                t.tcpReceiverGate.waitStopping();
            });
            // On stop, the middleware stops first, then the TCP receiver is released and joined,
            // then the receiver.
            t.senderGate.waitStopping();
            if (gMiddleware) gMiddleware->mStop();
            t.tcpReceiverGate.set(t.tcpReceiverGate.stopping);
            tcpReceiver.join();
            t.receiverGate.set(t.receiverGate.stopping);
            receiver.join();
        });
        failed(t.senderStarted, eQFStepPiqSenderThread);
    }

    void startServiceThreads(RoundThreads& t) {
        trace("starting service threads");
        for (const SQFServiceRegistryEntry& entry : mRegistry) {
            // True when any registry entry has the root's address.
            if (entry.mAddress == mApp.mRootAddress) t.rootInRegistry = true;
        }
        kTrace.sendFormattedMessage("starting %s root component Root:%d %d", t.rootInRegistry ? "with" : "without",
                                    mApp.mRootAddress.mFirst, mApp.mRootAddress.mSecond);
        for (const SQFServiceThreadConfig& config : mApp.mServiceThreads) {
            auto service = std::make_unique<ServiceThread>(config);
            ServiceThread* s = service.get();
            const CQFComponentInfo* component = QFComponentMap::find(config.mComponentName);
            const CQFComponentInfo* previous = CQFComponentInfo::getCurrent();
            CQFComponentInfo::setCurrent(QFComponentMap::findThreadOwner(config.mThreadName));
            // The factory runs on the service thread with the service's component current there,
            // so the stub is created on the thread that will use it; a missing factory leaves no
            // stub.
            const bool started = s->thread.start([s, component] {
                CQFComponentInfo::setCurrent(component);
                s->stub = s->config.mFactory ? s->config.mFactory() : nullptr;
            });
            CQFComponentInfo::setCurrent(previous);
            // A thread that failed to start is destroyed with service at the end of the iteration,
            // and its stop returns at once.
            if (failed(started, eQFStepServiceThread)) continue;
            // The service whose component has the root's address becomes the root; if several
            // match, the last one wins.
            if (component && component->getMapKey() == mApp.mRootAddress) t.frame->root = s;
            t.frame->serviceThreads.push_back(std::move(service));
        }
        std::lock_guard<std::mutex> lock(gFrameMutex);
        // Published only after every service thread is started, so startup and termination
        // requests see the complete frame.
        gFrame = t.frame.get();
    }

    // Boots the root component and waits until the application shuts down; true when it asked
    // for a restart.
    bool runApplication(RoundThreads& t, int restartCount) {
        trace("starting application");
        failed(QFOperatingSystem::setCurrentThreadPriority(QFOperatingSystem::sHighestPriority), eQFStepRaisePriority);
        // Any earlier failure, including the priority step, skips the boot. The caller still stops
        // the threads, and the PIQ receivers end through their stopping gates.
        if (mError != 0) return false;
        // A forced failure comes before the call: a boot cannot be taken back.
        if (forced(eQFStepStartupApplication) ||
            QFApplication::startup(mApp.mRootAddress, restartCount, CQFBootParameter(mOptions.bootParameters), 2,
                                   t.rootInRegistry) != 0) {
            stepError(eQFStepStartupApplication);
            return false;
        }
        // The receivers begin serving only after the boot has been queued.
        t.receiverGate.set(t.receiverGate.unlocked);
        t.tcpReceiverGate.set(t.tcpReceiverGate.unlocked);
        trace("startup sequence finished. Waiting for shutdown/restart request");
        Controller& c = controller();
        std::unique_lock<std::mutex> lock(c.mutex);
        // The predicate checks the flag, so a shutdown called before this wait is not missed.
        c.changed.wait(lock, [&c] { return c.shutdownRequested; });
        return c.restartRequested;
    }

    // The service threads, the PIQ threads, the trace thread and the watchdog, in this order.
    void stopThreads(RoundThreads& t, int stopWriteFd) {
        failed(QFOperatingSystem::setCurrentThreadPriority(QFOperatingSystem::sNormalPriority), eQFStepLowerPriority);
        trace("starting shutdown sequence");
        trace("terminating service threads");
        {
            std::lock_guard<std::mutex> lock(gFrameMutex);
            // Unpublished first, so no signal or startup call can post to a thread that is being
            // destroyed.
            gFrame = nullptr;
        }
        // Destroying each ServiceThread stops its thread and deletes its stub on that thread.
        t.frame->serviceThreads.clear();
        trace("terminating piq sender thread");
        t.senderGate.set(t.senderGate.stopping);
        // A sender that never started counts as joined.
        failed(!t.senderStarted || t.sender.join(), eQFStepJoinPiqSender);
        trace("terminating the TCP piq receiver thread");
        trace("terminating piq receiver thread");
        trace("terminating trace thread");
        if (t.traceThread) QFTrace::stopThread();
        trace("terminating watchdog thread");
        // Any byte on the stop pipe ends the watchdog loop.
        if (stopWriteFd >= 0) (void)!write(stopWriteFd, "x", 1);
        if (t.watchdog.isStarted()) failed(t.watchdog.join(), eQFStepJoinWatchdog);
        // The communication memory is replaced with a new block of the same size for a next round.
        mCommBlocks.reset(new char[mCommBytes + 1]);
        trace("shutdown sequence finished");
    }

    void endProcess() {
        kTrace.sendFormattedMessage("terminating application with exit code %d", mError);
        QFSyslog::logMsg(0, 5, "terminating application with exit code %d", mError);
        // The default actions are restored before the pipe closes, so a later signal ends the
        // process instead of writing to a closed descriptor.
        for (int sig : kTerminationSignals) signal(sig, SIG_DFL);
        for (int& fd : gSignalPipe) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }

    const SQFSystemConfig& mSystem;
    const SQFApplicationConfig& mApp;
    const std::vector<SQFServiceRegistryEntry>& mRegistry;
    const std::vector<SQFPIQImportEntry>& mImports;
    Options mOptions;
    size_t mCommBytes = 0;
    std::unique_ptr<char[]> mCommBlocks;
    int mError = 0;
};

}  // namespace

int execPIQSingleProcess(const SQFSystemConfig& system, const SQFApplicationConfig& app,
                         const std::vector<SQFServiceRegistryEntry>& registry,
                         const std::vector<SQFPIQImportEntry>& imports) {
    // Returns 0, the first start-up error code, or the exit code passed to shutdown in the last
    // round.
    return StartupSequence(system, app, registry, imports).run();
}
