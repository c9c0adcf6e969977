#include "platform/physics/internal/chunked_array.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace tessellon::physics {
namespace {

struct Record {
    int32_t id = -1;
    bool dirty = false;
};

// Elements stay where they are as chunks are added (references taken before stay good), a pass
// visits them in order, and a new element starts as a default one.
TEST(ChunkedArrayTest, ElementsNeverMoveAndStartDefault) {
    using Array = ChunkedArray<Record, 4>;  // chunks of 16
    Array array;
    Record& first = array.emplace_back();
    first.id = 0;
    for (int32_t i = 1; i < 100; ++i) array.emplace_back().id = i;
    EXPECT_EQ(&first, &array[0]);
    EXPECT_EQ(array.size(), 100u);
    std::vector<int32_t> seen;
    for (const Record& record : static_cast<const Array&>(array)) seen.push_back(record.id);
    ASSERT_EQ(seen.size(), 100u);
    for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);

    array.clear();
    EXPECT_TRUE(array.empty());
    const Record& again = array.emplace_back();
    EXPECT_EQ(again.id, -1);
    EXPECT_FALSE(again.dirty);
}

}  // namespace
}  // namespace tessellon::physics
