#include "CDorerShellCompletion.h"

#include <strings.h>

#include <set>
#include <vector>

#include "DorerDataDictionary.h"
#include "DorerShellCodingNames.h"
#include "DorerShellCommandTable.h"
#include "DorerShellParser.h"

namespace {

using Names = std::vector<std::string>;

// What the first argument of a command names, by command id.
enum EItemNames { eNoItems, eKeyItems, eCodingItems, eAdjustItems, eAnyItems };

EItemNames itemNamesOf(int32_t commandId) {
    switch (commandId) {
        case 0: case 1: case 2: case 9: return eKeyItems;        // dumpk getk setk keylist
        case 3: case 4: case 5: case 10: return eCodingItems;    // dumpc getc setc caflist
        case 6: case 7: case 8: case 20: return eAdjustItems;    // dumpa seta geta adjlist
        case 21: return eAnyItems;                               // check
        default: return eNoItems;
    }
}

// The commands whose argument after "=" may be the name of a coding function's value.
bool takesValueName(int32_t commandId) { return commandId == 5 || commandId == 21; }  // setc check

bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// Appends the names of the nodes (each once) that begin with word.
void addNamesOf(const DorerDataNodeRef& root, uint32_t kindMask, const std::string& word, Names& out) {
    DorerDataNodeList nodes;
    DorerDataDictionary::findByKind(root, false, kindMask, nodes);
    std::set<std::string> seen;
    for (const DorerDataNodeRef& node : nodes) {
        const std::string name = node->getName().str();
        if (startsWith(name, word) && seen.insert(name).second) out.push_back(name);
    }
}

// Coding items one level at a time: block names, then after "." the block's functions.
void addCodingNames(const DorerDataNodeRef& root, const std::string& word, Names& out) {
    const size_t dot = word.find('.');
    for (const DorerDataNodeRef& block : root->getChildren()) {
        if (block->getKind() != DorerDataNode::Cb) continue;
        const std::string name = block->getName().str();
        if (dot == std::string::npos) {
            if (startsWith(name, word)) out.push_back(name);
        } else if (word.compare(0, dot, name) == 0) {
            for (const DorerDataNodeRef& function : block->getChildren()) {
                const std::string full = name + "." + function->getName().str();
                if (startsWith(full, word)) out.push_back(full);
            }
        }
    }
}

// The one coding function that "block.function" or a bare function name gives, or null.
DorerDataNodeRef codingFunction(const DorerDataNodeRef& root, const std::string& text) {
    CQFString group, function;
    NDorerShellCodingNames::split(CQFString(text.c_str()), group, function);
    DorerDataNodeList found;
    if (function.isEmpty()) {
        DorerDataDictionary::findByName(root, group.getCString(), DorerDataNode::CbFunction, found);
    } else {
        DorerDataNodeList blocks;
        DorerDataDictionary::findByName(root, group.getCString(), DorerDataNode::Cb, blocks);
        if (blocks.size() == 1)
            DorerDataDictionary::findByName(blocks.front(), function.getCString(), DorerDataNode::CbFunction, found);
    }
    return found.size() == 1 ? found.front() : DorerDataNodeRef();
}

void addItemNames(const DorerDataNodeRef& root, EItemNames names, const std::string& word, Names& out) {
    switch (names) {
        case eKeyItems: addNamesOf(root, DorerDataNode::Key, word, out); break;
        case eCodingItems: addCodingNames(root, word, out); break;
        case eAdjustItems: addNamesOf(root, DorerDataNode::AdjStruct | DorerDataNode::AdjNode, word, out); break;
        case eAnyItems:
            // check finds its item by the node's own name, so functions by their bare names.
            addNamesOf(root, DorerDataNode::Key | DorerDataNode::Cb | DorerDataNode::CbFunction |
                                 DorerDataNode::AdjStruct | DorerDataNode::AdjNode,
                       word, out);
            break;
        case eNoItems: break;
    }
}

}  // namespace

CDorerShellCompletion::CDorerShellCompletion() : mRoot(DorerDataDictionary::getRoot()) {}

hu::LineCompletion CDorerShellCompletion::complete(const std::string& beforeCursor) const {
    hu::LineCompletion completion;
    const std::string& line = beforeCursor;
    size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) at = line.size();
    const size_t keywordEnd = line.find(' ', at);
    if (keywordEnd == std::string::npos) {
        // The keyword, matched as the interpreter matches it: ignoring case.
        const std::string word = line.substr(at);
        completion.word_start = at;
        const SDorerShellCommandInfo* only = nullptr;
        for (auto* c = NDorerShellCommandTable::begin(); c != NDorerShellCommandTable::end(); ++c) {
            if (!startsWithIgnoringCase(c->mKeyword, word)) continue;
            completion.candidates.push_back(c->mKeyword);
            only = c;
        }
        if (completion.candidates.size() == 1 && only->mTakesArguments) completion.suffix = " ";
        return completion;
    }
    const SDorerShellCommandInfo* command = findCommand(CQFString(line.substr(at, keywordEnd - at).c_str()));
    if (!command || !command->mTakesArguments) return completion;
    size_t argument = line.find_first_not_of(' ', keywordEnd);
    if (argument == std::string::npos) argument = line.size();
    const size_t argumentEnd = line.find_first_of(" =", argument);
    if (argumentEnd == std::string::npos) {
        completion.word_start = argument;
        addItemNames(mRoot, itemNamesOf(command->mId), line.substr(argument), completion.candidates);
        return completion;
    }
    if (line[argumentEnd] != '=' || !takesValueName(command->mId)) return completion;
    const std::string value = line.substr(argumentEnd + 1);
    const DorerDataNodeRef function = codingFunction(mRoot, line.substr(argument, argumentEnd - argument));
    if (!function || value.find(' ') != std::string::npos) return completion;
    // setc takes value names in any case; check wants them as they are, which completion gives.
    completion.word_start = argumentEnd + 1;
    for (const DorerDataNodeRef& named : function->getChildren()) {
        const std::string name = named->getName().str();
        if (startsWithIgnoringCase(name, value)) completion.candidates.push_back(name);
    }
    return completion;
}
