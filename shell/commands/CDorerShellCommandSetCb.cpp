/*
 * Sets a coding item from a value text. The constructor normalises the value and splits the name
 * into a group and a function. set finds the target, converts the text against that node and
 * writes it with setItem. start passes the result to complete with ERRCLN_FAILED_SETCB.
 */
#include "CDorerShellCommandSetCb.h"

#include "DorerShellCodingNames.h"
#include "DorerShellItemText.h"
#include "qf/QFTrace.h"

namespace {
const CQFTraceScopeDef kScope("sys_data_systemsettings_shell_CDorerShellCommandSetCb");
}  // namespace

CDorerShellCommandSetCb::CDorerShellCommandSetCb(const CQFString& name, uint32_t id, const CQFString& value)
    : mId(0), mValue(NDorerShellCodingNames::normalisedValue(value)) {
    NDorerShellCodingNames::split(name, mGroup, mFunction);
    // mId is assigned here, not in the initialiser list, because it needs mGroup, which split has
    // just filled.
    mId = wholeId(mGroup, id);
}

void CDorerShellCommandSetCb::start() {
    CQFTraceScope(kScope, "start").sendFormattedMessage("%s : <==", "start");
    mResult = set();
    complete(ERRCLN_FAILED_SETCB);
}

CDorerShellResult CDorerShellCommandSetCb::set() const {
    if (mValue.isEmpty()) return CDorerShellResult(eShellSyntaxError, CQFString());
    DorerDataNodeRef target;
    const uint32_t found = findTarget(target);
    if (found != eShellValid) return CDorerShellResult(found, CQFString());
    CQFBuffer value;
    if (!NDorerShellCodingNames::valueOf(*target, mValue, value)) {
        return CDorerShellResult(eShellIncorrectValue, CQFString());
    }
    const int result = setItem(target->getId(), value);
    // Only a zero setItem result is valid; the set-result text shows the code either way.
    return CDorerShellResult(result == 0 ? eShellValid : eShellIncorrectValue,
                             NDorerShellItemText::setResult(static_cast<EDorerDataAccessResult>(result)));
}

uint32_t CDorerShellCommandSetCb::findTarget(DorerDataNodeRef& target) const {
    // Keys have their own command with its type checks, and adjust data is not changed here.
    if (mId != 0) return selectOne(findItems(CQFString(), mId, kCodingKinds), eShellCbDataGroupNotFound, target);
    if (mGroup.isEmpty()) return eShellSyntaxError;
    DorerDataNodeRef block;
    const uint32_t blockFound = selectOne(findItems(mGroup, 0, DorerDataNode::Cb), eShellCbDataGroupNotFound, block);
    // A failed block lookup returns its own code. A name with no function part makes the block
    // itself the target.
    if (blockFound != eShellValid || mFunction.isEmpty()) {
        target = block;
        return blockFound;
    }
    return selectOne(findBelow(block, mFunction, DorerDataNode::CbFunction), eShellCbDataGroupNotFound, target);
}
