/*
 * Checks how a brick record becomes a placed brick: its pose, colour and parent, its store entry,
 * the click it makes and the meshes of the bricks around it. Tests call the creator directly or
 * through the fixture's Place, then look at what creation shares with the rest of the world: the
 * store, the recalculator's queue and the list of played sounds. The flag passed along with a
 * record says whether neighbours are recalculated too. Shown meshes change only once a step has
 * worked off the queue, so a step comes before each mesh check.
 */
#include <gtest/gtest.h>

#include "catalogue/brick_color_map.h"
#include "platform/room/room_connection.h"
#include "tests/world/brick_world_fixture.h"

namespace tessellon::testing {
namespace {

using CreatorTest = BrickWorldTest;

TEST_F(CreatorTest, MakesARegisteredWorldBrickAtTheRecordsPoseInItsColour) {
    const glm::quat turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    // The colour int -16777216 is 0xFF000000: alpha 255 and the other three channels 0, which is
    // the opaque black expected below.
    auto record = Record("u-1", "4x2", {1.0f, FloorBrickY, 2.0f}, -16777216, turn);
    GameObject* brick = PlacedBrickCreator::CreateFromBrickObject(record, true);
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick->name(), "4x2 - Placed");
    EXPECT_EQ(brick->transform().parent(), nullptr);
    EXPECT_NEAR(glm::distance(brick->transform().position(), record.pos), 0.0f, 1e-6f);
    // The dot product of two unit quaternions is 1 when they are the same rotation, so one number
    // compares all four components with room for rounding.
    EXPECT_NEAR(glm::dot(brick->transform().rotation(), turn), 1.0f, 1e-6f);
    EXPECT_EQ(store->Get("u-1"), brick);
    EXPECT_EQ(Attach(brick).GetUuid(), "u-1");
    EXPECT_EQ(Attach(brick).Color(), Color32(0, 0, 0, 255));
    EXPECT_EQ(Attach(brick).headClientId, -1);
    EXPECT_EQ(countText->text(), "1");
}

TEST_F(CreatorTest, HeadClientIdCountsOnlyWithUsingHeadStuff) {
    auto record = Record("u-2", "2x2", {0.3f, 0.4f, 0.5f});
    record.usingHeadStuff = false;
    // No avatar exists for client 5. The brick is still made because the flag is off, and its
    // stored id falls back to -1.
    record.headClientId = 5;
    GameObject* brick = PlacedBrickCreator::CreateFromBrickObject(record, false);
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick->transform().parent(), nullptr);
    EXPECT_EQ(Attach(brick).headClientId, -1);
    EXPECT_NEAR(glm::distance(brick->transform().position(), record.pos), 0.0f, 1e-6f);
}

TEST_F(CreatorTest, LegacyRecordsTakeThePaletteColourAndIgnoreTheColourInt) {
    // The colour int -1 has every bit set, opaque white, so a result of (0, 0, 1, 255) can only
    // have come from palette entry 11.
    auto record = Record("u-3", "2x2", {0, 1, 0}, -1);
    record.usingNewColor = false;
    record.matId = 11;
    GameObject* brick = PlacedBrickCreator::CreateFromBrickObject(record, false);
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(Attach(brick).Color(), Color32(0, 0, 1, 255));
}

TEST_F(CreatorTest, ARecordWithoutARotationStandsUpright) {
    auto record = Record("u-4", "2x2", {0, 1, 0});
    // Four zeros have no length and so describe no rotation. The glm constructor takes w first,
    // which makes (1, 0, 0, 0) the upright pose expected below.
    record.rot = glm::quat(0, 0, 0, 0);
    GameObject* brick = PlacedBrickCreator::CreateFromBrickObject(record, false);
    ASSERT_NE(brick, nullptr);
    EXPECT_NEAR(glm::dot(brick->transform().rotation(), glm::quat(1, 0, 0, 0)), 1.0f, 1e-6f);
}

// A record that cannot become a brick ends only its own creation: an error, no object, no
// store entry, and the next record still works.
TEST_F(CreatorTest, RefusedRecordsCreateAndRegisterNothing) {
    struct Case {
        const char* what;
        Brick record;
        const char* logged;
    };
    auto unknownType = Record("bad-1", "2x4", {0, 0, 0});
    auto legacyHigh = Record("bad-2", "2x2", {0, 0, 0});
    legacyHigh.usingNewColor = false;
    legacyHigh.matId = 15;
    // Copied after the colour flag is cleared, so this record is a legacy one too and only its
    // uuid and id differ.
    auto legacyNegative = legacyHigh;
    legacyNegative.uuid = "bad-3";
    legacyNegative.matId = -1;
    auto emptyType = Record("bad-4", "", {0, 0, 0});
    auto ghostHead = Record("bad-5", "2x2", {0, 0, 0});
    ghostHead.headClientId = 7;
    const std::vector<Case> cases = {
        {"unknown type", unknownType, "2x4"},
        {"matId 15", legacyHigh, "material id 15"},
        {"matId -1", legacyNegative, "material id -1"},
        {"empty type", emptyType, "no placed-brick template"},
        {"head without avatar", ghostHead, "Got a brick parented to a user that no longer exists!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        // Counted afresh for each case, so that an object created and then abandoned on the way to
        // the refusal would be noticed.
        const size_t objects = scene.objectCount();
        EXPECT_EQ(PlacedBrickCreator::CreateFromBrickObject(c.record, true), nullptr);
        EXPECT_EQ(scene.objectCount(), objects);
        EXPECT_EQ(store->Count(), 0u);
        EXPECT_EQ(recalculator->pendingCount(), 0u);
        EXPECT_GE(log.Count(LogLevel::Error, c.logged), 1);
    }
    // The steps give a delayed click time to play before the list is checked; the good record
    // afterwards shows that no refusal left the creator stuck.
    Step(2);
    EXPECT_TRUE(sounds->played.empty());
    EXPECT_NE(Place("good", "2x2", {0, FloorBrickY, 0}), nullptr);
}

TEST_F(CreatorTest, AHeadClientWithoutAnAvatarInTheRoomIsRefused) {
    // The registry is the room connection's; a client that is not in the room has no avatar.
    GameObject* service = scene.CreateGameObject("RoomService");
    service->SetTag("RoomService");
    service->AddComponent<RoomConnection>();
    auto record = Record("h-1", "1x1", {0, 0.1f, 0});
    record.headClientId = 3;
    EXPECT_EQ(PlacedBrickCreator::CreateFromBrickObject(record, false), nullptr);
    EXPECT_TRUE(log.Contains("Got a brick parented to a user that no longer exists!"));
    EXPECT_EQ(store->Get("h-1"), nullptr);
}

TEST_F(CreatorTest, ClicksOnlyWhenNotLoadingAndEnabledOnCarpetOrOnBricks) {
    Place("floor", "2x2", {0, FloorBrickY, 0});
    ASSERT_EQ(sounds->played.size(), 1u);
    EXPECT_EQ(sounds->played[0].clipName, "BrickCarpet1");
    Place("stacked", "2x2", {0, FloorBrickY + Layer, 0});
    ASSERT_EQ(sounds->played.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // name begins with BrickSnap, whichever variant was played.
    EXPECT_EQ(sounds->played[1].clipName.rfind("BrickSnap", 0), 0u);
    EXPECT_NEAR(sounds->played[1].position.y, FloorBrickY + Layer, 1e-6f);

    // Each of the two silent bricks has a single reason for silence: the first is loading with
    // clicks enabled, the second is not loading but has them disabled. The count therefore stays
    // at 2.
    loading = true;
    clickSounds = true;
    Place("loading", "2x2", {1, FloorBrickY, 0});
    loading = false;
    clickSounds = false;
    Place("muted", "2x2", {2, FloorBrickY, 0});
    EXPECT_EQ(sounds->played.size(), 2u);
}

TEST_F(CreatorTest, DownloadedBricksLeaveTheirNeighboursAlone) {
    Place("below", "2x2", {0, FloorBrickY, 0}, false);
    Step();
    EXPECT_EQ(ShownMesh(store->Get("below")), "2x2NNNN-bottomcovered");
    // Without recalculation only the new brick itself is queued.
    Place("above", "2x2", {0, FloorBrickY + Layer, 0}, false);
    // Checked before the step, which empties the queue.
    EXPECT_EQ(recalculator->pendingCount(), 1u);
    Step();
    // The four letters stand for the four studs. The lower brick still shows N for each although
    // they are now covered, because nothing queued it.
    EXPECT_EQ(ShownMesh(store->Get("below")), "2x2NNNN-bottomcovered");
    EXPECT_EQ(ShownMesh(store->Get("above")), "2x2NNNN-bottomcovered");
    // A live creation tells the neighbours.
    Place("top", "2x2", {0, FloorBrickY + 2 * Layer, 0}, true);
    Step();
    EXPECT_EQ(ShownMesh(store->Get("above")), "2x2YYYY-bottomcovered");
}

}  // namespace
}  // namespace tessellon::testing
