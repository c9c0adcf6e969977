// Bricks that leave the build: the volume that removes falling bricks, the hammer, and the
// decorative falling bricks.
#include <glm/geometric.hpp>

#include "platform/engine/math.h"
#include "platform/physics/box_collider.h"
#include "snapping/falling_brick_lower_trigger.h"
#include "snapping/hammer.h"
#include "tests/world/building_fixture.h"

namespace tessellon::testing {
namespace {

class StrayBricksTest : public BuildingTest {};

TEST_F(StrayBricksTest, ABrickFallingOutOfTheWorldGoesForEverybodyAndOtherThingsFallOn) {
    Join();
    NetworkedObjectOptions mine;
    mine.ownedByThisClient = true;
    // The handle turns false once the brick is destroyed, which the wait below relies on; a plain
    // pointer would dangle.
    Handle<GameObject> brick(
        room.connection->Instantiate("2x2", {0, -35, 0}, glm::quat(1, 0, 0, 0), mine));
    const std::string uuid = "66666666-6666-4666-8666-666666666666";
    brick->GetComponent<BuildingBrickSync>()->SetUuid(uuid);
    // Taken while the brick exists, because the id is what the peer is asked for after the brick
    // is gone.
    const std::uint64_t id = brick->GetComponent<NetworkedObject>()->Id();
    GameObject* crate = scene.CreateGameObject("Crate");
    crate->transform().SetPosition({3, -35, 0});
    crate->AddComponent<BoxCollider>()->SetSize(glm::vec3(0.2f));
    crate->AddComponent<Rigidbody>();
    // The peer must have seen the brick first, or its absence later would prove nothing.
    ASSERT_TRUE(StepUntil([&] { return peer->FindObject(id) != nullptr; }));

    ASSERT_TRUE(StepUntil([&] { return !brick; }));
    EXPECT_EQ(Stored(uuid), nullptr);
    ASSERT_TRUE(StepUntil([&] { return peer->FindObject(id) == nullptr; }));
    EXPECT_LT(crate->transform().position().y, -40.0f) << "the crate is in the volume, untouched";
    EXPECT_TRUE(crate->activeSelf());
}

TEST_F(StrayBricksTest, AHammerBlowKnocksPlacedBricksWithinThreeMetresLooseOnce) {
    Join();
    Place("11111111-1111-4111-8111-111111111111", "4x2", {0, 0, 0});
    // A 4x2 is four pitches long, so this brick lies end to end with the first, and the hammer at
    // 2P comes down over the seam. The third, at 2 m, is inside the 3 m radius without being hit,
    // and the fourth, at 5 m, is outside it.
    Place("22222222-2222-4222-8222-222222222222", "4x2", {4 * P, 0, 0});
    Place("33333333-3333-4333-8333-333333333333", "4x2", {2.0f, 0, 0});
    Place("44444444-4444-4444-8444-444444444444", "4x2", {5.0f, 0, 0});
    // Dropped so that it lands on the first two at once (a slow blow).
    GameObject* hammer = scene.Instantiate("Hammer", {2 * P, 0.3f, 0}, glm::quat(1, 0, 0, 0));
    hammer->transform().SetRotation(math::AngleAxis(90, glm::vec3(0, 0, 1)));
    ASSERT_TRUE(
        StepUntil([&] { return Networked(Stored("11111111-1111-4111-8111-111111111111")); }));
    Settle(5);
    for (const char* uuid :
         {"11111111-1111-4111-8111-111111111111", "22222222-2222-4222-8222-222222222222",
          "33333333-3333-4333-8333-333333333333"}) {
        GameObject* loose = Stored(uuid);
        ASSERT_TRUE(Networked(loose)) << uuid;
        EXPECT_TRUE(loose->GetComponent<NetworkedObject>()->OwnedLocally());
        EXPECT_FALSE(loose->GetComponent<Rigidbody>()->isKinematic());
    }
    EXPECT_FALSE(Networked(Stored("44444444-4444-4444-8444-444444444444"))) << "5 m away";
    // Waits for the three requests and then lets 30 more steps pass, so that a brick removed twice
    // would show up as a fourth request.
    ASSERT_TRUE(StepUntil([&] { return http.ReceivedCount("/remove-bricks") >= 3; }));
    Settle(30);
    EXPECT_EQ(http.ReceivedCount("/remove-bricks"), 3u) << "one blow, each brick once";
}

TEST_F(StrayBricksTest, TheLowerTriggerPutsAFallenDecorationBackUp) {
    GameObject* parentObject = scene.CreateGameObject("Decoration");
    parentObject->transform().SetLocalPosition({1, -5, 2});
    GameObject* body = scene.CreateGameObject("Body", &parentObject->transform());
    auto* box = body->AddComponent<BoxCollider>();
    GameObject* floor = scene.CreateGameObject("LowerTrigger");
    auto* trigger = floor->AddComponent<FallingBrickLowerTrigger>();
    // Called directly with the child's collider, with no physics step. It is the parent that must
    // move: its height goes from -5 to 40 while x and z stay 1 and 2.
    trigger->OnTriggerEnter(*box);
    EXPECT_EQ(parentObject->transform().localPosition(), glm::vec3(1, 40, 2));
}

}  // namespace
}  // namespace tessellon::testing
