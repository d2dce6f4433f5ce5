/*
 * Runs one Admin request described by an SRequest. start checks the connection, registers the
 * mark, presets the failure result, sends the request and watches the mark. finish builds the
 * result from answerText under the shared-data lock. giveUp marks the answer lost and records the
 * identifier, so a later finish keeps the preset result.
 */
#include "CDorerShellAdminRequestCommand.h"

#include "CDSYSDorerAdminProxy.h"
#include "CDorerShellNotificationConsumer.h"
#include "qf/QFTrace.h"

namespace {

bool isAdminConnected() { return CDorerShellCommand::sAdminProxy && CDorerShellCommand::sAdminProxy->isConnected(); }

}  // namespace

void CDorerShellAdminRequestCommand::start() {
    const CQFString traceText = CQFString(mRequest.mClassName).append("::%s()");
    CQFTraceScope(mRequest.mScope, "start").sendFormattedMessage(traceText.getCString(), "start");
    if (!isAdminConnected()) {
        addError(mRequest.mErrorId);
        mResult = CDorerShellResult(eShellProxyDisconnected, CQFString());
        reportCompletion(false);
        return;
    }
    registerMarks({mRequest.mMark});
    // Preset before sending, so that every path without a proper answer keeps this result.
    mResult = CDorerShellResult(eShellAdminRequestFailed, mRequest.mRequestText);
    // The request is called through a pointer to a proxy member. A return of -1 means nothing was
    // sent, so the mark is released at once.
    if ((sAdminProxy->*mRequest.mRequest)(sConsumer->getAdminConsumer()) == -1) {
        releaseMarks({mRequest.mMark});
        giveUp();
        reportCompletion(false);
        return;
    }
    watchAnswer(mRequest.mMark, {mRequest.mMark});
}

void CDorerShellAdminRequestCommand::finish() {
    const CQFString traceText = CQFString(mRequest.mClassName).append("::%s()");
    CQFTraceScope(mRequest.mScope, "finish").sendFormattedMessage(traceText.getCString(), "finish");
    if (isAnswerLost()) return;
    if (!isAdminConnected()) {
        // The answer was the framework's for a service that went away, not the server's.
        giveUp();
        return;
    }
    CDorerShellSharedDataLock lock;
    // An answer that failed, or that tells of a failure, prints as the failure it is.
    const bool failed = !sAdminAnswerOk || answerTellsFailure();
    mResult = CDorerShellResult(failed ? eShellInvalid : eShellValid, answerText());
    if (failed) giveUp();
}

void CDorerShellAdminRequestCommand::giveUp() {
    setAnswerLost();
    addError(mRequest.mErrorId);
}

CQFString CDorerShellAdminRequestCommand::hex(uint32_t value) { return CQFString().format("0x%.2x", value); }

// 0xFFFF reads as "INVALID". Other values go through hex, where %.2x sets only a minimum: 5 gives
// "0x05", 0x1234 gives "0x1234".
CQFString CDorerShellAdminRequestCommand::version(uint16_t value) { return value == 0xFFFF ? CQFString("INVALID") : hex(value); }
