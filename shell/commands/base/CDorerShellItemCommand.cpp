/*
 * Turns shell arguments into dictionary nodes and moves item values between those nodes and the
 * shared client store. An argument is first tried as a whole 32-bit number through idOf and
 * wholeId, and an id of 0 means a search by name instead: findItems then either looks up one node
 * by id or matches names below the root through findBelow. findCodingItems builds on findItems for
 * group.function arguments, and selectOne narrows a list to a single node or a status code.
 * readItem and setItem both go through the static sClientStore and give eDorerDataAccessInvalidId
 * when it is absent.
 */
#include "CDorerShellItemCommand.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CDorerClientDataAccessor.h"
#include "CzoqDorerClientStore.h"
#include "DorerDataDictionary.h"

uint32_t CDorerShellItemCommand::idOf(const CQFString& argument) {
    const std::string& text = argument.str();
    // Checking the first character refuses what strtoull would otherwise accept: a leading "-"
    // (which would wrap "-1" to a huge value), a "+" and leading spaces all give 0.
    if (text.empty() || !isdigit(static_cast<unsigned char>(text[0]))) return 0;
    errno = 0;
    char* end = nullptr;
    // Base 0 reads "0x1f" as 31 and "010" as 8.
    const unsigned long long value = strtoull(text.c_str(), &end, 0);
    // Trailing text such as "7junk" leaves end on the "j", and more than 32 bits such as
    // "0x1f0004103" exceeds UINT32_MAX; both give 0 rather than a truncated id.
    if (errno == ERANGE || *end != '\0' || value > UINT32_MAX) return 0;
    return static_cast<uint32_t>(value);
}

uint32_t CDorerShellItemCommand::wholeId(const CQFString& argument, uint32_t parsedId) {
    // A parsed id of 0 never counts, so the argument "0" is searched for as a name.
    return parsedId != 0 && idOf(argument) == parsedId ? parsedId : 0;
}

DorerDataNodeList CDorerShellItemCommand::findItems(const CQFString& name, uint32_t id, uint32_t kindMask) {
    const DorerDataNodeRef root = DorerDataDictionary::getRoot();
    if (id == 0) return findBelow(root, name, kindMask);
    DorerDataNodeList found;
    DorerDataNodeRef node;
    // A node of another kind gives the same empty list as an unknown id; AnyKind skips the kind
    // test.
    if (DorerDataDictionary::findById(root, id, node) && (kindMask == DorerDataNode::AnyKind || (node->getKind() & kindMask)))
        found.push_back(node);
    return found;
}

DorerDataNodeList CDorerShellItemCommand::findCodingItems(const CQFString& group, const CQFString& function, uint32_t id) {
    // With an id, blocks and functions are both accepted; without one, blocks named group are
    // tried first, and functions of that name only when no block matches.
    DorerDataNodeList candidates = id != 0 ? findItems(CQFString(), id, kCodingKinds) : findItems(group, 0, DorerDataNode::Cb);
    if (candidates.empty() && id == 0) candidates = findItems(group, 0, DorerDataNode::CbFunction);
    if (candidates.empty()) return candidates;
    if (function.isEmpty()) {
        // Here the candidates all come from one kind: blocks are all returned, but of several
        // matching functions only the first is kept.
        if (candidates.front()->getKind() == DorerDataNode::Cb) return candidates;
        return {candidates.front()};
    }
    DorerDataNodeList functions;
    for (const DorerDataNodeRef& block : candidates) {
        // Function candidates are skipped, so an id naming a function combined with a ".function"
        // part finds nothing.
        if (block->getKind() != DorerDataNode::Cb) continue;
        for (const DorerDataNodeRef& found : findBelow(block, function, DorerDataNode::CbFunction)) functions.push_back(found);
    }
    return functions;
}

DorerDataNodeList CDorerShellItemCommand::findBelow(const DorerDataNodeRef& start, const CQFString& pattern,
                                                    uint32_t kindMask) {
    DorerDataNodeList found;
    DorerDataDictionary::findByName(start, pattern.getCString(), kindMask, found);
    return found;
}

uint32_t CDorerShellItemCommand::selectOne(const DorerDataNodeList& candidates, uint32_t notFoundCode,
                                           DorerDataNodeRef& out) {
    if (candidates.empty()) return notFoundCode;
    // Several candidates give a syntax error whatever notFoundCode is.
    if (candidates.size() > 1) return eShellSyntaxError;
    out = candidates.front();
    return eShellValid;
}

CDorerShellResult CDorerShellItemCommand::listNames(const CQFString& pattern, uint32_t kindMask, uint32_t notFoundCode) {
    const DorerDataNodeList nodes = findBelow(DorerDataDictionary::getRoot(), pattern, kindMask);
    if (nodes.empty()) return CDorerShellResult(notFoundCode, CQFString());
    CQFString names;
    // Every name, including the last, ends in a newline.
    for (const DorerDataNodeRef& node : nodes) names.append(node->getName()).append('\n');
    return CDorerShellResult(eShellValid, names);
}

EDorerDataAccessResult CDorerShellItemCommand::readItem(uint32_t id, CQFBuffer& out) {
    CDorerClientDataAccessor* accessor = sClientStore ? sClientStore->getDataAccessor() : nullptr;
    if (!accessor) return eDorerDataAccessInvalidId;
    // The client key makes the accessor read for this shell's client.
    return accessor->getBuffer(sClientStore->getClientKey(), id, out);
}

int CDorerShellItemCommand::setItem(uint32_t id, const CQFBuffer& value) {
    return sClientStore ? sClientStore->setItem(id, value) : eDorerDataAccessInvalidId;
}

void CDorerShellItemCommand::complete(EErrorId failId) {
    // failId is recorded only for an invalid result, and the validity is then passed on as the
    // completion outcome.
    if (!mResult.isValid()) addError(failId);
    reportCompletion(mResult.isValid());
}
