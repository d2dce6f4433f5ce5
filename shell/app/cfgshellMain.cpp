// cfgshell: publishes the component and thread tables and the service imports, then hands
// control to the framework's start-up sequence. Its result is the exit status.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "CDorerShell.h"
#include "cfgshellTables.h"
#include "DorerServiceImports.h"
#include "DorerShellLog.h"
#include "hu/line_editor.h"
#include "qf/CQFComponent.h"
#include "qf/QFApplication.h"
#include "qf/QFOperatingSystem.h"

// The usage text shown by the system's usage utility.
extern const char kCfgshellUsage[];
__attribute__((used)) const char kCfgshellUsage[] =
    "The SystemSettings Component shell, command line format is:\n"
    "cfgshell [ --noconnect ] [ --setstate=<state> ] [ --exitonerror ] [ --help ]\n"
    "--setstate=<state> - triggers OnOff state on startup.\n"
    "--exitonerror      - triggers 'exit' command on first error.\n"
    "--noconnect        - tells to do NOT establish PIQ connection, with this option the cfgshell can run in the "
    "idle mode before services are running.\n"
    "--help             - prints a brief info about command line options.";

namespace {

// A standard stream the shell was started without is held by /dev/null, so that no file or
// socket opened later takes its number. Standard output is held read-only: every write into
// it fails, and the shell says so instead of writing its results anywhere.
void holdClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
        if (held != fd && held >= 0) close(held);
    }
}

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    // What a person types reaches the commands whole, in the terminal's characters.
    hu::LineEditor::useTerminalCharacters();
    // A script line passes between the reading and the component thread four times, each
    // waiting for the other: on one CPU these are plain switches, across two each is a
    // cross-CPU wake-up (measured here: a 10,000-line script in a sixth of the time and CPU).
    QFOperatingSystem::keepThreadsOnCurrentCpu();
    QFComponentMap::publish(cfgshellComponentTable());
    QFCommandLineOptions::set(argc, argv);
    NDorerShellLog::setProgramName(argc > 0 ? argv[0] : "cfgshell");

    const std::vector<SQFPIQImportEntry> imports = dorerServiceImports();
    const std::vector<SQFServiceRegistryEntry> registry = cfgshellServiceRegistry();

    SQFSystemConfig system;
    system.mProcessName = "cfgshell";
    system.mThreadNames = {"CfgShell", "DorerShellFileIOWorkerThread_CfgShell", "PIQSend", "PIQReceive",
                           "PIQTCPReceive", "MainThread", "Trace", "Watchdog"};
    system.mStackSize = QFOperatingSystem::sDefaultStackSize;
    system.mPriority = QFOperatingSystem::sNormalPriority;
    system.mGetThreadParam = &getThreadParam;

    SQFApplicationConfig application;
    application.mServiceThreads = {{"CfgShell", "CfgShell", [] { return new CDorerShell; }}};
    application.mIntraThreadCommBlocks = 3;
    application.mRootAddress = {0, 1};
    application.mKernelTraceAppId = 0xFB3B2A1B;
    application.mAbortTimeMs = 0;

    return execPIQSingleProcess(system, application, registry, imports);
}
