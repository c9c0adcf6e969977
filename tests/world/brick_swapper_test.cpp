// The swap between held and placed bricks, seen from the scene that swaps and from another
// player of the room (the peer): what is announced, stored, made and removed, and when.
#include <glm/geometric.hpp>

#include "tests/world/building_fixture.h"
#include "world/brick_swapper.h"
#include "world/room_message.h"
#include "world/tutorial_state.h"

namespace tessellon::testing {
namespace {

// The JSON answer of the hold command, read through Read. Fields ties each key to its member, so a
// key renamed in the command has to be renamed here too.
struct HeldAnswer {
    std::string event;
    std::string uuid;
    std::string type;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("uuid", uuid);
        v("type", type);
    }
};
// The JSON answer of the release command. snapped starts as false, so an answer without that key
// counts as a brick that did not snap.
struct ReleasedAnswer {
    std::string event;
    std::string uuid;
    bool snapped = false;
    std::vector<float> pos;
    std::vector<float> rot;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("uuid", uuid);
        v("snapped", snapped);
        v("pos", pos);
        v("rot", rot);
    }
};

// Angle in degrees between two rotations, as twice the arc cosine of their dot product. The
// absolute value is needed because q and -q are the same rotation, and the cap at 1 keeps a
// rounding excess from making acos return NaN. For the identity and a quarter turn the dot product
// is about 0.7071, its arc cosine 45 degrees and the result 90.
float Turn(const glm::quat& a, const glm::quat& b) {
    return glm::degrees(2.0f * std::acos(std::min(1.0f, std::fabs(glm::dot(a, b)))));
}

class SwapTest : public BuildingTest {
public:
    // Holds a brick of the type over the 2x4 "target" placed at (0, 0, 0.5) and lets go.
    ReleasedAnswer PlaceOnTarget(const std::string& type, std::string* uuid = nullptr) {
        // hold is refused outside a room, so Join has to come first. The uuid is taken from this
        // answer because it also names the brick once it is placed.
        const auto held = Read<HeldAnswer>(Run("hold " + type));
        if (uuid) *uuid = held.uuid;
        // Slightly off the target's grid and turned by 3 on purpose: only snapping can bring the
        // brick to exactly x 0, z 0.5 and no rotation.
        Run("hand 0.01 0.08 0.51 0 3 0");
        return Read<ReleasedAnswer>(Run("release"));
    }
};

TEST_F(SwapTest, ASnappedBrickIsAnnouncedStoredMadeHereAndGoneAsAHeldBrick) {
    Join();
    GameObject* target = Place("11111111-1111-4111-8111-111111111111", "4x2", {0, 0, 0.5f});
    std::string uuid;
    const ReleasedAnswer released = PlaceOnTarget("4x2", &uuid);
    ASSERT_TRUE(released.snapped);
    EXPECT_EQ(released.uuid, uuid);

    // Here: a placed brick exactly one layer up, on the target's grid, registered.
    GameObject* placed = Stored(uuid);
    ASSERT_TRUE(placed);
    // The NetworkedObject component tells the two forms apart: a held brick has one, a placed
    // brick does not.
    EXPECT_FALSE(Networked(placed));
    EXPECT_LT(glm::distance(placed->transform().position(), glm::vec3(0, Layer, 0.5f)), 1e-5f);
    EXPECT_LT(Turn(placed->transform().rotation(), glm::quat(1, 0, 0, 0)), 1e-3f);
    EXPECT_EQ(target->transform().position(), glm::vec3(0, 0, 0.5f)) << "the target stays";

    // The room hears one "create" with the same record; the backend gets it too.
    ASSERT_TRUE(StepUntil([&] { return !peerMessages.empty(); }));
    const std::string& text = peerMessages.front();
    const auto decoded = RoomMessage::Decode(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_TRUE(decoded.message) << decoded.error;
    EXPECT_EQ(decoded.message->type, "create");
    const Brick& record = decoded.message->brick;
    EXPECT_EQ(record.uuid, uuid);
    EXPECT_EQ(record.type, "4x2");
    // hold was given no colour, so this is the colour the command falls back to.
    EXPECT_EQ(record.color, -65536);
    // Exact equality, without a tolerance: the position has to come through the message encoding
    // unrounded.
    EXPECT_EQ(record.pos, placed->transform().position());
    EXPECT_EQ(record.headClientId, -1);
    EXPECT_TRUE(record.usingNewColor && record.usingHeadStuff);
    ASSERT_TRUE(StepUntil([&] { return http.ReceivedCount("/brick-submit2") == 1; }));
    const ReceivedRequest submit = http.Received("/brick-submit2").front();
    EXPECT_EQ(submit.Field("brickid"), uuid);
    EXPECT_EQ(submit.Field("room"), RoomName);
    EXPECT_EQ(submit.Field("posy"), BrickServerInterface::FormText(record.pos.y));

    // The held brick goes for everybody.
    ASSERT_TRUE(StepUntil([&] { return !PeerObject("4x2"); }));
    EXPECT_FALSE(Held());
    // Checked after the held brick is gone, since its removal must not take away the entry that
    // now belongs to the placed brick under the same uuid.
    EXPECT_EQ(Stored(uuid), placed);
}

TEST_F(SwapTest, TakingAPlacedBrickMakesAHeldBrickEverywhereAndPlacingItAgainKeepsItsUuid) {
    Join();
    Place("11111111-1111-4111-8111-111111111111", "4x2", {0, 0, 0.5f});
    std::string uuid;
    ASSERT_TRUE(PlaceOnTarget("4x2", &uuid).snapped);
    // A handle, because the take destroys this object and the test still asks about it afterwards.
    Handle<GameObject> placed(Stored(uuid));
    // Remembered here because it has to survive both swaps, from placed to held and back to
    // placed.
    const float texOffset = placed->GetComponent<BrickAttach>()->texOffset;
    Settle();

    EXPECT_EQ(Run("take " + uuid), "{\"event\":\"taken\",\"uuid\":\"" + uuid + "\"}");
    GameObject* held = Stored(uuid);
    ASSERT_TRUE(Networked(held)) << "the store has the held brick under the uuid at once";
    EXPECT_FALSE(placed->activeSelf()) << "the placed copy is hidden at once";
    EXPECT_EQ(Held(), held);
    EXPECT_EQ(held->GetComponent<BrickAttach>()->texOffset, texOffset);
    EXPECT_EQ(ColorInt::Color32ToInt(held->GetComponent<BrickAttach>()->Color()), -65536);
    ASSERT_TRUE(StepUntil([&] { return http.ReceivedCount("/remove-bricks") == 1; }));
    EXPECT_EQ(http.Received("/remove-bricks").front().Field("brickid"), uuid);

    // The peer sees a held brick whose shared model names the uuid.
    ASSERT_TRUE(StepUntil([&] {
        // The wait polls from the first frame on, so the object, its model and the uuid may each
        // still be missing and are tested in that order.
        auto object = PeerObject("4x2");
        return object && object->Model(0) &&
               object->Model(0)->GetText(BuildingBrickModel::uuid) == uuid;
    }));
    EXPECT_TRUE(PeerObject("4x2")->Model(0)->GetBool(BuildingBrickModel::usingNewColors));
    // The placed copy is gone by now (two end-of-frame waits after the take).
    EXPECT_FALSE(placed);

    // Back onto the target: the same uuid names the new placed brick.
    Run("hand 0.01 0.08 0.51 0 3 0");
    ASSERT_TRUE(Read<ReleasedAnswer>(Run("release")).snapped);
    // The fourth object to carry this uuid, after a held, a placed and another held one; the store
    // has to give the latest.
    EXPECT_FALSE(Networked(Stored(uuid)));
    EXPECT_EQ(Stored(uuid)->GetComponent<BrickAttach>()->texOffset, texOffset);
}

TEST_F(SwapTest, ABrickSnappedOntoAHeadBrickIsFixedToThatHead) {
    Join();
    // The peer's avatar, with a brick fixed to its head half a metre above the head's origin
    // (clear of the bricks the head is built of), where the target of PlaceOnTarget stands.
    std::vector<Pose> poses(4);
    poses[0].position = poses[1].position = {0, -0.5f, 0.5f};
    peer->CreateAvatar("Avatar", poses, {});
    ASSERT_TRUE(StepUntil(
        [&] { return room.connection->avatarRegistry().GetAvatar(peer->ClientId()) != nullptr; }));
    Brick onHead = Record("22222222-2222-4222-8222-222222222222", "4x2", {0, 0.5f, 0});
    // With a client id here the record's pos is relative to that player's head; -1 stands for a
    // brick on no head. The head at (0, -0.5, 0.5) plus (0, 0.5, 0) puts the brick at (0, 0, 0.5).
    onHead.headClientId = peer->ClientId();
    GameObject* headBrick = PlacedBrickCreator::CreateFromBrickObject(onHead, true);
    ASSERT_TRUE(headBrick);
    Step();
    std::string uuid;
    ASSERT_TRUE(PlaceOnTarget("4x2", &uuid).snapped);

    GameObject* placed = Stored(uuid);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->GetComponent<BrickAttach>()->headClientId, peer->ClientId());
    // Sharing the parent of the head brick is what makes the new brick move with the head.
    EXPECT_EQ(placed->transform().parent(), headBrick->transform().parent());
    ASSERT_TRUE(StepUntil([&] { return !peerMessages.empty(); }));
    const auto decoded = RoomMessage::Decode(std::span(
        reinterpret_cast<const std::uint8_t*>(peerMessages[0].data()), peerMessages[0].size()));
    ASSERT_TRUE(decoded.message);
    EXPECT_EQ(decoded.message->brick.headClientId, peer->ClientId());
    // The brick stands at (0, Layer, 0.5) in the world; less the head's (0, -0.5, 0.5) that is (0,
    // 0.5 + Layer, 0).
    EXPECT_LT(glm::distance(decoded.message->brick.pos, glm::vec3(0, 0.5f + Layer, 0)), 1e-4f)
        << "the record's pose is relative to the head";
}

TEST_F(SwapTest, ALooseBrickUnderASnappedOneIsPlacedWithIt) {
    Join();
    // A loose brick (a held brick nobody holds) lying at the target's place.
    NetworkedObjectOptions mine;
    mine.ownedByThisClient = true;
    GameObject* loose =
        room.connection->Instantiate("4x2", {0, 0, 0.5f}, glm::quat(1, 0, 0, 0), mine);
    ASSERT_TRUE(loose);
    // Kinematic, so that gravity does not pull the loose brick away from the target's place during
    // the frames before the snap.
    loose->GetComponent<Rigidbody>()->SetIsKinematic(true);
    // A known uuid lets the test find the brick in the store after the loose object has been
    // replaced by a placed one.
    loose->GetComponent<BuildingBrickSync>()->SetUuid("33333333-3333-4333-8333-333333333333");
    Step(2);
    std::string uuid;
    ASSERT_TRUE(PlaceOnTarget("4x2", &uuid).snapped);
    EXPECT_FALSE(Networked(Stored(uuid)));
    GameObject* below = Stored("33333333-3333-4333-8333-333333333333");
    ASSERT_TRUE(below);
    EXPECT_FALSE(Networked(below)) << "the loose brick became a placed brick";
    EXPECT_EQ(below->transform().position(), glm::vec3(0, 0, 0.5f));
}

// Stands in for the tutorial manager.
class RunningTutorial final : public Component, public TutorialState {
public:
    bool IsTutorialRunning() const override { return true; }
};

TEST_F(SwapTest, DuringTheTutorialABrickIsPlacedHereOnly) {
    Join();
    GameObject* tutorial = scene.CreateGameObject("Tutorial");
    tutorial->SetTag(std::string(TutorialState::Tag));
    tutorial->AddComponent<RunningTutorial>();
    Place("11111111-1111-4111-8111-111111111111", "4x2", {0, 0, 0.5f});
    std::string uuid;
    ASSERT_TRUE(PlaceOnTarget("4x2", &uuid).snapped);
    EXPECT_FALSE(Networked(Stored(uuid)));
    // That nothing is sent cannot be waited for with a condition, so frames with real pauses give
    // a wrong message time to arrive before the checks.
    Settle(30);
    EXPECT_TRUE(peerMessages.empty());
    EXPECT_EQ(http.ReceivedCount("/brick-submit2"), 0u);

    // Taking it back has no stored brick to remove.
    EXPECT_EQ(Run("take " + uuid), "{\"event\":\"taken\",\"uuid\":\"" + uuid + "\"}");
    EXPECT_TRUE(Networked(Stored(uuid)));
    Settle(30);
    EXPECT_EQ(http.ReceivedCount("/remove-bricks"), 0u);
}

TEST_F(SwapTest, EachSwapRefusesTheOtherForm) {
    Join();
    GameObject* placed = Place("11111111-1111-4111-8111-111111111111", "4x2", {0, 0, 0.5f});
    const auto held = Read<HeldAnswer>(Run("hold 2x2"));
    GameObject* heldBrick = Stored(held.uuid);
    ASSERT_TRUE(heldBrick);
    // The arguments are crossed on purpose: SwapToFakeBrick expects a held brick and
    // SwapToRealBrick a placed one. Each has to return null and leave the object, its store entry,
    // the room and the backend as they were.
    EXPECT_EQ(BrickSwapper::SwapToFakeBrick(*placed, -1, nullptr), nullptr);
    EXPECT_EQ(BrickSwapper::SwapToRealBrick(*heldBrick), nullptr);
    Settle();
    EXPECT_TRUE(placed->activeSelf());
    EXPECT_EQ(Stored("11111111-1111-4111-8111-111111111111"), placed);
    EXPECT_EQ(Stored(held.uuid), heldBrick);
    EXPECT_TRUE(peerMessages.empty());
    EXPECT_EQ(http.ReceivedCount(), 0u);

    // Offline, taking a placed brick would lose it from the stored room: nothing happens.
    room.connection->Disconnect();
    EXPECT_EQ(BrickSwapper::SwapToRealBrick(*placed), nullptr);
    Settle();
    EXPECT_EQ(http.ReceivedCount("/remove-bricks"), 0u);
    EXPECT_TRUE(placed->activeSelf());
}

TEST_F(SwapTest, TheBuildingCommandsRefuseWhatTheyCannotDoWithOneAnswerEach) {
    // Runs a command and expects an error event whose text contains the given reason, so that a
    // refusal for some other cause fails the test as well.
    const auto refused = [&](const std::string& command, const std::string& why) {
        const std::string answer = Run(command);
        EXPECT_NE(answer.find("\"event\":\"error\""), std::string::npos)
            << command << ": " << answer;
        EXPECT_NE(answer.find(why), std::string::npos) << command << ": " << answer;
    };
    // These two have to run before Join, as the missing room is the reason they test.
    refused("hold 4x2", "not in a room");
    refused("take 11111111-1111-4111-8111-111111111111", "not in a room");
    Join();
    refused("hold NoSuchBrick", "unknown type");
    refused("hold 4x2 red", "not a colour int");
    refused("hand 1 2", "hand needs");
    refused("hand 1 two 3", "not a number");
    // nan is a number to common float parsers, so it needs its own case: it would give the hand a
    // position that compares equal to nothing.
    refused("hand 1 nan 3", "not a number");
    refused("release", "nothing held");
    refused("take 11111111-1111-4111-8111-111111111111", "no placed brick");
    refused("await x sideways", "placed, held or gone");
    // Fills the right hand, which hold uses when no hand is named; the next two commands depend on
    // it.
    Run("hold 2x2");
    refused("hold 2x2", "the hand is full");
    EXPECT_NE(Run("hold 2x2 left").find("\"held\""), std::string::npos) << "the other hand is free";

    EXPECT_EQ(Run("head 1 1.5 2 0 90 0"),
              "{\"event\":\"head\",\"pos\":[1,1.5,2],\"rot\":[0,90,0]}");
    // The answer could merely echo the input, so the rig's head itself is checked too.
    EXPECT_LT(glm::distance(rig.head->transform().position(), glm::vec3(1, 1.5f, 2)), 1e-5f);
}

}  // namespace
}  // namespace tessellon::testing
