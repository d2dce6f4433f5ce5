/*
 * Runs exit: under the shared-data lock it gives back both proxies and forgets the operating
 * state, then stops the server, flushes output and shuts the application down with status 1 when
 * any error was recorded, else 0.
 */
#include "CDorerShellCommandExit.h"

#include "CDSYSDorerAdminProxy.h"
#include "CDSYSOnOffProxy.h"
#include "CDorerShellCommandSysetsrv.h"
#include "CDorerShellNotificationConsumer.h"
#include "DorerShellStdout.h"
#include "qf/QFApplication.h"
#include "qf/QFTrace.h"

namespace {

const CQFTraceScopeDef kScope("sys_data_systemsettings_shell_CDorerShellCommandExit");

template <class TProxy>
void giveBack(TProxy*& proxy) {
    if (!proxy) return;
    proxy->freeProxyInstance(CDorerShellCommand::sConsumer->getConnectListener());
    // Nulled so that a later connect creates the proxy anew instead of freeing it a second time.
    proxy = nullptr;
}

}  // namespace

void CDorerShellCommandExit::start() {
    CQFTraceScope(kScope, "start").sendFormattedMessage("CDorerShellCommandExit::%s()", "start");
    {
        CDorerShellSharedDataLock lock;
        giveBack(sOnOffProxy);
        giveBack(sAdminProxy);
        sCurrentState = CQFString();
    }
    CDorerShellCommandSysetsrv::stopServer();
    // What the last commands printed reaches its reader before the status is decided.
    NDorerShellStdout::flush();
    QFApplication::shutdown(getErrors().empty() ? 0 : 1);
}
