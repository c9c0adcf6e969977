// The player scale: the ten steps and what each scales, with the head left where it stood;
// only in a room; steps from outside the table.
#include <limits>
#include <utility>

#include "tests/movement/movement_fixture.h"

namespace tessellon::testing {
namespace {

// Checks how a slider step becomes a scale factor and what applying a step does to a composed rig.
// The table test needs no scene; the others run on the movement fixture, whose ApplyScaleStep
// stores a step, applies it and lets a frame pass before anything is read. Join has to come before
// a scale can take effect, since outside a room the step is merely stored. Expected sizes and
// speeds are the unscaled values times the factor.
class PlayerScaleTest : public MovementTest {};

TEST(PlayerScaleTable, EveryStepHasItsFactorAndStepsOutsideTakeTheNearest) {
    // Steps below 1 take the factor of step 1, steps above 10 that of step 10. The smallest int is
    // there because subtracting 1 from it before clamping would overflow.
    const std::pair<int, float> cases[] = {
        {1, 0.15f}, {2, 0.25f},  {3, 0.5f},  {4, 0.75f},   {5, 1.0f},
        {6, 1.25f}, {7, 1.5f},   {8, 2.0f},  {9, 3.0f},    {10, 5.0f},
        {0, 0.15f}, {-7, 0.15f}, {11, 5.0f}, {1000, 5.0f}, {std::numeric_limits<int>::min(), 0.15f},
    };
    for (const auto& [step, scale] : cases) {
        EXPECT_EQ(AdjustPlayerScale::GetScaleFromSliderValue(step), scale) << step;
    }
}

TEST_F(PlayerScaleTest, EachStepScalesTheRigAndEverythingThatFeelsItWithTheHeadInPlace) {
    Join();
    // The head stands off the origin's centre, so scaling the origin without shifting it would
    // carry the head along: x 0.2 would become 1.0 at step 10.
    PutHead({0.2f, 1.5f, 0.3f});
    // These bases are read once, before the loop. The steps follow each other without a return to
    // 1, so a factor multiplied onto the previous one would show: step 2 would give 0.15 * 0.25
    // instead of 0.25.
    const float laserWidth = parts.menuLeftRay->GetComponent<XRInteractorLineVisual>()->lineWidth;
    const float velocityMin = moving.vignetteEffect->velocityMin;
    const float velocityMax = moving.vignetteEffect->velocityMax;
    for (int step = 1; step <= 10; ++step) {
        SCOPED_TRACE(step);
        const float s = AdjustPlayerScale::GetScaleFromSliderValue(step);
        // Read again on each pass, because the walk that ends a pass has moved the player.
        const glm::vec3 headBefore = head().position();
        ApplyScaleStep(step);
        EXPECT_NEAR(glm::distance(head().position(), headBefore), 0.0f, 1e-4f);
        EXPECT_NEAR(origin().lossyScale().y, s, 1e-6f);
        EXPECT_NEAR(pickerMenu->transform().localScale().x, 0.5f * s, 1e-6f);
        for (XRRayInteractor* ray : {parts.menuLeftRay, parts.menuRightRay}) {
            EXPECT_NEAR(ray->GetComponent<XRInteractorLineVisual>()->lineWidth, laserWidth * s,
                        1e-6f);
        }
        EXPECT_NEAR(camera->nearClipPlane, NearClip * s, 1e-6f);
        EXPECT_EQ(chunked->playerScale, s);
        EXPECT_NEAR(moving.vignetteEffect->velocityMin, velocityMin * s, 1e-6f);
        EXPECT_NEAR(moving.vignetteEffect->velocityMax, velocityMax * s, 1e-6f);
        // Movement as fast as the player is large.
        const glm::vec3 before = root().position();
        Hold({0, 1}, {0, 0}, 0.5f);
        // Half a second at step 10 is 0.5 * 1.5 * 5 = 3.75 m, at step 1 it is 0.1125 m.
        EXPECT_NEAR(glm::distance(root().position(), before), 0.5f * WalkSpeed * s, 1e-3f);
    }
}

TEST_F(PlayerScaleTest, ApplyingTheSameStepAgainChangesNothing) {
    Join();
    ApplyScaleStep(10);
    const glm::vec3 headPosition = head().position();
    const glm::vec3 rootPosition = root().position();
    ApplyScaleStep(10);
    EXPECT_NEAR(glm::distance(head().position(), headPosition), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(root().position(), rootPosition), 0.0f, 1e-5f);
    EXPECT_EQ(origin().lossyScale().y, 5.0f);
}

TEST_F(PlayerScaleTest, TheSettingWaitsForTheRoomAndConnectingAppliesIt) {
    moving.playerScale->SetScale(10);
    moving.playerScale->ChangePlayerScale();
    Step();
    EXPECT_EQ(origin().lossyScale().y, 1.0f) << "outside a room nothing is applied";
    EXPECT_EQ(camera->nearClipPlane, NearClip);
    // The stored step already reads back as its factor, 5, while the rig and the near clip plane
    // still stand at scale 1.
    EXPECT_EQ(moving.playerScale->GetScale(), 5.0f);
    Join();
    EXPECT_EQ(origin().lossyScale().y, 5.0f) << "connecting applies the stored step";
    EXPECT_EQ(pickerMenu->transform().localScale().x, 2.5f);
}

TEST_F(PlayerScaleTest, APickerMenuRegisteredLateTakesTheScaleAlreadyApplied) {
    Join();
    ApplyScaleStep(8);
    GameObject* late = scene.CreateGameObject("LateMenu");
    late->transform().SetLocalScale(glm::vec3(0.1f));
    moving.playerScale->RegisterBrickPickerMenu(late->transform());
    // Registering is enough to size the menu: 0.1 * 2 = 0.2, with no ChangePlayerScale in between.
    // Step 5 then brings back 0.1, so the menu's own size is what gets multiplied, not the size it
    // last had.
    EXPECT_NEAR(late->transform().localScale().x, 0.2f, 1e-6f);
    ApplyScaleStep(5);
    EXPECT_NEAR(late->transform().localScale().x, 0.1f, 1e-6f);
}

}  // namespace
}  // namespace tessellon::testing
