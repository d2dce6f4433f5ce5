/*
 * Compiles a glob pattern ('*', '?', and '[...]' sets with '!' and ranges) into runs of
 * single-character tests split at each '*'. A name matches when the first run fits its start, the
 * last run fits its end, and each middle run fits at its leftmost place between them. Every set is
 * turned once into a 256-entry bitset, so matching never reparses the pattern. The constructor
 * also records the total test count and the last literal of the final run with its distance from
 * the end.
 */
#include "DorerNamePattern.h"

#include <cstring>

namespace {

// Tests c against the set that opens at *pattern ('['), and moves pattern past its closing
// ']'. A set that is never closed ends with the pattern; nothing past its end is read.
bool matchSet(const char*& pattern, char c) {
    const char* p = pattern + 1;
    const bool negated = *p == '!';
    if (negated) ++p;
    const char* const first = p;
    bool member = false;
    // A ']' right after '[' or '[!' is a member rather than the close.
    while (*p != '\0' && (*p != ']' || p == first)) {
        const char low = *p;
        // A range is read only when its end is a real character above its start. For example,
        // "a-c" is a range, while "c-a" reads as the three members 'c', '-' and 'a'.
        const bool isRange = p[1] == '-' && p[2] != '\0' && p[2] != ']' && p[2] > low;
        if (isRange) {
            member = member || (c >= low && c <= p[2]);
            p += 3;
        } else {
            member = member || c == low;
            ++p;
        }
    }
    pattern = *p == ']' ? p + 1 : p;
    return member != negated;
}

}  // namespace

DorerNamePattern::DorerNamePattern(const char* pattern) : mEmpty(pattern == nullptr || *pattern == '\0') {
    // Each '*' opens a run at the next test index, so k stars give k+1 runs. For example, "a*b"
    // gives {0,1} and {1,1}, and a leading '*' leaves the first run empty.
    mRuns.push_back({0, 0});
    for (const char* p = mEmpty ? "" : pattern; *p != '\0';) {
        if (*p == '*') {
            mRuns.push_back({mTests.size(), 0});
            ++p;
            continue;
        }
        Test test{Test::Literal, *p, 0};
        if (*p == '?') {
            test.kind = Test::Any;
            ++p;
        } else if (*p == '[') {
            std::bitset<256> members;
            for (int c = 0; c < 256; ++c) {
                const char* set = p;
                // Each test uses its own copy of the position, so every character is tested from
                // the same '['.
                members[static_cast<size_t>(c)] = matchSet(set, static_cast<char>(c));
            }
            // The membership result is discarded; this call only moves p past the set, or to the
            // end for a set that is never closed.
            matchSet(p, '\0');  // steps over the set
            test.kind = Test::Set;
            test.set = static_cast<unsigned short>(mSets.size());
            mSets.push_back(members);
        } else {
            ++p;
        }
        mTests.push_back(test);
        ++mRuns.back().length;
        // Every test consumes exactly one character, so the test count is the shortest name length
        // that can match.
        ++mShortest;
    }
    const Run& last = mRuns.back();
    // For example, "*ab?" has a last run of a, b and ?. The scan skips '?' and finds 'b' at i
    // equal to 2, giving a distance of 2 from the end.
    for (size_t i = last.length; i > 0; --i) {
        if (mTests[last.first + i - 1].kind != Test::Literal) continue;
        mLastLiteralFromEnd = last.length - (i - 1);
        mLastLiteral = mTests[last.first + i - 1].literal;
        break;
    }
}

// This reads run.length characters from at without a bound check, so the callers must leave that
// many.
bool DorerNamePattern::runMatches(const Run& run, const char* at) const {
    for (size_t i = 0; i < run.length; ++i) {
        const Test& test = mTests[run.first + i];
        const char c = at[i];
        switch (test.kind) {
            case Test::Literal:
                if (c != test.literal) return false;
                break;
            case Test::Any: break;
            case Test::Set:
                if (!mSets[test.set][static_cast<unsigned char>(c)]) return false;
                break;
        }
    }
    return true;
}

bool DorerNamePattern::matchesRuns(const char* name, size_t length) const {
    const Run& first = mRuns.front();
    // Without a star, the name must have exactly as many characters as there are tests.
    if (mRuns.size() == 1) return length == first.length && runMatches(first, name);
    const Run& last = mRuns.back();
    if (!runMatches(last, name + length - last.length) || !runMatches(first, name)) return false;
    // The runs between two '*' each at its leftmost place after the one before.
    size_t from = first.length;
    const size_t end = length - last.length;
    for (size_t r = 1; r + 1 < mRuns.size(); ++r) {
        const Run& run = mRuns[r];
        while (from + run.length <= end && !runMatches(run, name + from)) ++from;
        if (from + run.length > end) return false;
        from += run.length;
    }
    return true;
}

bool DorerNamePattern_match(const char* pattern, const char* name) {
    // A null or empty pattern matches nothing here.
    if (pattern == nullptr || name == nullptr || *pattern == '\0') return false;
    return DorerNamePattern(pattern).matches(name, std::strlen(name));
}
