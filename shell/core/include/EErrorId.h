// Identifiers of everything that can go wrong, collected in the process-wide error list.
// ERRSRV_: reported by the settings service's action log; ERRCLN_: found by the shell.
#pragma once

#include "qf/CQFString.h"

enum EErrorId {
    OK = 0,
#define ERROR_ID(name) name,
#include "EErrorId.def"
#undef ERROR_ID
    ERR_LAST_ERROR_ID,  // end marker
};

namespace NDorerShellResources {
// The identifier's name; an undefined value asserts and gives empty text.
CQFString toString(EErrorId id);
}  // namespace NDorerShellResources
