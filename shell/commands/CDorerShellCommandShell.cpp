#include "CDorerShellCommandShell.h"

#include <unistd.h>

#include <cstdio>

#include "qf/QFOperatingSystem.h"
#include "qf/QFTrace.h"

namespace {
const CQFTraceScopeDef kScope("sys_data_systemsettings_shell_CDorerShellCommandShell");
}

void CDorerShellCommandShell::start() {
    CQFTraceScope(kScope, "start").sendFormattedMessage("CDorerShellCommandShell::%s()", "start");
    const CQFString commandLine = CQFString().format("%s %s", mCommand.getCString(), mArguments.getCString());
    // What the shell printed before must come out before the command's own output.
    std::fflush(stdout);
    // A script's lines are the shell's alone: the command reads its standard input only at a
    // terminal.
    const int exitStatus = QFOperatingSystem::runShellCommand(commandLine, !isatty(STDIN_FILENO));
    (void)exitStatus;  // the command's own business
    mResult = CDorerShellResult(eShellValid, CQFString());
    reportCompletion(true);
}
