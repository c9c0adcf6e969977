/*
 * Checks that BrickId makes well-formed version-4 UUIDs that do not repeat, within one thread or
 * across several, and that their random digits really vary.
 */
#include "shared_state/brick_id.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tessellon {
namespace {

// A lower-case version-4 GUID: 8-4-4-4-12 hex digits, version digit 4, variant 8, 9, a or b.
::testing::AssertionResult IsBrickUuid(const std::string& id) {
    if (id.size() != 36) return ::testing::AssertionFailure() << id << " has length " << id.size();
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        // One comparison catches both mistakes: a hyphen missing from its place and a hyphen
        // anywhere else.
        if (hyphenPlace != (c == '-')) {
            return ::testing::AssertionFailure() << id << ": unexpected '" << c << "' at " << i;
        }
        if (!hyphenPlace && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return ::testing::AssertionFailure() << id << ": not a lower-case hex digit at " << i;
        }
    }
    if (id[14] != '4') return ::testing::AssertionFailure() << id << ": not version 4";
    if (std::string("89ab").find(id[19]) == std::string::npos) {
        return ::testing::AssertionFailure() << id << ": not the standard variant";
    }
    return ::testing::AssertionSuccess();
}

TEST(BrickId, MakesWellFormedDistinctUuids) {
    std::set<std::string> seen;
    for (int i = 0; i < 20000; ++i) {
        const std::string id = BrickId::FetchNewBrickID();
        ASSERT_TRUE(IsBrickUuid(id));
        ASSERT_TRUE(seen.insert(id).second) << "repeated " << id;
    }
}

// Sorts the characters seen by position. Hyphens and the version digit must show one value, the
// variant digit four and the others all sixteen. With 2000 ids, the chance that a working
// generator misses a value is negligible.
TEST(BrickId, EveryRandomDigitVaries) {
    // A digit stuck at one value (a byte never filled, a shift gone wrong) shows up here.
    std::vector<std::set<char>> digits(36);
    for (int i = 0; i < 2000; ++i) {
        const std::string id = BrickId::FetchNewBrickID();
        for (std::size_t d = 0; d < id.size(); ++d) digits[d].insert(id[d]);
    }
    for (std::size_t d = 0; d < digits.size(); ++d) {
        SCOPED_TRACE(d);
        if (d == 8 || d == 13 || d == 18 || d == 23 || d == 14) {
            EXPECT_EQ(digits[d].size(), 1u);
        } else if (d == 19) {
            EXPECT_EQ(digits[d].size(), 4u);
        } else {
            EXPECT_EQ(digits[d].size(), 16u);
        }
    }
}

TEST(BrickId, ThreadsDoNotRepeatEachOther) {
    constexpr int PerThread = 5000;
    std::vector<std::vector<std::string>> made(4);
    std::vector<std::thread> threads;
    for (auto& list : made) {
        // Each thread appends to its own list, so no lock is needed. The outer vector has its full
        // size beforehand, which keeps the references valid.
        threads.emplace_back([&list] {
            for (int i = 0; i < PerThread; ++i) list.push_back(BrickId::FetchNewBrickID());
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::string> all;
    for (const auto& list : made) all.insert(list.begin(), list.end());
    // The set drops duplicates, so one id shared by two threads would make it smaller than 4 *
    // 5000 = 20000.
    EXPECT_EQ(all.size(), made.size() * PerThread);
}

}  // namespace
}  // namespace tessellon
