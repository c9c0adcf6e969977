#include "platform/physics/internal/relocating_array.h"

#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

namespace tessellon::physics {
namespace {

struct alignas(64) Record {
    int32_t id = -1;
    float value = 0.5f;
};

bool Holds(const RelocatingArray<Record>& array, std::size_t count) {
    if (array.size() != count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (array[i].id != static_cast<int32_t>(i) || array[i].value != 0.5f) return false;
    }
    return true;
}

// Growing past the heap into mapped pages, and those pages moving as it grows on, keeps every
// element where it was and the storage aligned for the element.
TEST(RelocatingArrayTest, GrowingKeepsWhatItHolds) {
    const std::size_t perMegabyte = RelocatingArray<Record>::LargeBytes / sizeof(Record);
    for (const std::size_t count :
         {std::size_t{1}, perMegabyte - 1, perMegabyte, 5 * perMegabyte}) {
        RelocatingArray<Record> array;
        for (std::size_t i = 0; i < count; ++i) array.emplace_back().id = static_cast<int32_t>(i);
        EXPECT_TRUE(Holds(array, count)) << count;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.data()) % alignof(Record), 0u) << count;

        // resize adds default elements; a moved-from array is empty and usable.
        array.resize(count + 3);
        EXPECT_EQ(array[count + 2].id, -1);
        array.resize(count);
        RelocatingArray<Record> moved = std::move(array);
        EXPECT_TRUE(Holds(moved, count)) << count;
        EXPECT_TRUE(array.empty());
        array.push_back(Record{0, 0.5f});
        EXPECT_TRUE(Holds(array, 1));
    }
}

}  // namespace
}  // namespace tessellon::physics
