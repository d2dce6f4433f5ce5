/*
 * Checks a byte-list request against one adjust item. The order is: a value, a name or id, exactly
 * one match, a parsable byte list, then a comparison with the held bytes. start stores the result
 * and passes it to complete with ERRCLN_FAILED_SETADJ.
 */
#include "CDorerShellCommandSetAdj.h"

#include "DorerShellItemText.h"
#include "DorerShellValueText.h"
#include "qf/QFTrace.h"

namespace {
const CQFTraceScopeDef kScope("sys_data_systemsettings_shell_CDorerShellCommandSetAdj");
}

void CDorerShellCommandSetAdj::start() {
    CQFTraceScope(kScope, "start").sendFormattedMessage("CDorerShellCommandSetAdj::%s()", "start");
    mResult = check();
    complete(ERRCLN_FAILED_SETADJ);
}

CDorerShellResult CDorerShellCommandSetAdj::check() const {
    if (mValue.isEmpty()) return CDorerShellResult(eShellIncorrectValue, CQFString());
    if (mId == 0 && mName.isEmpty()) return CDorerShellResult(eShellSyntaxError, CQFString());
    DorerDataNodeRef range;
    const uint32_t found = selectOne(findItems(mName, mId, kAdjustKinds), eShellAdjNotFound, range);
    // Any lookup code other than eShellValid becomes the result with empty data; range is read
    // only after a valid lookup.
    if (found != eShellValid) return CDorerShellResult(found, CQFString());
    CQFBuffer bytes;
    if (!NDorerShellValueText::parseByteList(mValue, bytes)) return CDorerShellResult(eShellSyntaxError, CQFString());
    // Adjust data is not changed from the shell: the value it already holds is taken (so that
    // what dumpa printed is accepted back), any other is refused.
    CQFBuffer held;
    const EDorerDataAccessResult read = readItem(range->getId(), held);
    // Only a read that returned defaults or non-defaults and equal bytes is valid. Any other case,
    // an unreadable item included, gets the "invalid id" set text.
    if ((read == eDorerDataAccessNonDefaults || read == eDorerDataAccessDefaults) && held == bytes) {
        return CDorerShellResult(eShellValid, NDorerShellItemText::setResult(read));
    }
    return CDorerShellResult(eShellIncorrectValue, NDorerShellItemText::setResult(eDorerDataAccessInvalidId));
}
