// Who owns a held brick, and how loose physics bricks are kept from piling up.
#include <glm/geometric.hpp>

#include "shared_state/auto_despawn_physics_bricks.h"
#include "shared_state/owned_physics_bricks_store.h"
#include "shared_state/xr_drop_when_not_owned.h"
#include "tests/world/building_fixture.h"

namespace tessellon::testing {
namespace {

// The answer to the "hold" command. Fields pairs each key with its member, so the names must match
// those in the answer.
struct HeldAnswer {
    std::string event;
    std::string uuid;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("uuid", uuid);
    }
};

class PhysicsBricksTest : public BuildingTest {
public:
    // Creates a networked brick with gravity off, so it stays where it was put and a test alone
    // decides whether it moves. With mine set to false it is created without this client as owner.
    GameObject* Loose(const glm::vec3& at, bool mine = true) {
        NetworkedObjectOptions options;
        options.ownedByThisClient = mine;
        GameObject* brick = room.connection->Instantiate("2x2", at, glm::quat(1, 0, 0, 0), options);
        brick->GetComponent<Rigidbody>()->SetUseGravity(false);
        return brick;
    }
    // Finds the peer's object by the shared network id. It is null before the creation reaches the
    // peer and again after a removal does.
    std::shared_ptr<RoomObject> PeerCopy(const GameObject* brick) const {
        return peer->FindObject(brick->GetComponent<NetworkedObject>()->Id());
    }
};

TEST_F(PhysicsBricksTest, AnEleventhOwnedBrickRemovesTheOldestForEverybody) {
    Join();
    OwnedPhysicsBricksStore& store = *parts.ownedPhysicsBricks;
    std::vector<Handle<GameObject>> bricks;
    for (int i = 0; i < 10; ++i) bricks.emplace_back(Loose({0.2f * static_cast<float>(i), 5, 0}));
    Step();  // every brick offers itself when it starts
    EXPECT_EQ(store.bricks().size(), 10u);
    ASSERT_TRUE(StepUntil([&] { return PeerCopy(bricks[0].Get()) != nullptr; }));
    // The id is read now because the component that holds it is destroyed before the last lookup.
    const std::uint64_t oldest = bricks[0]->GetComponent<NetworkedObject>()->Id();

    // Not owned here, or not networked: nothing changes.
    Loose({0, 7, 0}, false);
    Place("11111111-1111-4111-8111-111111111111", "4x2", {0, 0, 3});
    Step();
    EXPECT_EQ(store.bricks().size(), 10u);
    EXPECT_TRUE(bricks[0]);

    Loose({0, 9, 0});
    Step();
    // The store already holds ten, so the new brick goes in and the oldest leaves in the same
    // step.
    EXPECT_EQ(store.bricks().size(), 10u);
    // The store's count drops before the object is necessarily gone, hence the separate waits for
    // this scene and for the peer.
    ASSERT_TRUE(StepUntil([&] { return !bricks[0]; }));
    ASSERT_TRUE(StepUntil([&] { return peer->FindObject(oldest) == nullptr; }));
    for (std::size_t i = 1; i < bricks.size(); ++i) EXPECT_TRUE(bricks[i]);
}

TEST_F(PhysicsBricksTest, ABrickThatRestsGoesAboutSevenSecondsAfterItStopped) {
    Join();
    // Taken before the bricks are created, so the time measured below covers their whole life.
    const double start = scene.time().time;
    Handle<GameObject> resting(Loose({0, 5, 0}));
    Handle<GameObject> moving(Loose({2, 5, 0}));
    GameObject* brick = resting.Get();
    const std::string uuid = "44444444-4444-4444-8444-444444444444";
    brick->GetComponent<BuildingBrickSync>()->SetUuid(uuid);
    EXPECT_EQ(Stored(uuid), brick);
    // Moving once a second keeps a brick; lying still for 6.9 s does not remove one yet.
    for (int second = 0; second < 7; ++second) {
        // Shifts of 1 cm are enough to count as movement. The first pass sets the position the
        // brick already has, so the first real move comes after one second.
        moving->transform().SetPosition({2.0f + 0.01f * static_cast<float>(second), 5, 0});
        Step(72);
    }
    EXPECT_TRUE(moving);
    ASSERT_TRUE(StepUntil([&] { return !resting; }));
    EXPECT_NEAR(scene.time().time - start, 7.0, 0.1) << "the check after six unchanged ones";
    // Removing the brick also clears its uuid from the registry, so a lookup does not return a
    // destroyed object.
    EXPECT_EQ(Stored(uuid), nullptr);
    // Both bricks are the same age, so it is lying still that removes one, not the time since
    // creation.
    EXPECT_TRUE(moving);
}

TEST_F(PhysicsBricksTest, AHandLetsGoOfABrickAnotherPlayerTakesOver) {
    Join();
    const auto held = Read<HeldAnswer>(Run("hold 2x2"));
    GameObject* brick = Stored(held.uuid);
    ASSERT_TRUE(brick);
    EXPECT_TRUE(brick->GetComponent<NetworkedObject>()->OwnedLocally()) << "the grab took it";
    auto copy = PeerCopy(brick);
    // The peer can only ask for ownership of an object it already knows, so its copy is awaited
    // first.
    ASSERT_TRUE(StepUntil([&] { return (copy = PeerCopy(brick)) != nullptr; }));
    peer->RequestOwnership(*copy);
    ASSERT_TRUE(StepUntil([&] { return !brick->GetComponent<NetworkedObject>()->OwnedLocally(); }));
    // One more step lets the brick react to the lost ownership and leave the hand.
    Step();
    EXPECT_FALSE(Held());
    auto* grab = brick->GetComponent<XRGrabInteractable>();
    // With no interaction layers the brick cannot be selected, which stops the hand from grabbing
    // it back at once from the other player.
    EXPECT_EQ(grab->interactionLayers(), InteractionLayers::Nothing);
    EXPECT_FALSE(manager().SelectEnter(RightHand(), *grab));
    // Two seconds at 72 steps each, plus two steps of margin: 146 steps.
    Step(2 * 72 + 2);
    EXPECT_EQ(grab->interactionLayers(), InteractionLayers::Everything) << "2 s later";
}

TEST_F(PhysicsBricksTest, AGrabWithoutOwnershipLetsGoForHalfASecond) {
    Join();
    // The peer holds a brick whose ownership cannot be taken over.
    ObjectSpec spec;
    spec.templateName = "2x2";
    spec.poses.resize(1);
    spec.poses[0].position = {0, 3, 0};
    spec.models = {BuildingBrickModel::Schema()};
    spec.ownedByThisClient = true;
    // This makes the grab below fail: the hand may select the brick, but ownership stays with the
    // peer.
    spec.preventOwnershipTakeover = true;
    auto object = peer->CreateObject(spec);
    GameObject* copy = nullptr;
    // Waits for the owner as well as for the copy, so that the grab meets a brick known to belong
    // to the peer.
    ASSERT_TRUE(StepUntil([&] {
        for (auto* n : scene.FindObjectsOfType<NetworkedObject>())
            if (n->Id() == object->Id()) copy = &n->gameObject();
        return copy != nullptr &&
               copy->GetComponent<NetworkedObject>()->OwnerId() == peer->ClientId();
    }));
    auto* grab = copy->GetComponent<XRGrabInteractable>();
    manager().SelectEnter(RightHand(), *grab);
    // No step lies between the grab and this check, so the hand lets go within SelectEnter itself.
    EXPECT_FALSE(grab->isSelected());
    EXPECT_TRUE(log.Contains("didn't obtain ownership"));
    EXPECT_EQ(grab->interactionLayers(), InteractionLayers::Nothing);
    // 38 steps at 72 a second are about 0.53 s, just past the half second for which the brick
    // stays blocked.
    Step(38);
    EXPECT_EQ(grab->interactionLayers(), InteractionLayers::Everything);
}

TEST_F(PhysicsBricksTest, APlayerWhoLeavesHoldingABrickLeavesNoOwnedBrickBehind) {
    Join();
    // The peer holds a brick as the picker makes one: owned by whoever grabbed it.
    ObjectSpec spec;
    spec.templateName = "2x2";
    spec.poses.resize(1);
    spec.poses[0].position = {0, 3, 0};
    spec.models = {BuildingBrickModel::Schema()};
    spec.ownedByThisClient = true;
    // This client is still in the room when the peer leaves, so the flag does not remove the
    // brick; resting has to.
    spec.destroyWhenLastClientLeaves = true;
    auto object = peer->CreateObject(spec);
    object->Model(0)->Set(BuildingBrickModel::uuid,
                          std::string("55555555-5555-4555-8555-555555555555"));
    ASSERT_TRUE(
        StepUntil([&] { return Stored("55555555-5555-4555-8555-555555555555") != nullptr; }));
    Handle<GameObject> copy(Stored("55555555-5555-4555-8555-555555555555"));
    // The peer leaves without releasing the brick. Its ownership then falls to nobody, which the
    // wait below confirms before the resting time is stepped through.
    peer->Disconnect();
    peer.reset();
    ASSERT_TRUE(
        StepUntil([&] { return copy->GetComponent<NetworkedObject>()->OwnerId() == NoClient; }));
    for (int i = 0; i < 9 * 72 && copy; ++i) Step();
    EXPECT_FALSE(copy) << "nobody owns it; it rested and went";
    EXPECT_EQ(Stored("55555555-5555-4555-8555-555555555555"), nullptr);
    // The abandoned brick must not end up among the bricks counted as this client's own, where it
    // would use up one of the ten places.
    EXPECT_TRUE(parts.ownedPhysicsBricks->bricks().empty());
}

}  // namespace
}  // namespace tessellon::testing
