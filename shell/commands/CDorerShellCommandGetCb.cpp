/*
 * Implements getc and dumpc: the constructor splits the argument into group and function, and read
 * walks the items findCodingItems returns, turning blocks into text through describeBlock and
 * functions through describeFunction, then joins them. Both describe methods read the item's
 * current value and fill one of two templates, the description or the setc line, depending on
 * mDump. A function's value is shown by the name of a matching value wherever valueText finds one.
 */
#include "CDorerShellCommandGetCb.h"

#include <vector>

#include "DorerDataDictionary.h"
#include "DorerItemId.h"
#include "DorerShellCodingNames.h"
#include "DorerShellFormat.h"
#include "DorerShellItemText.h"
#include "DorerShellValueText.h"
#include "NDorerShellResources.h"
#include "qf/QFTrace.h"

namespace {
const CQFTraceScopeDef kScope("sys_data_systemsettings_shell_CDorerShellCommandGetCb");

const char kBlockDescription[] = " NAME: %name%\n ADDR: %address%\nMODIF: %modifier%\n SIZE: %size%\nVALUE: %value%\n";
const char kFunctionDescription[] =
    " NAME: %name%\n ADDR: %address%\n FUNC: %function%\nMODIF: %modifier%\n SIZE: %size%\nVALUE: %value%\n";
const char kBlockDump[] = "setc %name%=%value%\n";
const char kFunctionDump[] = "setc %name%.%function%=%value%\n";

// The name of the function's first named value equal to the value, else its bytes. A dump
// quotes a name that reads as a number, for setc would take the number as a byte.
CQFString valueText(const DorerDataNode& function, const CQFBuffer& value, bool dump) {
    const DorerDataNode* named = NDorerShellCodingNames::findNamedValue(function, value);
    if (!named) return NDorerShellFormat::formatBytes(value);
    // For example a named value "20" is dumped as "20" in quotes, so that setc reads it back as
    // the name, while getc shows 20 bare.
    if (dump && NDorerShellValueText::isNumber(named->getName())) return CQFString("\"").append(named->getName()).append('"');
    return named->getName();
}
}  // namespace

CDorerShellCommandGetCb::CDorerShellCommandGetCb(const CQFString& name, uint32_t id, bool dump) : mId(0), mDump(dump) {
    NDorerShellCodingNames::split(name, mGroup, mFunction);
    mId = wholeId(mGroup, id);  // "7.COMPASS": the function COMPASS of block 7
}

void CDorerShellCommandGetCb::start() {
    CQFTraceScope(kScope, "start").sendFormattedMessage("CDorerShellCommandGetCb::%s()", "start");
    mResult = read();
    complete(ERRCLN_FAILED_GETCB);
}

CDorerShellResult CDorerShellCommandGetCb::read() const {
    // Neither a group nor an id: nothing to look for.
    if (mGroup.isEmpty() && mId == 0) return CDorerShellResult(eShellSyntaxError, CQFString());
    std::vector<CQFString> texts;
    for (const DorerDataNodeRef& item : findCodingItems(mGroup, mFunction, mId)) {
        if (item->getKind() == DorerDataNode::Cb) {
            texts.push_back(describeBlock(*item));
            continue;
        }
        // A function found by its bare name or id shows its block by number.
        const uint32_t blockNumber = DorerItemId_blockNumber(item->getId());
        DorerDataNodeRef block;
        DorerDataDictionary::findById(DorerDataDictionary::getRoot(), blockNumber, block);
        const uint32_t address = mFunction.isEmpty() || !block ? blockNumber : block->getAddress();
        texts.push_back(describeFunction(block ? block->getName() : CQFString(), NDorerShellItemText::hex(address), *item));
    }
    // No coding item matched, whether by name, pattern or id.
    if (texts.empty()) return CDorerShellResult(eShellCbDataGroupNotFound, CQFString());
    return CDorerShellResult(eShellValid, NDorerShellItemText::join(texts));
}

CQFString CDorerShellCommandGetCb::describeBlock(const DorerDataNode& block) const {
    CQFBuffer value;
    const EDorerDataAccessResult access = readItem(block.getId(), value);
    // The dump template uses only %name% and %value%; the other entries matter only for the
    // description.
    return NDorerShellItemText::fill(mDump ? kBlockDump : kBlockDescription,
                                     {{"%name%", block.getName()},
                                      {"%value%", NDorerShellFormat::formatBytes(value)},
                                      {"%address%", NDorerShellItemText::hex(block.getAddress())},
                                      {"%size%", NDorerShellItemText::hex(block.getSize())},
                                      {"%modifier%", NDorerShellResources::toString(access)}});
}

CQFString CDorerShellCommandGetCb::describeFunction(const CQFString& blockName, const CQFString& address,
                                                    const DorerDataNode& function) const {
    CQFBuffer value;
    const EDorerDataAccessResult access = readItem(function.getId(), value);
    // Unlike a block, a function's value goes through valueText, so a matching value name replaces
    // the bytes.
    return NDorerShellItemText::fill(mDump ? kFunctionDump : kFunctionDescription,
                                     {{"%name%", blockName},
                                      {"%function%", function.getName()},
                                      {"%value%", valueText(function, value, mDump)},
                                      {"%address%", address},
                                      {"%size%", NDorerShellItemText::hex(function.getSize())},
                                      {"%modifier%", NDorerShellResources::toString(access)}});
}
