/*
 * Pins the JSON form of a brick record: the exact text written, what a partial record reads as,
 * and which inputs are refused. The tests go through ToJson and FromJson only, and a parsed result
 * is asked for Ok() before the record inside it is used.
 */
#include <gtest/gtest.h>

#include "common/brick.h"
#include "platform/engine/json.h"

namespace tessellon {
namespace {

TEST(BrickRecordTest, WritesTheKeysInFieldOrderWithNestedPose) {
    Brick brick;
    brick.uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    brick.color = -1;  // opaque white
    brick.type = "4x2";
    brick.pos = {0.5f, -0.063232f, 0.1f};
    brick.rot = {1.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z
    brick.usingNewColor = true;
    brick.headClientId = -1;
    brick.usingHeadStuff = true;
    EXPECT_EQ(ToJson(brick),
              "{\"uuid\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"matId\":0,\"color\":-1,"
              "\"type\":\"4x2\",\"pos\":{\"x\":0.5,\"y\":-0.063232,\"z\":0.1},"
              "\"rot\":{\"x\":0,\"y\":0,\"z\":0,\"w\":1},\"usingNewColor\":true,"
              "\"headClientId\":-1,\"usingHeadStuff\":true}");
    auto back = FromJson<Brick>(ToJson(brick));
    ASSERT_TRUE(back.Ok()) << back.Error();
    // Comparing the two texts checks every written key at once, including matId, which was not set
    // above and is written as 0.
    EXPECT_EQ(ToJson(*back), ToJson(brick));
}

TEST(BrickRecordTest, LegacyRecordsLeaveMissingKeysAtDefaultsAndIgnoreUnknownOnes) {
    auto brick = FromJson<Brick>(
        R"({"uuid":"a","matId":11,"type":"2x2","pos":{"x":1,"y":2,"z":3},"extra":[1,2]})");
    ASSERT_TRUE(brick.Ok()) << brick.Error();
    EXPECT_EQ(brick->matId, 11);
    EXPECT_EQ(brick->color, 0);
    EXPECT_FALSE(brick->usingNewColor);
    EXPECT_FALSE(brick->usingHeadStuff);
    // A missing rot reads as the all-zero quaternion, not as the identity (1, 0, 0, 0), so it is
    // not a usable rotation.
    EXPECT_EQ(brick->rot, glm::quat(0, 0, 0, 0));
    EXPECT_EQ(brick->pos, glm::vec3(1, 2, 3));
}

TEST(BrickRecordTest, MalformedRecordsAreRefusedWithTheField) {
    // 4294967295 is above the signed 32-bit maximum of 2147483647 and has to be refused, not
    // wrapped to -1.
    for (const char* text : {R"({"matId":"red"})", R"({"pos":{"x":"1"}})",
                             R"({"color":4294967295})", R"({"uuid":)", R"([1,2])"}) {
        auto brick = FromJson<Brick>(text);
        EXPECT_FALSE(brick.Ok()) << text;
        EXPECT_FALSE(brick.Error().empty()) << text;
    }
}

}  // namespace
}  // namespace tessellon
