// The base of the commands on settings items (custom keys, coding data, adjust data): they
// find items in the dictionary, read them through the shell's client store, set them into its
// pending-change cache, and all finish within start().
#pragma once

#include <cstdint>

#include "CDorerShellCommand.h"
#include "DorerDataNode.h"
#include "EDorerDataAccessResult.h"
#include "qf/CQFBuffer.h"

class CDorerShellItemCommand : public CDorerShellCommand {
protected:
    static constexpr uint32_t kAdjustKinds = DorerDataNode::AdjStruct | DorerDataNode::AdjNode;
    static constexpr uint32_t kCodingKinds = DorerDataNode::Cb | DorerDataNode::CbFunction;

    // The id the argument names: the parsed number when the whole argument is one (decimal,
    // "0x" hexadecimal or octal) that fits 32 bits, else 0 so that it is taken as a name (and
    // finds nothing): "0x1f0004103" or "7junk" must not select the item of their low bits.
    static uint32_t wholeId(const CQFString& argument, uint32_t parsedId);
    // The number the whole argument is, within 32 bits; else 0.
    static uint32_t idOf(const CQFString& argument);

    // With id 0 the nodes of the kinds in kindMask whose names match name as a pattern, in
    // tree order; otherwise the node with the id when its kind is in kindMask.
    static DorerDataNodeList findItems(const CQFString& name, uint32_t id, uint32_t kindMask);
    // The nodes of the kinds under start whose names match the pattern.
    static DorerDataNodeList findBelow(const DorerDataNodeRef& start, const CQFString& pattern, uint32_t kindMask);
    // The coding items a "group.function" argument (or an id, then the group's number) names:
    // with a function, the matching functions of every matching block; without one, the
    // matching blocks, or else the first function of that bare name.
    static DorerDataNodeList findCodingItems(const CQFString& group, const CQFString& function, uint32_t id);
    // Exactly one candidate: 0 and the node; none: notFoundCode; several: "SYNTAX ERROR".
    static uint32_t selectOne(const DorerDataNodeList& candidates, uint32_t notFoundCode, DorerDataNodeRef& out);

    // The names of the matching nodes, each followed by a newline; notFoundCode for none.
    static CDorerShellResult listNames(const CQFString& pattern, uint32_t kindMask, uint32_t notFoundCode);

    // Through the shared client store's data accessor: this shell's pending change, the page,
    // or the default.
    static EDorerDataAccessResult readItem(uint32_t id, CQFBuffer& out);
    // Through the shared client store into the pending-change cache: 0 recorded; 1 refused (id
    // unknown, a mirror key, or no data accessor); 2 the value does not fit the item.
    static int setItem(uint32_t id, const CQFBuffer& value);

    // Records failId when the result is not valid, then reports completion.
    void complete(EErrorId failId);
};
