/*
 * Checks the dictionary's whole-name pattern matcher and its tree searches. Patterns are run first
 * against a fixed table, then against a plain backtracking matcher over random patterns; each
 * pattern is passed as an exact-length copy so that a read past its NUL is caught. The search
 * tests share the root from getRoot and check findByName, findByKind and findById. A plain name or
 * a pattern searched from the root must return the same nodes, in the same order, as a full walk
 * by findByKind filtered through matchPattern.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "DorerDataDictionary.h"

namespace {

// A copy without spare bytes after the terminating NUL, so that the address sanitizer sees any
// read past the pattern's end.
std::unique_ptr<char[]> exactCopy(const char* text) {
    // The buffer is exactly strlen + 1 bytes, so its last byte is the NUL; one step further lies
    // outside the allocation.
    std::unique_ptr<char[]> copy(new char[std::strlen(text) + 1]);
    std::memcpy(copy.get(), text, std::strlen(text) + 1);
    return copy;
}

// One table row: the pattern, the name, and whether the whole name must match.
struct SPatternCase {
    const char* pattern;
    const char* name;
    bool matches;
};

// The rows cover the edge cases of set syntax. "[C-A]" is not a range because C is above A, so C,
// '-' and A are its three members. A set that is never closed takes the rest of the pattern: "[!"
// negates an empty set and so takes any one character, while "*[" ends in an empty set that
// nothing fits.
const SPatternCase kPatternCases[] = {
    {"", "", false},
    {"", "HMI", false},
    {"HMI", "HMI", true},
    {"HMI", "hmi", false},
    {"HMI", "HMI_X", false},
    {"*", "", true},
    {"*", "anything", true},
    {"***", "abc", true},
    {"H*I", "HI", true},
    {"H*I", "HMMI", true},
    {"H*I", "HMIX", false},
    {"?", "", false},
    {"?", "a", true},
    {"?", "ab", false},
    {"*?", "", false},
    {"*_X?", "PIP_POS_X1", true},
    {"*_X?", "PIP_POS_X", false},
    {"*_X?", "PIP_POS_X12", false},
    {"*a*a*b", "aaaaab", true},
    {"*a*a*b", "aaaaa", false},
    {"T[!A-Z]*", "TestTheBool", true},
    {"T[!A-Z]*", "TOUCH_COMMAND", false},
    {"T[!A-Z]*", "T", false},
    {"[A-C]x", "Bx", true},
    {"[A-C]x", "Dx", false},
    {"[C-A]", "B", false},  // not a range: C, '-' and A
    {"[C-A]", "-", true},
    {"[]]", "]", true},
    {"[]]", "]]", false},
    {"[]]", "a", false},
    {"[!]]", "a", true},
    {"[!]]", "]", false},
    {"[a-]", "-", true},
    {"[a-]", "a", true},
    {"[a-]", "b", false},
    {"[-a]", "-", true},
    {"[ab]c", "bc", true},
    // A set never closed ends with the pattern.
    {"[", "a", false},
    {"[!", "a", true},
    {"[ab", "b", true},
    {"[ab", "c", false},
    {"x[a-", "xa", true},
    {"x[a-", "x-", true},
    {"*[", "abc", false},
};

// Only the pattern is given an exact copy; the name stays a string literal.
TEST(DictionaryPattern, MatchesAsTheTableSays) {
    for (const SPatternCase& c : kPatternCases) {
        auto pattern = exactCopy(c.pattern);
        EXPECT_EQ(DorerDataDictionary::matchPattern(pattern.get(), c.name), c.matches)
            << "pattern '" << c.pattern << "' name '" << c.name << "'";
    }
}

// The pattern rules as a plain backtracking match, to hold the compiled matcher to.
bool referenceSet(const char*& p, char c) {
    // p points at '[': q starts at the first character after it, and after the '!' when the set is
    // negated.
    const char* q = p + 1;
    const bool negated = *q == '!';
    if (negated) ++q;
    // A ']' at this place is a member and does not close the set, which is how "[]]" and "[!]]"
    // work.
    const char* first = q;
    bool member = false;
    for (; *q != '\0' && (*q != ']' || q == first); ++q) {
        // A range needs a character on both sides of '-' and the second above the first. For
        // "[a-]" and c = 'b', q[2] is ']', so 'a' and '-' are tested on their own and neither
        // equals 'b'.
        if (q[1] == '-' && q[2] != '\0' && q[2] != ']' && q[2] > *q) {
            member = member || (c >= *q && c <= q[2]);
            q += 2;
        } else {
            member = member || c == *q;
        }
    }
    // The caller's p moves past the ']', or stays on the NUL when the set was never closed, so the
    // rest of the pattern is empty and only the end of the name can follow.
    p = *q == ']' ? q + 1 : q;
    return member != negated;
}

// Direct recursion over both strings; the short random inputs keep the exponential cost of '*'
// small.
bool referenceMatch(const char* p, const char* n) {
    if (*p == '\0') return *n == '\0';
    // A '*' either matches nothing and moves on in the pattern, or takes one name character and
    // stays where it is.
    if (*p == '*') return referenceMatch(p + 1, n) || (*n != '\0' && referenceMatch(p, n + 1));
    // From here on every case consumes one name character, so an exhausted name fails.
    if (*n == '\0') return false;
    // The && runs referenceSet first, and referenceSet moves p past the set before the right-hand
    // call uses it.
    if (*p == '[') return referenceSet(p, *n) && referenceMatch(p, n + 1);
    // A literal compares bytes exactly, so matching is case-sensitive.
    return (*p == '?' || *p == *n) && referenceMatch(p + 1, n + 1);
}

TEST(DictionaryPattern, CompiledMatchAgreesWithBacktrackingOverRandomPatterns) {
    // '*' and 'a' appear twice in the alphabet, so they are drawn twice as often. The name letters
    // include '-', ']' and '!' so that set syntax also shows up as name characters.
    const char alphabet[] = "ab*?[]!-*a*";
    const char letters[] = "ab-]!";
    unsigned seed = 12345;
    // A fixed-seed linear congruential generator: every run draws the same 20000 cases, so a
    // reported failure can be replayed.
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string pattern, name;
        // Patterns have 1 to 9 characters and names 0 to 8; sizeof - 1 leaves out the array's NUL.
        for (unsigned k = 1 + next(9); k > 0; --k) pattern += alphabet[next(sizeof alphabet - 1)];
        for (unsigned k = next(9); k > 0; --k) name += letters[next(sizeof letters - 1)];
        auto exact = exactCopy(pattern.c_str());
        // ASSERT stops at the first disagreement and reports that pattern and name.
        ASSERT_EQ(referenceMatch(pattern.c_str(), name.c_str()), DorerDataDictionary::matchPattern(exact.get(), name.c_str()))
            << "pattern '" << pattern << "' name '" << name << "'";
    }
}

// A set loses order and duplicates, so it is used only where the order is not checked.
std::set<std::string> names(const DorerDataNodeList& nodes) {
    std::set<std::string> result;
    for (const DorerDataNodeRef& node : nodes) result.insert(node->getName().str());
    return result;
}

class DictionarySearch : public ::testing::Test {
protected:
    DorerDataNodeRef mRoot = DorerDataDictionary::getRoot();
};

TEST_F(DictionarySearch, RootIsBuiltOnce) {
    EXPECT_EQ(DorerDataDictionary::getRoot().get(), mRoot.get());
    EXPECT_EQ(mRoot->getKind(), DorerDataNode::Root);
    EXPECT_EQ(mRoot->getName(), CQFString("root"));
}

TEST_F(DictionarySearch, ByNameHonoursKindMask) {
    DorerDataNodeList found;
    ASSERT_TRUE(DorerDataDictionary::findByName(mRoot, "HMI", DorerDataNode::Cb, found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->getId(), 7u);

    found.clear();
    // The mask allows Cb as well, yet every hit is a CbFunction: no block name ends in "_X" and
    // one character.
    ASSERT_TRUE(DorerDataDictionary::findByName(mRoot, "*_X?", DorerDataNode::Cb | DorerDataNode::CbFunction, found));
    EXPECT_EQ(names(found),
              (std::set<std::string>{"PIP_POS_X1", "PIP_POS_X2", "HUD_OFFSET_XL", "HUD_OFFSET_XR", "MAP_ANCHOR_X0"}));
    for (const DorerDataNodeRef& node : found) EXPECT_EQ(node->getKind(), DorerDataNode::CbFunction);

    found.clear();
    EXPECT_FALSE(DorerDataDictionary::findByName(mRoot, "HMI", DorerDataNode::Key, found));
    // An empty pattern finds nothing, and a failed search leaves the list untouched.
    EXPECT_FALSE(DorerDataDictionary::findByName(mRoot, "", DorerDataNode::AnyKind, found));
    EXPECT_TRUE(found.empty());
}

// "T[!A-Z]*" takes any second character that is not an upper-case letter. The test also checks
// that each of the 12 "TestThe" keys is among the hits.
TEST_F(DictionarySearch, NegatedSetTakesTheKeysBeginningWithTAndASmallLetter) {
    DorerDataNodeList found;
    ASSERT_TRUE(DorerDataDictionary::findByName(mRoot, "T[!A-Z]*", DorerDataNode::AnyKind, found));
    for (const DorerDataNodeRef& node : found) {
        EXPECT_EQ(node->getKind(), DorerDataNode::Key) << node->getName().str();
        EXPECT_TRUE(islower(static_cast<unsigned char>(node->getName().str()[1]))) << node->getName().str();
    }
    DorerDataNodeList testKeys;
    DorerDataDictionary::findByName(mRoot, "TestThe*", DorerDataNode::Key, testKeys);
    EXPECT_EQ(testKeys.size(), 12u);
    EXPECT_EQ(names(found).count("TOUCH_COMMAND"), 0u);
    for (const DorerDataNodeRef& key : testKeys) EXPECT_EQ(names(found).count(key->getName().str()), 1u);
}

TEST_F(DictionarySearch, SearchesStartBelowTheStartNode) {
    DorerDataNodeList blocks;
    ASSERT_TRUE(DorerDataDictionary::findByName(mRoot, "test_cb_0", DorerDataNode::Cb, blocks));
    DorerDataNodeList found;
    EXPECT_FALSE(DorerDataDictionary::findByName(blocks[0], "test_cb_0", DorerDataNode::AnyKind, found));
    ASSERT_TRUE(DorerDataDictionary::findByName(blocks[0], "*", DorerDataNode::AnyKind, found));
    // Pre-order: each function before its named values.
    ASSERT_EQ(found.size(), 9u);
    EXPECT_EQ(found[0]->getName(), CQFString("test_cbfunc_0_0_1bit"));
    EXPECT_EQ(found[1]->getName(), CQFString("TEST_PARAM_0_0_0_OFF"));
    EXPECT_EQ(found[3]->getName(), CQFString("test_cbfunc_0_2_5bits"));
    EXPECT_EQ(found[4]->getName(), CQFString("test_cbfunc_0_1_2bits"));

    DorerDataNodeList cdmm;
    // found is not cleared, so the HMI block is appended after the nine nodes and found.back() is
    // that block.
    EXPECT_TRUE(DorerDataDictionary::findByName(mRoot, "HMI", DorerDataNode::Cb, found));
    DorerDataDictionary::findByName(found.back(), "CDMM*", DorerDataNode::CbFunction, cdmm);
    EXPECT_GE(cdmm.size(), 2u);
}

// What a search from the root must give: the nodes of a walk over the whole tree (findByKind
// walks it) whose kind is asked for and whose name matches, in walk order.
DorerDataNodeList walkedMatches(const DorerDataNodeRef& root, const char* pattern, uint32_t mask) {
    DorerDataNodeList all, matching;
    // false asks for every descendant rather than direct children only; the start node itself is
    // not in the list.
    DorerDataDictionary::findByKind(root, false, mask, all);
    for (const DorerDataNodeRef& node : all) {
        if (DorerDataDictionary::matchPattern(pattern, node->getName().getCString())) matching.push_back(node);
    }
    return matching;
}

// A plain name is looked up, not walked for: the lookup must give what the walk gives, for every
// name the dictionary holds (some of them several times) and for each kind mask.
TEST_F(DictionarySearch, PlainNameGivesTheWalksNodesInItsOrder) {
    DorerDataNodeList all;
    ASSERT_TRUE(DorerDataDictionary::findByKind(mRoot, false, DorerDataNode::AnyKind, all));
    std::set<std::string> names;
    for (const DorerDataNodeRef& node : all) names.insert(node->getName().str());
    // Names held more than once make the lookup show that it returns every node with that name, in
    // walk order.
    EXPECT_LT(names.size(), all.size());  // some names are held more than once
    for (uint32_t mask : {uint32_t(DorerDataNode::AnyKind), uint32_t(DorerDataNode::Cb), uint32_t(DorerDataNode::Key)}) {
        std::map<std::string, DorerDataNodeList> walked;  // by name, in walk order
        DorerDataNodeList ofKind;
        DorerDataDictionary::findByKind(mRoot, false, mask, ofKind);
        for (const DorerDataNodeRef& node : ofKind) walked[node->getName().str()].push_back(node);
        for (const std::string& name : names) {
            DorerDataNodeList exact;
            // count runs before the operator[] on the next line, which would insert an empty list
            // for a name the walk did not yield.
            EXPECT_EQ(DorerDataDictionary::findByName(mRoot, name.c_str(), mask, exact), walked.count(name) == 1);
            ASSERT_EQ(exact, walked[name]) << name << " kinds " << mask;
        }
    }
    DorerDataNodeList found;
    EXPECT_FALSE(DorerDataDictionary::findByName(mRoot, "NoSuchItemName", DorerDataNode::AnyKind, found));
    // The root's own name is not found, because the search starts below the start node.
    EXPECT_FALSE(DorerDataDictionary::findByName(mRoot, "root", DorerDataNode::AnyKind, found));
}

// A pattern searched from the root goes through the names kept in walk order: the same nodes
// in the same order as the walk, for every kind mask; from any other node it walks.
TEST_F(DictionarySearch, PatternFromTheRootGivesTheWalksNodesInItsOrder) {
    // A set alone, or '?' alone, makes a pattern too: it is not looked up as a plain name.
    for (const char* pattern : {"*", "*_X?", "HMI*", "[A-C]*[!0-9]", "?", "*COMPASS*", "", "NoSuch*", "[E]nergyMode",
                                "EnergyMod?"}) {
        for (uint32_t mask : {uint32_t(DorerDataNode::AnyKind), uint32_t(DorerDataNode::Cb | DorerDataNode::Key),
                              uint32_t(DorerDataNode::CbFunction)}) {
            DorerDataNodeList found;
            const DorerDataNodeList walked = walkedMatches(mRoot, pattern, mask);
            // The return value is true exactly when at least one node matched.
            EXPECT_EQ(DorerDataDictionary::findByName(mRoot, pattern, mask, found), !walked.empty());
            ASSERT_EQ(found, walked) << pattern << " kinds " << mask;
        }
    }
    DorerDataNodeList all;
    ASSERT_TRUE(DorerDataDictionary::findByName(mRoot, "*", DorerDataNode::AnyKind, all));
    EXPECT_GT(all.size(), 1000u);
    DorerDataNodeList set;
    ASSERT_TRUE(DorerDataDictionary::findByName(mRoot, "[E]nergyMode", DorerDataNode::AnyKind, set));
    EXPECT_EQ(set.front()->getName(), CQFString("EnergyMode"));
}

// true limits the search to the root's direct children: 96 of them are blocks or keys and none is
// a function, while the whole tree holds 1225 functions.
TEST_F(DictionarySearch, ByKindAllOrChildrenOnly) {
    DorerDataNodeList found;
    ASSERT_TRUE(DorerDataDictionary::findByKind(mRoot, true, DorerDataNode::Cb | DorerDataNode::Key, found));
    EXPECT_EQ(found.size(), 96u);
    found.clear();
    EXPECT_FALSE(DorerDataDictionary::findByKind(mRoot, true, DorerDataNode::CbFunction, found));
    ASSERT_TRUE(DorerDataDictionary::findByKind(mRoot, false, DorerDataNode::CbFunction, found));
    EXPECT_EQ(found.size(), 1225u);
    found.clear();
    ASSERT_TRUE(DorerDataDictionary::findByKind(mRoot, false, DorerDataNode::AnyKind, found));
    // The walk does not list the root, so one is added to reach the node total.
    EXPECT_EQ(found.size() + 1, 4658u);  // with the root
}

TEST_F(DictionarySearch, ByIdFindsTheFirstNodeInPreOrder) {
    DorerDataNodeRef node;
    // Both failed lookups leave node empty.
    EXPECT_FALSE(DorerDataDictionary::findById(mRoot, 64, node));
    EXPECT_FALSE(DorerDataDictionary::findById(mRoot, 0x80000000u, node));
    EXPECT_FALSE(node);

    // The structure and its only child share this id; pre-order reaches the parent first, so the
    // parent is returned.
    ASSERT_TRUE(DorerDataDictionary::findById(mRoot, 0x82080002u, node));
    EXPECT_EQ(node->getKind(), DorerDataNode::AdjStruct);
    EXPECT_EQ(node->getName(), CQFString("E2P.AdjustData.TemperatureThresholds.FOT_Critical"));
    ASSERT_EQ(node->getChildren().size(), 1u);
    EXPECT_EQ(node->getChildren()[0]->getId(), 0x82080002u);

    ASSERT_TRUE(DorerDataDictionary::findById(mRoot, 0x43802808u, node));
    EXPECT_EQ(node->getName(), CQFString("COMPASS"));
    ASSERT_TRUE(DorerDataDictionary::findById(mRoot, 7, node));
    EXPECT_EQ(node->getName(), CQFString("HMI"));
}

}  // namespace
