// The held brick's shared model: colours, the attached flag and the uuid that makes a placed
// brick give way to the held brick that stands for it.
#include "catalogue/brick_color_map.h"
#include "common/game_events.h"
#include "tests/world/building_fixture.h"

namespace tessellon::testing {
namespace {

// Adds bricks that the second client, the peer, creates, and a lookup for the object that stands
// for such a brick in this client's scene.
class BrickModelTest : public BuildingTest {
public:
    // A held brick made by the peer, as another player's picker or take makes one; the model
    // is set before the scene hears of the object unless `afterwards`.
    std::shared_ptr<RoomObject> PeerHeldBrick(const std::string& uuid, bool newColors = true,
                                              std::int32_t color = -16776961,
                                              std::int32_t matId = 0) {
        ObjectSpec spec;
        spec.templateName = "4x2";
        spec.poses.resize(1);
        spec.poses[0].position = {0, 1, 0};
        spec.models = {BuildingBrickModel::Schema()};
        spec.destroyWhenLastClientLeaves = true;
        auto object = peer->CreateObject(spec);
        RoomModel& model = *object->Model(0);
        model.Set(BuildingBrickModel::matId, matId);
        model.Set(BuildingBrickModel::usingNewColors, newColors);
        model.Set(BuildingBrickModel::color, color);
        model.Set(BuildingBrickModel::uuid, uuid);
        return object;
    }
    // The peer's object and the scene's copy share a network id. The result is null until the
    // creation has arrived here, so callers poll it with StepUntil.
    GameObject* SceneCopy(const RoomObject& object) {
        for (auto* networked : scene.FindObjectsOfType<NetworkedObject>()) {
            if (networked->Id() == object.Id()) return &networked->gameObject();
        }
        return nullptr;
    }
};

TEST_F(BrickModelTest, AHeldBrickFromAnotherPlayerReplacesThePlacedBrickOfItsUuid) {
    Join();
    const std::string uuid = "11111111-1111-4111-8111-111111111111";
    // A Handle tests false once its object is destroyed, whereas a plain pointer would dangle
    // after the replacement below.
    Handle<GameObject> placed(Place(uuid, "4x2", {0, 0, 0.5f}));
    std::vector<std::string> notices;
    GameEvents::SetListener([&](const std::string& line) { notices.push_back(line); });
    auto object = PeerHeldBrick(uuid);
    ASSERT_TRUE(StepUntil([&] { return SceneCopy(*object) != nullptr; }));
    GameObject* held = SceneCopy(*object);
    ASSERT_TRUE(StepUntil([&] { return Stored(uuid) == held; }));
    // Replacement has two stages: the placed brick stops being drawn as soon as the uuid belongs
    // to the held one, and the object itself goes a little later.
    EXPECT_FALSE(placed->GetComponent<BrickAttach>()->meshRenderer->enabled()) << "hidden at once";
    Step(2);  // two end-of-frame waits
    EXPECT_FALSE(placed);
    EXPECT_EQ(held->GetComponent<BrickUuid>()->uuid, uuid);
    EXPECT_EQ(ColorInt::Color32ToInt(held->GetComponent<BrickAttach>()->Color()), -16776961);
    // The listener refers to a local vector, so it is removed before the test ends.
    GameEvents::SetListener({});
    // Exactly one notice is expected, and it names the peer as the client, although the removal
    // took place in this scene.
    EXPECT_EQ(notices, std::vector<std::string>{"{\"notice\":\"brick-removed\",\"uuid\":\"" + uuid +
                                                "\",\"type\":\"4x2\",\"clientId\":" +
                                                std::to_string(peer->ClientId()) + "}"});
}

TEST_F(BrickModelTest, ABrickWithANewUuidRemovesNothingAndIsRegistered) {
    Join();
    GameObject* placed = Place("11111111-1111-4111-8111-111111111111", "4x2", {0, 0, 0.5f});
    const std::string fresh = "22222222-2222-4222-8222-222222222222";
    auto object = PeerHeldBrick(fresh);
    ASSERT_TRUE(StepUntil([&] { return Stored(fresh) != nullptr; }));
    // Four steps are more than the two that a replacement needs in the test above, so a wrong
    // removal would have happened by now.
    Step(4);
    EXPECT_EQ(Stored("11111111-1111-4111-8111-111111111111"), placed);
    EXPECT_EQ(Stored(fresh), SceneCopy(*object));
}

// While usingNewColors is false the colour comes from matId, here 4, and changes to the colour int
// have no effect. Turning the flag on makes the int count.
TEST_F(BrickModelTest, PaletteColoursHoldWhileNewColoursAreOff) {
    Join();
    auto object = PeerHeldBrick("33333333-3333-4333-8333-333333333333", false, -16776961, 4);
    ASSERT_TRUE(StepUntil([&] { return SceneCopy(*object) != nullptr; }));
    Settle(5);
    const BrickAttach& attach = *SceneCopy(*object)->GetComponent<BrickAttach>();
    EXPECT_EQ(attach.Color(), *BrickColorMap::ColorFromID(4));
    object->Model(0)->Set(BuildingBrickModel::color, -65536);
    Settle(10);
    EXPECT_EQ(attach.Color(), *BrickColorMap::ColorFromID(4)) << "the colour int is ignored";
    object->Model(0)->Set(BuildingBrickModel::usingNewColors, true);
    // Differs from the -65536 that was ignored, so the wait can only end when a value set after
    // the switch is applied.
    object->Model(0)->Set(BuildingBrickModel::color, -256);
    ASSERT_TRUE(StepUntil([&] { return ColorInt::Color32ToInt(attach.Color()) == -256; }));
}

TEST_F(BrickModelTest, AttachedDrivesTheBodyAndAFreshModelStartsDetached) {
    Join();
    NetworkedObjectOptions mine;
    mine.ownedByThisClient = true;
    GameObject* brick = room.connection->Instantiate("4x2", {0, 2, 0}, glm::quat(1, 0, 0, 0), mine);
    auto* sync = brick->GetComponent<BuildingBrickSync>();
    int changes = 0;
    sync->model()->Subscribe(BuildingBrickModel::attached, [&](RoomModel&, auto&) { ++changes; });
    auto* body = brick->GetComponent<Rigidbody>();
    // Set by hand so that the next call has something to disturb: if SetAttached(false) acted on a
    // model that is already false, the body would stop being kinematic.
    body->SetIsKinematic(true);
    sync->SetAttached(false);
    EXPECT_EQ(changes, 0) << "already false: no change";
    EXPECT_TRUE(body->isKinematic());
    sync->SetAttached(true);
    EXPECT_TRUE(body->isKinematic());
    // Only a real change from true to false frees the body. The counter went from 0 to 1 on
    // attaching and reaches 2 here.
    sync->SetAttached(false);
    EXPECT_FALSE(body->isKinematic());
    EXPECT_EQ(changes, 2);
}

TEST_F(BrickModelTest, WithoutAModelTheOperationsSayWhyAndChangeNothing) {
    // Created through the scene and not through the room connection, so the brick has no shared
    // model.
    GameObject* brick = scene.Instantiate("4x2", {0, 2, 0}, glm::quat(1, 0, 0, 0));
    auto* sync = brick->GetComponent<BuildingBrickSync>();
    sync->EnableNewColors();
    sync->SetColor(5);
    sync->SetAttached(true);
    sync->SetUuid("11111111-1111-4111-8111-111111111111");
    EXPECT_EQ(log.Count(LogLevel::Error, "WHY IS MODEL NULL"), 3);
    // Without a model the uuid must not reach the registry either, or a lookup would find a brick
    // that other players know nothing about.
    EXPECT_EQ(Stored("11111111-1111-4111-8111-111111111111"), nullptr);
}

TEST_F(BrickModelTest, AHeldBrickWithoutItsSharedModelIsHarmlessAndGoesWhenItRests) {
    Join();
    ObjectSpec spec;
    spec.templateName = "4x2";
    spec.poses.resize(1);
    spec.poses[0].position = {0, 1, 0};
    auto object = peer->CreateObject(spec);  // no model at all
    ASSERT_TRUE(StepUntil([&] { return SceneCopy(*object) != nullptr; }));
    // Held by a Handle because the loop below has to notice when the object is destroyed.
    Handle<GameObject> copy(SceneCopy(*object));
    EXPECT_EQ(copy->GetComponent<BuildingBrickSync>()->model(), nullptr);
    // Nobody owns it: it rests where it is and the despawn takes it away for everybody.
    for (int i = 0; i < 9 * 72 && copy; ++i) Step();
    // The loop allows nine seconds at 72 steps a second, more than the roughly seven after which a
    // resting brick is removed, and stops early once the copy is gone.
    EXPECT_FALSE(copy);
    // The removal has to reach the peer too, although the peer created the object.
    ASSERT_TRUE(StepUntil([&] { return peer->FindObject(object->Id()) == nullptr; }));
}

}  // namespace
}  // namespace tessellon::testing
