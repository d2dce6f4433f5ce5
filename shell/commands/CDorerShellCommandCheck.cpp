/*
 * Runs the check command: start finds exactly one item by id, name, pattern or "group.function",
 * reads its current value as text in the form the get commands print, and compares it with the
 * expected text. readActual picks a not-found code by the item's kind and formats the value,
 * resolveValueName lets a coding function be checked against one of its value names, and compare
 * decides the final code and the result line. resolveValueName may rewrite mExpected, so it must
 * run before compare.
 */
#include "CDorerShellCommandCheck.h"

#include "DorerShellCodingNames.h"
#include "DorerShellFormat.h"
#include "DorerShellValueText.h"
#include "EDorerValueType.h"
#include "qf/QFAssert.h"
#include "qf/QFTrace.h"

namespace {

const CQFTraceScopeDef kScope("sys_data_systemsettings_shell_CDorerShellCommandCheck");

// Any value type beyond eDorerValueCQFByteStream, the last one handled, is reported through
// doAssert and yields an empty text, which the check then compares as the actual value.
CQFString keyValueText(uint32_t valueType, const CQFBuffer& value) {
    if (valueType > eDorerValueCQFByteStream) {
        doAssert(112, "CDorerShellCommandCheck", "Undefined EDorerValueType value.", valueType);
        return CQFString();
    }
    return NDorerShellValueText::formatKeyValue(valueType, value);
}

}  // namespace

void CDorerShellCommandCheck::start() {
    CQFTraceScope(kScope, "start").sendFormattedMessage("CDorerShellCommandCheck::%s()", "start");
    // Stays a syntax error when the name or the expected text is empty; otherwise the later steps
    // overwrite it.
    uint32_t code = eShellSyntaxError;
    CQFString text;
    if (!mName.isEmpty() && !mExpected.isEmpty()) {
        DorerDataNodeRef node;
        // Not exactly one item of that name (none, or several for a pattern): not found.
        if (selectOne(findTargets(), eShellKeyNotFound, node) != eShellValid) {
            code = eShellKeyNotFound;
        } else {
            EDorerDataAccessResult read = eDorerDataAccessInvalidId;
            CQFString actual;
            // Only a successful read, of a stored or a default value, reaches compare; otherwise
            // the code readActual left stays as the result, with no text.
            if (readActual(*node, code, read, actual) &&
                (read == eDorerDataAccessNonDefaults || read == eDorerDataAccessDefaults)) {
                text = compare(code, actual);
            }
        }
    }
    mResult = CDorerShellResult(code, text);
    complete(ERRCLN_FAILED_CHECK);
}

DorerDataNodeList CDorerShellCommandCheck::findTargets() const {
    // Every form getk, getc and geta take: an id, a name or pattern, "group.function".
    if (const uint32_t id = idOf(mName)) return findItems(CQFString(), id, DorerDataNode::AnyKind);
    DorerDataNodeList found = findItems(mName, 0, DorerDataNode::AnyKind);
    if (!found.empty()) return found;
    CQFString group, function;
    NDorerShellCodingNames::split(mName, group, function);
    if (function.isEmpty()) return found;
    return findCodingItems(group, function, idOf(group));
}

bool CDorerShellCommandCheck::readActual(const DorerDataNode& node, uint32_t& code, EDorerDataAccessResult& read,
                                         CQFString& actual) {
    CQFBuffer value;
    switch (node.getKind()) {
        case DorerDataNode::Key:
            code = eShellKeyNotFound;
            read = readItem(node.getId(), value);
            actual = keyValueText(node.getValueType(), value);
            return true;
        case DorerDataNode::AdjStruct:
        case DorerDataNode::AdjNode:
            code = eShellAdjNotFound;
            break;
        case DorerDataNode::Cb: code = eShellCbDataGroupNotFound; break;
        case DorerDataNode::CbFunction:
            code = eShellCbDataGroupNotFound;
            resolveValueName(node, code);
            break;
        default:
            doAssert(153, "CDorerShellCommandCheck", "Unsupported item type.", node.getKind());
            return false;
    }
    read = readItem(node.getId(), value);
    actual = NDorerShellFormat::formatBytes(value);
    return true;
}

void CDorerShellCommandCheck::resolveValueName(const DorerDataNode& function, uint32_t& code) {
    if (NDorerShellValueText::isNumber(mExpected)) return;
    // A name in double quotes may be a number ("20"), as dumpc prints it. Any other text is
    // compared as it is (the bytes "0x00 0x00 0x00").
    const DorerDataNode* named = NDorerShellCodingNames::findNamedValue(function, NDorerShellCodingNames::unquoted(mExpected));
    if (!named) return;
    mExpected = NDorerShellFormat::formatBytes(CQFBuffer(named->getValue(), named->getSize()));
    code = eShellValid;
}

CQFString CDorerShellCommandCheck::compare(uint32_t& code, const CQFString& actual) const {
    CQFString text("#CHECK RESULT: %result%\n");
    // The strings must match exactly, with no conversion between number forms, unless
    // resolveValueName has already turned a value name into the same bytes text.
    if (mExpected != actual || code == eShellIncorrectValue) {
        code = eShellIncorrectValue;
        // In one pass: the texts are shown as they are, even when they look like placeholders.
        CQFString result("expected<");
        result.append(mExpected).append("> | receive<").append(actual).append(">");
        text.replaceAll("%result%", result);
    } else {
        code = eShellValid;
        text.replaceAll("%result%", "Success");
    }
    return text;
}
