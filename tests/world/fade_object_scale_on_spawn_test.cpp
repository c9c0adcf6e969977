// A new brick growing into view, and shrinking out of it.
#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "world/fade_object_scale_on_spawn.h"

namespace tessellon::testing {
namespace {

// Takes one growing and one shrinking run through the same frames, checking the scale at the
// start, halfway and after the end.
TEST(FadeObjectScaleOnSpawnTest, GrowsOrShrinksOverItsDurationThenSwitchesOff) {
    struct Case {
        bool backwards;
        float startScale;  // right after it is switched on
        float halfway;     // of the full scale, at t = 0.5
        bool activeAfter;
    };
    // The model's full scale is 2, so startScale is an absolute value (0.25 is an eighth of full
    // size), while halfway is a fraction: 0.5 stands for a scale of 1.
    for (const Case c : {Case{false, 0.25f, 0.5f, true}, Case{true, 0.75f, 0.5f, false}}) {
        SCOPED_TRACE(c.backwards ? "backwards" : "forwards");
        Scene scene;
        GameObject* brick = scene.CreateGameObject("Brick");
        GameObject* model = scene.CreateGameObject("CombinedModel", &brick->transform());
        model->transform().SetLocalScale({2, 2, 2});
        auto* fade = brick->AddComponent<FadeObjectScaleOnSpawn>();
        // Off while target and direction are set, so that switching it on below starts the run
        // with both in place.
        fade->SetEnabled(false);
        fade->objectToScale = &model->transform();
        if (c.backwards) fade->SetBackwardsFade();
        fade->SetEnabled(true);
        EXPECT_FLOAT_EQ(model->transform().localScale().x, c.startScale);

        // Two quarter steps reach t = 0.5; the four after them bring the total to six quarters,
        // past the end in both directions.
        const float step = FadeObjectScaleOnSpawn::_fadeDuration / 4;
        scene.Frame(step);
        scene.Frame(step);
        EXPECT_NEAR(model->transform().localScale().x, 2 * c.halfway, 0.2f);
        for (int i = 0; i < 4; ++i) scene.Frame(step);
        // The shrinking run ends at 2 as well: the model is hidden by being inactive, not by a
        // scale left at zero.
        EXPECT_FLOAT_EQ(model->transform().localScale().x, 2.0f) << "ends at its full scale";
        EXPECT_EQ(model->activeSelf(), c.activeAfter);
        EXPECT_FALSE(fade->enabled());
        EXPECT_FALSE(fade->fadingBackwards()) << "the next run grows again";
    }
}

}  // namespace
}  // namespace tessellon::testing
