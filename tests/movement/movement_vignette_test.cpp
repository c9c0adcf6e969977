// The comfort vignette in the scene: off at strength 0, following the speed of the player's
// locomotion otherwise, proportionally less for a larger player, never flashing on a teleport.
#include <stdexcept>

#include "platform/render/null_render_backend.h"
#include "tests/movement/movement_fixture.h"

namespace tessellon::testing {
namespace {

// Reads the vignette strength that the null render back end received for the head camera and
// compares it with what the player's motion should give. The strength setting goes in through
// MovementVignette, which sets up the ComfortVignette effect, and the sticks or tracked poses then
// supply the motion. Drawn reports the last rendered frame, so a test has to let a frame pass
// after a change before it reads. The effect starts switched off, which is why the tests that
// expect a vignette set a strength first.
class VignetteTest : public MovementTest {
protected:
    MovementVignette& vignette() const { return *moving.movementVignette; }
    // What the null back end drew the head camera with last.
    float Drawn() {
        // The cast is unchecked, so the scene must be rendering with the null back end.
        auto* backend = static_cast<NullRenderBackend*>(RenderSystem::Of(scene).backend());
        const auto& frame = backend->lastFrame();
        // Cameras and vignettes are parallel lists: the index of the head camera's name is also
        // the index of its strength.
        for (std::size_t i = 0; i < frame.cameras.size(); ++i) {
            if (frame.cameras[i] == rig.head->name()) return frame.vignettes[i];
        }
        ADD_FAILURE() << "the head camera was not drawn";
        // No vignette expected here is negative, so the caller's comparison fails as well.
        return -1;
    }
    float WhileWalking(const glm::vec2& left) {
        Sticks(left);
        Step(10);
        // Read while the stick is still held; two frames after release would show the player at
        // rest.
        const float drawn = Drawn();
        Sticks({0, 0});
        Step(2);
        return drawn;
    }
};

TEST_F(VignetteTest, TheStrengthSettingSetsBothStrengthsAndSwitchesTheEffect) {
    struct Case {
        float setting;
        bool on;
        float velocity, angular;
    };
    // A setting s above 0 gives s + 0.6 for speed and s + 0.4 for turning, so 0.5 becomes 1.1 and
    // 0.9. At 0 both are 0, not 0.6 and 0.4, and the effect is switched off.
    for (const Case c : {Case{0.5f, true, 1.1f, 0.9f}, Case{1.0f, true, 1.6f, 1.4f},
                         Case{0.0f, false, 0.0f, 0.0f}}) {
        vignette().VignetteStrengthUpdated(c.setting);
        EXPECT_EQ(moving.vignetteEffect->enabled(), c.on) << c.setting;
        EXPECT_FLOAT_EQ(moving.vignetteEffect->velocityStrength, c.velocity);
        EXPECT_FLOAT_EQ(moving.vignetteEffect->angularVelocityStrength, c.angular);
    }
}

TEST_F(VignetteTest, TheVignetteFollowsTheSpeedOfTheWalk) {
    EXPECT_FALSE(moving.vignetteEffect->enabled()) << "off until the setting asks for it";
    EXPECT_EQ(WhileWalking({0, 1}), 0.0f);
    vignette().VignetteStrengthUpdated(0.2f);
    const ComfortVignette& effect = *moving.vignetteEffect;
    const auto expected = [&](float speed) {
        const float ramp = std::clamp(
            (speed - effect.velocityMin) / (effect.velocityMax - effect.velocityMin), 0.0f, 1.0f);
        // 0.8 is the setting 0.2 plus 0.6. The ramp rises linearly from velocityMin to
        // velocityMax, and the result is capped at 1.
        return std::min(1.0f, 0.8f * ramp);
    };
    for (float stick : {0.0f, 0.15f, 0.5f, 1.0f}) {
        EXPECT_NEAR(WhileWalking({0, stick}), expected(stick * WalkSpeed), 1e-3f) << stick;
    }
    Step();
    EXPECT_EQ(Drawn(), 0.0f) << "standing still";
}

TEST_F(VignetteTest, TurningShowsItTooButTheHeadsOwnMovesDoNot) {
    vignette().VignetteStrengthUpdated(0.2f);
    moving.rotationSettings->OnRotationSettingUpdated(true);
    moving.rotationSettings->OnRotationSpeedUpdated(1.0f);  // 151 degrees a second
    Sticks({0, 0}, {1, 0});
    Step(10);
    EXPECT_NEAR(Drawn(), 0.6f, 1e-3f) << "past the turn-rate band: the angular strength, s + 0.4";
    Sticks({0, 0});
    Step(2);
    EXPECT_EQ(Drawn(), 0.0f);
    // The player leaning and looking around in tracking space is no locomotion.
    for (int i = 1; i <= 10; ++i) {
        // Each pass moves the head 5 cm and turns it 9 degrees within one step, motion that would
        // count if it were measured on the head in the world.
        PutHead({0.05f * static_cast<float>(i), 1.6f, 0}, {0, 9.0f * static_cast<float>(i), 0});
        EXPECT_EQ(Drawn(), 0.0f) << i;
    }
}

TEST_F(VignetteTest, ALargerPlayerNeedsProportionallyMoreSpeed) {
    Join();
    vignette().VignetteStrengthUpdated(0.2f);
    const float atOne = WhileWalking({0, 0.5f});
    // Without a visible vignette at scale 1 the comparisons below could pass as 0 against 0.
    ASSERT_GT(atOne, 0.0f);
    ApplyScaleStep(10);
    Step(2);
    // At step 10 half a stick walks 0.5 * 1.5 * 5 = 3.75 m/s against speed limits five times
    // higher, so the ramp gives the same value.
    EXPECT_NEAR(WhileWalking({0, 0.5f}), atOne, 1e-3f) << "five times faster, five times larger";
    ApplyScaleStep(5);
    Step(2);
    EXPECT_NEAR(WhileWalking({0, 0.5f}), atOne, 1e-3f);
}

TEST_F(VignetteTest, ATeleportWithTheVignetteHeldOffNeverShowsIt) {
    vignette().VignetteStrengthUpdated(1.0f);
    // The jump covers tens of metres between two frames, which as a speed would lie far beyond the
    // walking range.
    vignette().WithVignetteDisabled([&] { root().SetPosition({40, 0, 40}); });
    EXPECT_TRUE(moving.vignetteEffect->enabled()) << "back to the setting";
    Step();
    EXPECT_EQ(Drawn(), 0.0f);
    // An action that throws still gives the effect back.
    EXPECT_THROW(vignette().WithVignetteDisabled([] { throw std::runtime_error("lost"); }),
                 std::runtime_error);
    EXPECT_TRUE(moving.vignetteEffect->enabled());
}

}  // namespace
}  // namespace tessellon::testing
