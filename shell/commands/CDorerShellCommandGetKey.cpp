/*
 * Implements getk and dumpk: read finds the keys by name, pattern or id, restricted to key items,
 * and describe reads each key's value and fills either the description or a setk line, all joined
 * into one result.
 */
#include "CDorerShellCommandGetKey.h"

#include <vector>

#include "DorerShellFormat.h"
#include "DorerShellItemText.h"
#include "DorerShellValueText.h"
#include "EDorerValueType.h"
#include "NDorerShellResources.h"
#include "dorerDefaults.h"
#include "qf/QFTrace.h"

namespace {
const CQFTraceScopeDef kScope("sys_data_systemsettings_shell_CDorerShellCommandGetKey");

const char kDescription[] = " NAME: %name%\n TYPE: %type%\n   ID: %id%\nMODIF: %modifier%\n SIZE: %size%\nVALUE: %value%\n";
const char kDump[] = "setk %name%=%value%\n";
// A mirror key is set through the item it mirrors; its line is kept as a comment, so that a
// dump fed back is taken whole and the store brings the mirror its value.
const char kMirrorDump[] = "#setk %name%=%value%\n";
}  // namespace

void CDorerShellCommandGetKey::start() {
    CQFTraceScope(kScope, "start").sendFormattedMessage("CDorerShellCommandGetKey::%s()", "start");
    mResult = read();
    complete(ERRCLN_FAILED_GETKEY);
}

CDorerShellResult CDorerShellCommandGetKey::read() const {
    // Neither a name nor an id: syntax error before any lookup.
    if (mName.isEmpty() && mId == 0) return CDorerShellResult(eShellSyntaxError, CQFString());
    const DorerDataNodeList keys = findItems(mName, mId, DorerDataNode::Key);
    if (keys.empty()) return CDorerShellResult(eShellKeyNotFound, CQFString());
    std::vector<CQFString> texts;
    for (const DorerDataNodeRef& key : keys) texts.push_back(describe(*key));
    return CDorerShellResult(eShellValid, NDorerShellItemText::join(texts));
}

CQFString CDorerShellCommandGetKey::describe(const DorerDataNode& key) const {
    CQFBuffer value;
    const EDorerDataAccessResult access = readItem(key.getId(), value);
    // A failed read leaves no value to show, so the value is emptied and only the modifier tells
    // what happened.
    if (access != eDorerDataAccessNonDefaults && access != eDorerDataAccessDefaults) value.clear();
    // Mirror keys get the commented line only in a dump; getk describes them like any other key.
    const char* dump = dorerDefaults_isMirrorKey(key.getId()) ? kMirrorDump : kDump;
    // The size shown is the key's full size, and the type is the name of its value type.
    return NDorerShellItemText::fill(mDump ? dump : kDescription,
                                     {{"%name%", key.getName()},
                                      {"%value%", NDorerShellValueText::formatKeyValue(key.getValueType(), value)},
                                      {"%id%", NDorerShellItemText::hex(key.getId())},
                                      {"%size%", NDorerShellItemText::hex(key.getFullSize())},
                                      {"%modifier%", NDorerShellResources::toString(access)},
                                      {"%type%", DorerValueType_getName(key.getValueType())}});
}
