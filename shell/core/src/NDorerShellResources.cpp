/*
 * Turns the shell's result, error id, state and data-access enums into display text. Each switch
 * returns a literal for a named value. Any other value falls through to doAssert with a context
 * name and the value, then yields an empty string.
 */
#include "NDorerShellResources.h"

#include "qf/QFAssert.h"

namespace NDorerShellResources {

CQFString toString(EShellErrorCode code) {
    switch (code) {
        case eShellValid: return "VALID";
        case eShellProxyDisconnected: return "PROXY DISCONNECTED";
        case eShellProxyAlreadyConnected: return "PROXY ALREADY CONNECTED";
        case eShellAdjNotFound: return "ADJ NOT FOUND";
        case eShellKeyNotFound: return "KEY NOT FOUND";
        case eShellCbDataGroupNotFound: return "CB DATA GROUP NOT FOUND";
        case eShellSyntaxError: return "SYNTAX ERROR";
        case eShellIncorrectValue: return "INCORRECT VALUE SIZE|FORMAT";
        case eShellServerUnloaded: return "SERVER UNLOADED. USE COMMAND setstate";
        case eShellTriggerStateFailed: return "TRIGGER STATE FAILED";
        case eShellAdminRequestFailed: return "ADMINISTRATION REQUEST FAILED";
        case eShellInvalid: return "INVALID";
    }
    // Reached only for a value that no case names, such as an integer cast to the enum.
    doAssert(80, "CDorerShellResult", "Undefined EShellErrorCode result.", static_cast<long long>(code));
    return CQFString();
}

CQFString toString(EErrorId id) {
    // Built from EErrorId.def between "OK" and "ERR_LAST_ERROR_ID" and indexed by the id. It
    // therefore stays correct only while the enum starts with OK at zero, lists the .def entries
    // in the same order, and ends with ERR_LAST_ERROR_ID.
    static const char* const kNames[] = {
        "OK",
#define ERROR_ID(name) #name,
#include "EErrorId.def"
#undef ERROR_ID
        "ERR_LAST_ERROR_ID",
    };
    // The range check keeps the index inside the table; a value outside it asserts instead.
    if (id >= OK && id <= ERR_LAST_ERROR_ID) return kNames[id];
    doAssert(292, "CDorerShellCommand", "Undefined EErrorId value.", static_cast<long long>(id));
    return CQFString();
}

CQFString toString(EState state) {
    switch (state) {
        case eStateUnloaded: return "Unloaded";
        case eStateReadOnly: return "ReadOnly";
        case eStateFullyOperable: return "FullyOperable";
    }
    doAssert(68, "NDorerShellResources", "Undefined EState value.", static_cast<long long>(state));
    return CQFString();
}

CQFString toString(EDorerDataAccessResult result) {
    switch (result) {
        case eDorerDataAccessNonDefaults: return "Non-defaults returned";
        case eDorerDataAccessInvalidId: return "Invalid id";
        case eDorerDataAccessInvalidSize: return "Invalid size";
        case eDorerDataAccessVersionMismatch: return "Version mismatch";
        case eDorerDataAccessDefaults: return "Defaults returned";
    }
    doAssert(54, "NDorerShellResources", "Undefined EDorerDataAccessResult value.", static_cast<long long>(result));
    return CQFString();
}

}  // namespace NDorerShellResources
