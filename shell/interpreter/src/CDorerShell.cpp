#include "CDorerShell.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CDorerShellCommandHelp.h"
#include "CDorerShellCommandSysetsrv.h"
#include "DorerShellStdout.h"
#include "qf/QFAssert.h"
#include "qf/QFTrace.h"

namespace {
const CQFTraceScopeDef kScope("sys_data_systemsettings_shell_CDorerShell");

// An argument counts as the option when it begins with it.
bool hasPrefix(const CQFString& argument, const char* option) {
    return std::strncmp(argument.getCString(), option, std::strlen(option)) == 0;
}
// How long a script waits for the settings service, in seconds (0: for ever). No existing
// option begins with it, and it begins with none of them.
const char kConnectWait[] = "--connectwait=";

constexpr unsigned long kMaxConnectWaitSeconds = 86400;

// Whole seconds, up to a day; false for anything else.
bool parseSeconds(const CQFString& text, uint32_t& milliseconds) {
    const char* digits = text.getCString();
    const size_t length = std::strlen(digits);
    if (length == 0 || length > 5 || std::strspn(digits, "0123456789") != length) return false;
    const unsigned long seconds = std::strtoul(digits, nullptr, 10);
    if (seconds > kMaxConnectWaitSeconds) return false;
    milliseconds = static_cast<uint32_t>(seconds * 1000);
    return true;
}
}  // namespace

CDorerShell::CDorerShell() : CQFComponent("CfgShell") {}

CDorerShell::~CDorerShell() = default;

void CDorerShell::requestBoot(const CQFBootParameter& bootParameters) {
    const CQFTraceScope trace(kScope, "requestBoot");
    trace.sendFormattedMessage("CDorerShell::%s()", "requestBoot");
    bool connect = true;
    bool help = false;
    bool exitOnError = false;
    CQFString state;
    // A script gets a bounded wait, a person at a terminal the wait for ever, unless the
    // option says otherwise.
    uint32_t connectWaitMs = isatty(STDIN_FILENO) ? 0 : CDorerShellMain::kDefaultConnectWaitMs;
    for (size_t i = 0; i < bootParameters.getCount(); ++i) {
        const CQFString argument = bootParameters.getArgument(i);
        trace.sendFormattedMessage("CDorerShell::%s() : bootParam [%d] = %s \n", "requestBoot", static_cast<int>(i),
                                   argument.getCString());
        if (hasPrefix(argument, "--noconnect")) {
            connect = false;
        } else if (hasPrefix(argument, "--help")) {
            help = true;
        } else if (hasPrefix(argument, "--exitonerror")) {
            exitOnError = true;
        } else if (hasPrefix(argument, "--setstate=")) {
            state = argument.getRight(std::strlen("--setstate="));
        } else if (hasPrefix(argument, kConnectWait)) {
            const CQFString value = argument.getRight(std::strlen(kConnectWait));
            if (!parseSeconds(value, connectWaitMs)) {
                std::fprintf(stderr, "cfgshell: %s takes whole seconds from 0 to %lu, not '%s'\n%s", kConnectWait,
                             kMaxConnectWaitSeconds, value.getCString(), CDorerShellCommandHelp::usageText());
                QFApplication::shutdown(1);
                return;
            }
        }
    }
    mMain.reset(new (std::nothrow) CDorerShellMain(state, connect, help, exitOnError, connectWaitMs));
    if (!mMain) {
        doCheapAssert(84, "CDorerShell");
        return;
    }
    mMain->processNextCommand();
}

void CDorerShell::requestTerminate(int reason) {
    CQFTraceScope(kScope, "requestTerminate").sendFormattedMessage("CDorerShell::%s(%d)", "requestTerminate", reason);
    if (reason == SIGINT) {
        // Ctrl-C gives up the wait of the running command; at a prompt of a person's session
        // it is the line editor's (the line is dropped). A script without a wait ends.
        if (mMain && mMain->interruptCommand()) return;
        if (isatty(STDIN_FILENO)) return;
    }
    // However the shell ends, a server it started ends with it, as at exit (it runs in a
    // process group of its own: the terminal's hangup does not reach it); and the exit status
    // tells whether errors were recorded.
    CDorerShellCommandSysetsrv::stopServer();
    NDorerShellStdout::flush();
    QFApplication::shutdown(CDorerShellCommand::getErrors().empty() ? 0 : 1);
}
