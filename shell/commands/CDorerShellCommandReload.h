// reload: has the settings server reload its stored settings and prints the outcome. A reload
// the server reports failed is an error: its line goes on the error line of "INVALID" and
// "ERRCLN_FAILED_GETRELOAD" is recorded.
#pragma once

#include "CDorerShellAdminRequestCommand.h"

class CDorerShellCommandReload : public CDorerShellAdminRequestCommand {
public:
    CDorerShellCommandReload();

private:
    CQFString answerText() const override;
    bool answerTellsFailure() const override { return sReloadResult == 0; }
};
