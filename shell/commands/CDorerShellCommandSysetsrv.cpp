#include "CDorerShellCommandSysetsrv.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "qf/QFOperatingSystem.h"
#include "qf/QFTrace.h"

namespace {

const CQFTraceScopeDef kScope("sys_data_systemsettings_shell_CDorerShellCommandSysetsrv");
const char kProgram[] = "sysetsrvora";
// Time for the server to come up or go down before the next command talks to it.
constexpr uint32_t kSettleMs = 1000;

CDorerShellCommandSysetsrv::EAction toAction(const CQFString& word) {
    if (word == "start") return CDorerShellCommandSysetsrv::eStart;
    if (word == "stop") return CDorerShellCommandSysetsrv::eStop;
    if (word == "restart") return CDorerShellCommandSysetsrv::eRestart;
    return CDorerShellCommandSysetsrv::eOther;
}

// The program's name, then the argument text split at spaces.
std::vector<CQFString> argumentVector(const CQFString& arguments) {
    std::vector<CQFString> args{CQFString(kProgram)};
    std::istringstream words(arguments.str());
    std::string word;
    while (std::getline(words, word, ' ')) {
        if (!word.empty()) args.emplace_back(word);
    }
    return args;
}

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (access(((dir.empty() ? "." : dir) + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// The server to start: the one on PATH, else the one installed beside this shell. Looked up
// before spawning, as a failed exec is not always reported by the spawn (under emulation).
CQFString serverProgram() {
    if (onPath(kProgram)) return CQFString(kProgram);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return CQFString(kProgram);
    const std::string path(self, static_cast<size_t>(n));
    const std::string beside = path.substr(0, path.rfind('/') + 1) + kProgram;
    return CQFString(access(beside.c_str(), X_OK) == 0 ? beside : std::string(kProgram));
}

}  // namespace

CDorerShellCommandSysetsrv::CDorerShellCommandSysetsrv(const CQFString& action, const CQFString& arguments)
    : mAction(toAction(action)), mArguments(arguments) {}

void CDorerShellCommandSysetsrv::start() {
    CQFTraceScope(kScope, "start").sendFormattedMessage("CDorerShellCommandSysetsrv::%s()", "start");
    switch (mAction) {
        case eStart: startServer(); break;
        case eStop: {
            int endedStatus = -1;
            if (!stopServer(&endedStatus)) {
                mResult = CDorerShellResult(eShellInvalid, CQFString());
            } else if (endedStatus != -1) {
                mResult = CDorerShellResult(eShellInvalid, endedText(endedStatus));
            } else {
                mResult = CDorerShellResult(eShellValid, "#SERVER UNLOAD\n");
            }
            break;
        }
        case eRestart:
            stopServer();
            startServer();
            break;
        case eOther: mResult = CDorerShellResult(eShellSyntaxError, CQFString()); break;
    }
    if (mResult.isValid()) {
        QFOperatingSystem::sleepMs(kSettleMs);
        if (mAction != eStop) checkStillRunning();
    }
    if (!mResult.isValid()) addError(ERRCLN_FAILED_SYSETSRV);
    reportCompletion(mResult.isValid());
}

void CDorerShellCommandSysetsrv::startServer() {
    if (sServerPid != -1) return;  // a server of this shell runs already: the result stays "INVALID"
    sServerPid = QFOperatingSystem::spawnProcess(serverProgram(), argumentVector(mArguments));
    if (sServerPid == -1) {
        mResult = CDorerShellResult(eShellInvalid, CQFString());
    } else {
        mResult = CDorerShellResult(eShellValid, "#SERVER STARTED\n");
    }
}

// A server that has ended by the end of the settle time never served (another one serves the
// page, or it refused its arguments): the start failed, and no pid is kept.
void CDorerShellCommandSysetsrv::checkStillRunning() {
    int status = 0;
    if (!hasEnded(status)) return;
    sServerPid = -1;
    mResult = CDorerShellResult(eShellInvalid, endedText(status));
}

bool CDorerShellCommandSysetsrv::hasEnded(int& status) {
    pid_t ended;
    do {
        ended = waitpid(sServerPid, &status, WNOHANG);
    } while (ended == -1 && errno == EINTR);
    return ended == sServerPid;
}

CQFString CDorerShellCommandSysetsrv::endedText(int status) {
    if (WIFSIGNALED(status)) return CQFString().format("#SERVER ENDED: signal %d\n", WTERMSIG(status));
    return CQFString().format("#SERVER ENDED: exit status %d\n", WEXITSTATUS(status));
}

bool CDorerShellCommandSysetsrv::stopServer(int* endedStatus) {
    if (endedStatus) *endedStatus = -1;
    if (sServerPid == -1) return false;
    int status = 0;
    if (hasEnded(status)) {
        // It ended before it was asked to.
        if (endedStatus) *endedStatus = status;
    } else if (kill(sServerPid, SIGTERM) == 0) {
        while (waitpid(sServerPid, nullptr, 0) == -1 && errno == EINTR) {
        }
    }
    // A server that cannot be signalled has gone already; it is forgotten all the same.
    sServerPid = -1;
    return true;
}
