// sysetsrv: starts, stops or restarts the settings server process "sysetsrvora" (found on
// PATH, else beside the shell's own executable). Only a server this shell started is recorded, and only that one can be stopped.
// A server that has ended by the end of the start's settle time, or before it is stopped, makes
// the command fail with an error line that tells how it ended ("#SERVER ENDED: ...").
#pragma once

#include "CDorerShellCommand.h"

class CDorerShellCommandSysetsrv : public CDorerShellCommand {
public:
    enum EAction { eStart = 0, eStop = 1, eRestart = 2, eOther = 3 };

    // action is matched exactly ("start", "stop", "restart"); arguments go to the server,
    // split at spaces.
    CDorerShellCommandSysetsrv(const CQFString& action, const CQFString& arguments);
    void start() override;

    // Stops the recorded server: SIGTERM, then waits for its end. False when none is recorded.
    // endedStatus: the wait status of a server that had ended before it was asked to, else -1.
    static bool stopServer(int* endedStatus = nullptr);

private:
    void startServer();
    void checkStillRunning();
    // Whether the recorded server has ended (reaped, with its wait status).
    static bool hasEnded(int& status);
    // The error data of a server that ended on its own.
    static CQFString endedText(int status);

    EAction mAction;
    CQFString mArguments;
};
