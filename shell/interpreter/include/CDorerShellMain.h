// The command interpreter: prompts, has lines read on the worker thread, turns them into
// command objects, runs them one after another and has their results written.
#pragma once

#include <deque>
#include <memory>

#include "CDorerShellCommand.h"
#include "CDorerShellIO.h"
#include "IDorerShellCompletionListener.h"
#include "qf/CQFFileHandle.h"
#include "qf/CQFJobExecutor.h"
#include "qf/CQFPath.h"

class CDorerShellCompletion;
class CDorerShellMarks;
class CDorerShellNotificationConsumer;
namespace hu {
class LineEditor;
}

class CDorerShellMain : public IQFEventConsumer<CDorerShellWriteEvent>,
                        public IQFEventConsumer<CDorerShellReadEvent>,
                        public IDorerShellCompletionListener {
public:
    // How long connect waits for the services by default when standard input is not a terminal.
    static constexpr uint32_t kDefaultConnectWaitMs = 10000;

    // Runs on the component thread. Fills the start-up queue: the banner; connect and
    // getstate when connect is set; the listing when help is set; a state switch when
    // state is not empty. connectWaitMs bounds connect's wait for the services (0: no bound).
    CDorerShellMain(const CQFString& state, bool connect, bool help, bool exitOnError,
                    uint32_t connectWaitMs = kDefaultConnectWaitMs);
    ~CDorerShellMain() override;
    CDorerShellMain(const CDorerShellMain&) = delete;
    CDorerShellMain& operator=(const CDorerShellMain&) = delete;

    // Called by the notification consumer when the running command is complete.
    void commandFinished(bool ok) override;
    void processEvent(CDorerShellWriteEvent& event) override;
    void processEvent(CDorerShellReadEvent& event) override;

    // Ctrl-C: the running command gives up its wait for the settings service (it completes
    // failed, saying what may still happen there). False when no command waits.
    bool interruptCommand();

    // Starts the front command, ends the shell after an error (exit-on-error), or prompts
    // and has the next line read.
    void processNextCommand();

    // What the command table's rows queue a line's commands with.
    void queue(CDorerShellCommand* command) { mCommands.push_back(TDorerShellCommandRef(command)); }
    // "?": the usage text and the command table's listing.
    void queueListing();
    // setstate: the switch, then getstate; after a store entered outside "FullyOperable", a
    // switch to "FullyOperable" (the one that stores it) also waits for the stored change id.
    void queueSetState(const CQFString& state);
    // store; remembers whether it was entered outside "FullyOperable".
    void queueStore();
    // connect, then getstate.
    void queueConnect();
    // exit: the worker stops, so no further line is read.
    void queueExit();
    // out: the canonical form of path becomes the output path at once.
    void queueOut(const CQFString& path);

private:
    // At a terminal: line editing, history and completion for the lines read.
    void openLineEditor();
    void stopWorker();
    CQFJobExecutor& worker();

    bool mConnect;
    bool mHelp;
    bool mExitOnError;
    uint32_t mConnectWaitMs;
    bool mPendingStoreCheck = false;
    // The switch to "FullyOperable" that waits for the deferred store: should it fail, the
    // next such switch waits instead.
    CDorerShellCommand* mStoreCheckSwitch = nullptr;
    bool mCommandRunning = false;  // the front command has started and not yet completed
    std::deque<TDorerShellCommandRef> mCommands;
    // Used by the worker's read jobs, so they outlive the worker.
    std::unique_ptr<CDorerShellCompletion> mCompletion;
    std::unique_ptr<hu::LineEditor> mLineEditor;
    std::unique_ptr<CQFJobExecutor> mWorker;
    int mLastJobId = 0;
    CQFFileHandle mOutFile;
    CQFPath mOutPath;
    std::unique_ptr<CDorerShellNotificationConsumer> mConsumer;
    std::unique_ptr<CDorerShellMarks> mMarks;
};
