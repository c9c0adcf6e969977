// The brick dispensers in the scene: a grip press on one gives its type in its palette colour.
#include "world/interactable_spawner.h"
#include "catalogue/brick_color_map.h"
#include "catalogue/color_int.h"
#include "tests/snapping/hands_fixture.h"

namespace tessellon::testing {
namespace {

using InteractableSpawnerTest = HandsTest;

TEST_F(InteractableSpawnerTest, AGripOnADispenserGivesOneBrickOfItsTypeInItsColourPerPress) {
    Join();
    ASSERT_FALSE(hands.dispensers.empty());
    InteractableSpawner* dispenser = hands.dispensers[1];
    const glm::vec3 at = dispenser->transform().position();
    // Packed into an int, the palette colour can be compared with the brick's colour in one check.
    const std::int32_t colour =
        ColorInt::Color32ToInt(*BrickColorMap::ColorFromID(dispenser->materialId));
    // The hand has to be at the dispenser for a step before the grip, since the press acts on what
    // is hovered.
    MoveHand(at);
    Step();
    ASSERT_EQ(Pieces(Hand::Right).hover->HoveredBrick(), &dispenser->gameObject());

    Grip(Hand::Right, true);
    // The brick may take several steps to appear. The ten that follow, with the grip still held,
    // give a repeated press time to show up as a second brick.
    ASSERT_TRUE(StepUntil([&] { return !scene.FindObjectsOfType<BuildingBrickSync>().empty(); }));
    Settle(10);
    auto bricks = scene.FindObjectsOfType<BuildingBrickSync>();
    ASSERT_EQ(bricks.size(), 1u) << "the grip held down is one press";
    auto* attach = bricks[0]->GetComponent<BrickAttach>();
    EXPECT_EQ(attach->normalPrefabName, dispenser->brickPrefabName);
    EXPECT_EQ(ColorInt::Color32ToInt(attach->Color()), colour);
    const std::string first = attach->GetUuid();
    EXPECT_FALSE(first.empty());

    // Let go, the brick taken out of the way; the next press gives another, with its own uuid.
    Grip(Hand::Right, false);
    // The release needs steps of its own; without them the next grip would not count as a new
    // press.
    Step(2);
    bricks[0]->gameObject().transform().SetPosition({20, 20, 20});
    Step(2);
    Grip(Hand::Right, true);
    // Looks for a uuid other than the first instead of counting bricks, so the result does not
    // depend on the brick that was moved away.
    ASSERT_TRUE(StepUntil([&] {
        for (BuildingBrickSync* b : scene.FindObjectsOfType<BuildingBrickSync>()) {
            if (b->GetComponent<BrickAttach>()->GetUuid() != first) return true;
        }
        return false;
    }));
}

TEST_F(InteractableSpawnerTest, ADispenserOfAnUnknownTypeOrColourGivesNothing) {
    Join();
    struct Case {
        const char* type;
        std::int32_t materialId;
    };
    // One thing is wrong in each case: the first has an unknown type, the other two a type that
    // can be made with a material id outside the palette, above it and below it.
    for (const Case c : {Case{"NoSuchBrick", 0}, Case{"2x2", 15}, Case{"2x2", -1}}) {
        SCOPED_TRACE(c.type + std::string(" ") + std::to_string(c.materialId));
        GameObject* object = scene.CreateGameObject("Dispenser");
        auto* dispenser = object->AddComponent<InteractableSpawner>();
        dispenser->brickPrefabName = c.type;
        dispenser->materialId = c.materialId;
        Step();
        EXPECT_EQ(dispenser->CreateBrick(), nullptr);
        EXPECT_TRUE(log.Contains("The dispenser gives no such brick"));
    }
    // A null result alone would not show a brick that was made and then left behind in the scene.
    EXPECT_TRUE(scene.FindObjectsOfType<BuildingBrickSync>().empty());
}

}  // namespace
}  // namespace tessellon::testing
