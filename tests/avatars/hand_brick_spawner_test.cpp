// The favourite bricks on a hand's face buttons: a long press stores what the hand points at,
// a short press makes it.
#include "avatars/hand_brick_spawner.h"
#include "catalogue/color_int.h"
#include "platform/engine/log.h"
#include "shared_state/building_brick_sync.h"
#include "tests/snapping/hands_fixture.h"

namespace tessellon::testing {
namespace {

constexpr const char* A = "aaaaaaaa-1111-4111-8111-111111111111";
constexpr const char* B = "bbbbbbbb-2222-4222-8222-222222222222";
constexpr std::int32_t Red = -65536;  // the fixture's placed colour

class HandBrickSpawnerTest : public HandsTest {
public:
    HandBrickSpawner& Spawner(Hand hand = Hand::Right) { return *Pieces(hand).spawner; }
    // Holds the button for the number of frames, then lets it up (as the console does).
    void Press(ControllerButton button, int frames, Hand hand = Hand::Right) {
        input->SetControllerButton(hand, button, true);
        Step(frames);
        input->SetControllerButton(hand, button, false);
        Step();
    }
    // The held bricks of the scene (networked bricks with a shared model).
    std::vector<BuildingBrickSync*> Bricks() const {
        return scene.FindObjectsOfType<BuildingBrickSync>();
    }
    void PointAt(const glm::vec3& at) {
        MoveHand(at + glm::vec3(0, 0.03f, 0));
        Step();
    }
    int Pulses() const {
        int n = 0;
        for (const HapticRequest& r : input->hapticRequests()) {
            if (r.kind == HapticRequest::Kind::Pulse && r.frequency == 0.5f &&
                r.amplitude == 0.5f && r.duration == 0.1f)
                ++n;
        }
        return n;
    }
};

TEST_F(HandBrickSpawnerTest, ALongPressStoresThePointedBrickAndAShortPressMakesIt) {
    Join();
    Place(A, "2x2", {0, 0, 0.5f});
    PointAt({0, 0, 0.5f});
    input->ClearHapticRequests();
    Press(ControllerButton::UpperButton, 40);
    const auto& stored = Spawner().Info(ControllerButton::UpperButton);
    EXPECT_EQ(stored.SavedPrefabName, "2x2");
    EXPECT_EQ(stored.SavedColor, Red);
    EXPECT_EQ(Spawner().spawnerSetIndex, 1);
    EXPECT_EQ(Pulses(), 1) << "one pulse per press, however long";
    EXPECT_TRUE(Bricks().empty()) << "releasing a long press spawns nothing";

    // Away from any brick, a short press makes the favourite at the hand, as often as asked.
    MoveHand({0.5f, 1.0f, 1.5f});
    Press(ControllerButton::UpperButton, 5);
    ASSERT_EQ(Bricks().size(), 1u);
    BuildingBrickSync* made = Bricks().front();
    auto* attach = made->GetComponent<BrickAttach>();
    EXPECT_EQ(attach->normalPrefabName, "2x2");
    EXPECT_EQ(ColorInt::Color32ToInt(attach->Color()), Red);
    EXPECT_FALSE(attach->GetUuid().empty());
    EXPECT_NE(attach->GetUuid(), A) << "a new brick, not the pointed one";
    EXPECT_FALSE(made->GetComponent<Rigidbody>()->isKinematic());
    EXPECT_LT(glm::distance(made->transform().position(), glm::vec3(0.5f, 1.0f, 1.5f)), 0.2f);
    // A press of 29 frames is still short.
    made->gameObject().transform().SetPosition({5, 5, 5});
    Press(ControllerButton::UpperButton, 29);
    EXPECT_EQ(Bricks().size(), 2u);
    EXPECT_EQ(Spawner().Info(ControllerButton::UpperButton).SavedPrefabName, "2x2")
        << "the favourite stays";
    EXPECT_TRUE(Spawner().Info(ControllerButton::LowerButton).SavedPrefabName.empty())
        << "each button keeps its own";
}

TEST_F(HandBrickSpawnerTest, WhatALongPressStoresAndWhenNothingHappens) {
    Join();
    Place(A, "2x2", {0, 0, 0.5f});
    Place(B, "1x4", {0.4f, 0, 0.5f});

    // Nothing stored: a short press does nothing.
    Press(ControllerButton::LowerButton, 5);
    EXPECT_TRUE(Bricks().empty());

    // A long press pointing at nothing stores nothing, until the hand comes to a brick while
    // the button is still down: then once.
    MoveHand({0.5f, 1.0f, 1.5f});
    input->ClearHapticRequests();
    input->SetControllerButton(Hand::Right, ControllerButton::LowerButton, true);
    Step(40);
    EXPECT_TRUE(Spawner().Info(ControllerButton::LowerButton).SavedPrefabName.empty());
    PointAt({0.4f, 0, 0.5f});
    Step(5);
    input->SetControllerButton(Hand::Right, ControllerButton::LowerButton, false);
    Step();
    EXPECT_EQ(Spawner().Info(ControllerButton::LowerButton).SavedPrefabName, "1x4");
    EXPECT_EQ(Pulses(), 1);

    // The next long press on the same button replaces it; the other hand has none.
    PointAt({0, 0, 0.5f});
    Press(ControllerButton::LowerButton, 31);
    EXPECT_EQ(Spawner().Info(ControllerButton::LowerButton).SavedPrefabName, "2x2");
    EXPECT_EQ(Spawner().spawnerSetIndex, 2);
    EXPECT_EQ(Spawner(Hand::Left).spawnerSetIndex, 0);

    // A hand that holds a brick neither stores nor spawns.
    Run("hold 4x2");
    const std::size_t before = Bricks().size();
    Press(ControllerButton::LowerButton, 40);
    Press(ControllerButton::LowerButton, 5);
    EXPECT_EQ(Spawner().Info(ControllerButton::LowerButton).SavedPrefabName, "2x2");
    EXPECT_EQ(Bricks().size(), before);
}

TEST_F(HandBrickSpawnerTest, AFavouriteOfATypeThisBuildLacksIsRefused) {
    Join();
    GameObject* old = Place(A, "2x2", {0, 0, 0.5f});
    // As stored by an older build, under a type the catalogue no longer has.
    old->GetComponent<BrickAttach>()->normalPrefabName = "RetiredBrick";
    PointAt({0, 0, 0.5f});
    Press(ControllerButton::UpperButton, 31);
    ASSERT_EQ(Spawner().Info(ControllerButton::UpperButton).SavedPrefabName, "RetiredBrick");
    MoveHand({0.5f, 1.0f, 1.5f});
    Press(ControllerButton::UpperButton, 3);
    EXPECT_TRUE(Bricks().empty());
    EXPECT_TRUE(log.Contains("Cannot spawn the favourite brick \"RetiredBrick\""));
}

}  // namespace
}  // namespace tessellon::testing
