#include "DorerDataDictionary.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DorerCatalogue.h"
#include "DorerNamePattern.h"
#include "dorerDefaults.h"

namespace {

bool kindMatches(uint32_t kind, uint32_t kindMask) {
    return kindMask == DorerDataNode::AnyKind || (kind & kindMask) != 0;
}

// Any kind is known without asking the node.
bool kindMatches(const DorerDataNode& node, uint32_t kindMask) {
    return kindMask == DorerDataNode::AnyKind || kindMatches(node.getKind(), kindMask);
}

// Pre-order walk over the descendants of node; visit returns true to stop the walk.
template <class Visit>
bool walk(const DorerDataNode& node, Visit& visit) {
    for (const DorerDataNodeRef& child : node.getChildren()) {
        if (visit(child) || walk(*child, visit)) return true;
    }
    return false;
}

// A node under the root as a search from the root meets it: its kind, and its name as a piece
// of one block that holds every name, so that testing every name against a pattern reads them
// one after another instead of reaching into each node and then into each name.
struct WalkEntry {
    const DorerDataNodeRef* node;  // in its parent's list of children
    uint32_t kind;
    uint32_t nameAt;
    uint32_t nameLength;
};

// The tree and, for the plain names a script asks for line after line, every node under the
// root by name, each list in walk order, and every node under the root in walk order. The
// names and entries point into the nodes, which live as long.
struct Dictionary {
    DorerDataNodeRef root;
    std::unordered_map<std::string_view, DorerDataNodeList> byName;
    std::vector<WalkEntry> inWalkOrder;
    std::string names;
};

const Dictionary& dictionary() {
    static const Dictionary sDictionary = [] {
        DorerCatalogue_install();
        Dictionary built;
        built.root = new DorerDataNodeRoot(DorerCatalogue_rootChildCount());
        DorerCatalogue_build(*built.root);
        auto visit = [&](const DorerDataNodeRef& node) {
            const CQFString& name = node->getName();
            built.byName[std::string_view(name.getCString(), name.getByteLength())].push_back(node);
            built.inWalkOrder.push_back({&node, node->getKind(), static_cast<uint32_t>(built.names.size()),
                                         static_cast<uint32_t>(name.getByteLength())});
            built.names.append(name.getCString(), name.getByteLength());
            return false;
        };
        walk(*built.root, visit);
        return built;
    }();
    return sDictionary;
}

bool isPlainName(const char* pattern) {
    return pattern != nullptr && *pattern != '\0' && std::strpbrk(pattern, "*?[") == nullptr;
}

}  // namespace

DorerDataNodeRef DorerDataDictionary::getRoot() {
    return dictionary().root;
}

bool DorerDataDictionary::findByName(const DorerDataNodeRef& start, const char* pattern, uint32_t kindMask,
                                     DorerDataNodeList& out) {
    if (!start) return false;
    const size_t before = out.size();
    const Dictionary& dict = dictionary();
    if (start.get() == dict.root.get() && isPlainName(pattern)) {
        const auto it = dict.byName.find(pattern);
        if (it == dict.byName.end()) return false;
        for (const DorerDataNodeRef& node : it->second) {
            if (kindMatches(*node, kindMask)) out.push_back(node);
        }
        return out.size() > before;
    }
    const DorerNamePattern compiled(pattern);
    if (start.get() == dict.root.get()) {
        for (const WalkEntry& entry : dict.inWalkOrder) {
            if (kindMatches(entry.kind, kindMask) && compiled.matches(dict.names.data() + entry.nameAt, entry.nameLength)) {
                out.push_back(*entry.node);
            }
        }
        return out.size() > before;
    }
    auto visit = [&](const DorerDataNodeRef& node) {
        const CQFString& name = node->getName();
        if (kindMatches(*node, kindMask) && compiled.matches(name.getCString(), name.getByteLength())) {
            out.push_back(node);
        }
        return false;
    };
    walk(*start, visit);
    return out.size() > before;
}

bool DorerDataDictionary::findByKind(const DorerDataNodeRef& start, bool childrenOnly, uint32_t kindMask,
                                     DorerDataNodeList& out) {
    if (!start) return false;
    const size_t before = out.size();
    if (childrenOnly) {
        for (const DorerDataNodeRef& child : start->getChildren()) {
            if (kindMatches(*child, kindMask)) out.push_back(child);
        }
    } else {
        auto visit = [&](const DorerDataNodeRef& node) {
            if (kindMatches(*node, kindMask)) out.push_back(node);
            return false;
        };
        walk(*start, visit);
    }
    return out.size() > before;
}

bool DorerDataDictionary::findById(const DorerDataNodeRef& start, uint32_t id, DorerDataNodeRef& out) {
    if (!start || !dorerDefaults_isValidId(id)) return false;
    auto visit = [&](const DorerDataNodeRef& node) {
        if (node->getId() != id) return false;
        out = node;
        return true;
    };
    return walk(*start, visit);
}

bool DorerDataDictionary::matchPattern(const char* pattern, const char* name) {
    return DorerNamePattern_match(pattern, name);
}
