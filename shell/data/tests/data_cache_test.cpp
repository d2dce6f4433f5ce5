// The pending-change cache: newest value first, commit, reopen after a failed store.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "CDorerDataCache.h"
#include "qf/QFAssert.h"

namespace {

CQFBuffer bytes(std::initializer_list<uint8_t> list) { return CQFBuffer(std::data(list), list.size()); }

TEST(DataCacheTest, PendingValuesWinOverSentOnesAndReopenMergesTheNewer) {
    CDorerDataCache cache;
    cache.addChange(1, 10, bytes({1}));
    cache.addChange(1, 10, bytes({2}));  // same id: one change, second value
    cache.addChange(1, 11, bytes({3}));
    ASSERT_EQ(2u, cache.getPendingChanges(1).size());

    cache.commitPending(1, 5);
    EXPECT_TRUE(cache.getPendingChanges(1).empty());
    CQFBuffer out;
    ASSERT_TRUE(cache.getChange(1, 10, out));
    EXPECT_EQ(bytes({2}), out);

    cache.addChange(1, 11, bytes({4}));  // a new pending set, preferred
    ASSERT_TRUE(cache.getChange(1, 11, out));
    EXPECT_EQ(bytes({4}), out);

    cache.reopenChangeSet(1, 5);
    std::vector<SDorerItemChange> pending = cache.getPendingChanges(1);
    ASSERT_EQ(2u, pending.size());
    EXPECT_EQ(10u, pending[0].mItemId);
    EXPECT_EQ(bytes({4}), pending[1].mData);

    cache.commitPending(1, 6);
    cache.removeChangeSet(1, 7, true);  // no such set: nothing
    EXPECT_TRUE(cache.getChange(1, 10, out));
    cache.removeChangeSet(1, 6, true);
    EXPECT_FALSE(cache.getChange(1, 10, out));
    EXPECT_FALSE(cache.getChange(2, 10, out));

    cache.addChange(0xFFFFFFFF, 10, bytes({1}));  // the pending-set marker is no client key
    EXPECT_FALSE(cache.getChange(0xFFFFFFFF, 10, out));
}

// Several sent sets given back in any order (the server went away): every id ends pending
// with its newest value.
TEST(DataCacheTest, ReopenedSetsKeepTheNewestValueInAnyOrder) {
    for (bool oldestFirst : {true, false}) {
        SCOPED_TRACE(oldestFirst);
        CDorerDataCache cache;
        cache.addChange(1, 10, bytes({1}));
        cache.addChange(1, 11, bytes({1}));
        cache.commitPending(1, 5);
        cache.addChange(1, 10, bytes({2}));
        cache.addChange(1, 12, bytes({2}));
        cache.commitPending(1, 6);
        cache.addChange(1, 12, bytes({3}));
        cache.reopenChangeSet(1, oldestFirst ? 5 : 6);
        cache.reopenChangeSet(1, oldestFirst ? 6 : 5);
        std::vector<SDorerItemChange> pending = cache.getPendingChanges(1);
        std::map<uint32_t, CQFBuffer> values;
        for (const SDorerItemChange& change : pending) values[change.mItemId] = change.mData;
        EXPECT_EQ(3u, pending.size());
        EXPECT_EQ(bytes({2}), values[10]);
        EXPECT_EQ(bytes({1}), values[11]);
        EXPECT_EQ(bytes({3}), values[12]);
        cache.commitPending(1, 7);
        EXPECT_TRUE(cache.getPendingChanges(1).empty());
        cache.removeChangeSet(1, 7, true);
        CQFBuffer out;
        EXPECT_FALSE(cache.getChange(1, 10, out));  // nothing else was left behind
    }
}

TEST(DataCacheTest, ReopeningAnUnknownSetKeepsThePendingChanges) {
    int assertions = 0;
    QFAssert::setObserver([&](const SQFAssertion&) { ++assertions; });
    CDorerDataCache cache;
    cache.addChange(1, 10, bytes({1}));
    cache.reopenChangeSet(1, 99);
    EXPECT_EQ(1, assertions);
    ASSERT_EQ(1u, cache.getPendingChanges(1).size());
    EXPECT_EQ(bytes({1}), cache.getPendingChanges(1)[0].mData);
    QFAssert::setObserver(nullptr);
}

constexpr uint32_t kBlock = 63;
constexpr uint32_t multiByte(uint32_t byte, uint32_t length) { return (1u << 30) | (1u << 29) | (kBlock << 23) | (byte << 11) | length; }
constexpr uint32_t bitField(uint32_t byte, uint32_t mask) { return (1u << 30) | (kBlock << 23) | (byte << 11) | (mask << 3); }
constexpr uint32_t kOtherBlock = (1u << 30) | (1u << 29) | (7u << 23) | 1;

std::vector<uint32_t> ids(const std::vector<SDorerItemChange>& changes) {
    std::vector<uint32_t> found;
    for (const SDorerItemChange& change : changes) found.push_back(change.mItemId);
    return found;
}

// The service writes a set in order: whatever shares bits with an earlier change comes after
// it, and a whole block drops the changes of its functions before it.
TEST(DataCacheTest, ChangesThatShareBitsStandInTheOrderTheyWereSet) {
    const uint32_t first = multiByte(0, 1), pair = multiByte(0, 2), low = bitField(0, 0x01), high = bitField(0, 0x80);
    const struct {
        const char* name;
        std::vector<SDorerItemChange> sets;
        std::vector<uint32_t> pending;
    } cases[] = {
        {"function, block, function", {{first, bytes({0x11})}, {kBlock, bytes({0x22, 0, 0, 0})}, {first, bytes({0x33})}}, {kBlock, first}},
        {"block after functions", {{first, bytes({1})}, {low, bytes({1})}, {kBlock, bytes({2, 0, 0, 0})}}, {kBlock}},
        {"field inside a pair", {{low, bytes({1})}, {pair, bytes({4, 5})}, {low, bytes({0})}}, {pair, low}},
        {"pair over a field", {{low, bytes({1})}, {pair, bytes({4, 5})}}, {pair}},
        {"bits apart keep their places", {{low, bytes({1})}, {high, bytes({1})}, {low, bytes({0})}}, {low, high}},
        {"other blocks and keys apart", {{first, bytes({1})}, {0xF0001002, bytes({1})}, {kOtherBlock, bytes({1})}, {first, bytes({2})}},
         {first, 0xF0001002, kOtherBlock}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDorerDataCache cache;
        for (const SDorerItemChange& change : c.sets) cache.addChange(1, change.mItemId, change.mData);
        const std::vector<SDorerItemChange> pending = cache.getPendingChanges(1);
        EXPECT_EQ(c.pending, ids(pending));
        EXPECT_EQ(c.sets.back().mData, pending[std::find(c.pending.begin(), c.pending.end(), c.sets.back().mItemId) - c.pending.begin()].mData);
    }
}

// A block sent first, a function of it sent later, the first store failed: the block goes
// again last and must carry the later function's byte.
TEST(DataCacheTest, AReopenedBlockKeepsWhatALaterSetWroteInIt) {
    CDorerDataCache cache;
    cache.addChange(1, kBlock, bytes({0x22, 0x01, 0x02, 0x03}));
    cache.commitPending(1, 5);
    cache.addChange(1, bitField(1, 0xF0), bytes({0x0A}));
    cache.commitPending(1, 6);
    cache.reopenChangeSet(1, 5);
    std::vector<SDorerItemChange> changes = cache.getCodingChanges(1, kBlock);
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(bitField(1, 0xF0), changes[0].mItemId);  // the sent set, then the reopened one
    EXPECT_EQ(bytes({0x22, 0xA1, 0x02, 0x03}), changes[1].mData);

    cache.addChange(1, multiByte(0, 2), bytes({7, 7}));
    cache.commitPending(1, 7);
    cache.addChange(1, kBlock, bytes({9, 9, 9, 9}));
    cache.commitPending(1, 8);
    cache.reopenChangeSet(1, 7);  // the later block covers it whole: nothing of it comes back
    EXPECT_TRUE(cache.getPendingChanges(1).empty());
    EXPECT_EQ((std::vector<uint32_t>{bitField(1, 0xF0), kBlock}), ids(cache.getCodingChanges(1, kBlock)));
}

}  // namespace
