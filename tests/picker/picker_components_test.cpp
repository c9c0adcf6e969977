// The picker's components on objects built by hand: the menu fade, the folding colour panel
// and the avatar editor's colour carousel.
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/color_int.h"
#include "picker/collapsible_color_picker.h"
#include "picker/color_carousel.h"
#include "picker/fade_brick_menu.h"
#include "platform/engine/math.h"
#include "platform/engine/transform.h"
#include "platform/physics/box_collider.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"
#include "tests/platform/engine/scene_fixture.h"

namespace tessellon::testing {
namespace {

// Frames of 10 ms, so that the 0.15 s fade falls on frame boundaries.
class FadeTest : public SceneTest {
protected:
    // Fifteen of these frames make up the whole fade, so n frames into it the expected fraction is
    // n / 15.
    static constexpr float Frame = 0.01f;
    FadeTest() {
        GameObject* contents = scene.CreateGameObject("MenuContents");
        fade = contents->AddComponent<FadeBrickMenu>();
        fade->SetEnabled(false);
        contents->transform().SetLocalScale(glm::vec3(0.0f));
        Run(1);
    }
    void Run(int frames) { scene.RunFrames(frames, Frame); }
    float Scale() const { return fade->transform().localScale().x; }

    FadeBrickMenu* fade = nullptr;
};

TEST_F(FadeTest, GrowsAndShrinksLinearlyIn015Seconds) {
    fade->BeginGrow();
    // Checked before any frame has run: BeginGrow sets the first scale itself and does not leave
    // it to the next update.
    EXPECT_FLOAT_EQ(Scale(), FadeBrickMenu::ScaleToStartAt);
    Run(6);
    EXPECT_NEAR(Scale(), 0.06f / 0.15f, 1e-3f);
    // 16 frames in all, one more than the fade needs, so that rounding in the summed frame times
    // cannot leave it unfinished. The scale must then be exactly 1 and the component switched off.
    Run(10);
    EXPECT_FLOAT_EQ(Scale(), 1.0f);
    EXPECT_FALSE(fade->enabled());

    fade->BeginShrink();
    // Shrinking shows 1 minus the growing fraction, hence this start value; three frames later
    // that is 1 - 0.2 = 0.8.
    EXPECT_FLOAT_EQ(Scale(), 1.0f - FadeBrickMenu::ScaleToStartAt);
    Run(3);
    EXPECT_NEAR(Scale(), 1.0f - 0.03f / 0.15f, 1e-3f);
    Run(13);
    EXPECT_FLOAT_EQ(Scale(), 0.0f);
    EXPECT_FALSE(fade->enabled());
    EXPECT_FALSE(fade->fadeBackwards());
}

TEST_F(FadeTest, TurningDuringAFadeKeepsItsClock) {
    // Closed 0.05 s into the opening: from one third up to two thirds, then down to 0 by 0.15 s
    // after the opening began.
    fade->BeginGrow();
    Run(5);
    EXPECT_NEAR(Scale(), 1.0f / 3.0f, 1e-3f);
    // A clock restarted by this call would give 1 - 0.01 / 0.15 = 0.93 after one frame; the kept
    // one stands at 0.06 s and gives 0.6.
    fade->BeginShrink();
    Run(1);
    EXPECT_NEAR(Scale(), 1.0f - 0.06f / 0.15f, 1e-3f);
    // This brings the clock to 0.15 s, where rounding decides whether the fade has just ended. So
    // the scale is compared with a tolerance here and exactly only two frames later.
    Run(9);
    EXPECT_NEAR(Scale(), 0.0f, 1e-3f);
    Run(2);
    EXPECT_FLOAT_EQ(Scale(), 0.0f);
    EXPECT_FALSE(fade->enabled());

    // Opened during a closing fade: from 1 - t it turns to t and grows.
    fade->BeginGrow();
    Run(16);
    fade->BeginShrink();
    Run(4);
    EXPECT_NEAR(Scale(), 1.0f - 0.04f / 0.15f, 1e-3f);
    fade->BeginGrow();
    Run(1);
    EXPECT_NEAR(Scale(), 0.05f / 0.15f, 1e-3f);
    Run(1);
    EXPECT_NEAR(Scale(), 0.06f / 0.15f, 1e-3f);
    Run(10);
    EXPECT_FLOAT_EQ(Scale(), 1.0f);
}

class CollapsibleTest : public SceneTest {
protected:
    CollapsibleTest() {
        // Holds back waking until the constructor ends, so that the panel wakes with its timings,
        // sliders, collider and background already set.
        Scene::ConstructionScope scope(scene);
        GameObject* panelObject = scene.CreateGameObject("ColorPanel");
        panel = panelObject->AddComponent<CollapsibleColorPicker>();
        panel->animationTime = 0.3f;
        panel->timeBetweenAnimations = 0.2f;
        panel->sliderClosedPos = -140;
        auto slider = [&](const char* name, float x) {
            Transform& t = scene.CreateGameObject(name, &panelObject->transform())->transform();
            t.SetLocalPosition({x, 10, 0});
            return &t;
        };
        panel->hueSlider = slider("Hue", 20);
        panel->satSlider = slider("Saturation", 20);
        panel->valSlider = slider("Value", 20);
        GameObject* zone = scene.CreateGameObject("Palette", &panelObject->transform());
        auto* box = zone->AddComponent<BoxCollider>();
        box->SetIsTrigger(true);
        panel->copyBrickColorCollider = box;
        GameObject* background = scene.CreateGameObject("Background", &panelObject->transform());
        rect = background->AddComponent<UiRect>();
        rect->width = 300;
        // With the pivot on the left edge, the width alone moves the right edge, so Left() can
        // stay at 0 while Right() goes from 300 to 30.
        rect->pivot = {0, 0.5f};
        panel->panelBackground = rect;
        panel->panelRightClosed = 30;
    }
    // Frames of 10 ms.
    void Run(int frames) { scene.RunFrames(frames, 0.01f); }

    CollapsibleColorPicker* panel = nullptr;
    UiRect* rect = nullptr;
};

TEST_F(CollapsibleTest, FoldsOnceAndIgnoresTogglesUntilTheAnimationAndItsPauseAreOver) {
    Run(1);
    panel->Toggle();
    EXPECT_TRUE(panel->IsAnimating());
    EXPECT_FALSE(panel->copyBrickColorCollider->enabled());
    Run(15);
    // Halfway through the fold: smooth step at one half is one half.
    EXPECT_NEAR(panel->hueSlider->localPosition().x, (-140.0f + 20.0f) / 2.0f, 2.0f);
    EXPECT_NEAR(rect->Right(), (30.0f + 300.0f) / 2.0f, 8.0f);
    EXPECT_NEAR(rect->Left(), 0.0f, 1e-3f);
    panel->Toggle();  // during the animation: ignored
    // 0.35 s after the toggle the 0.3 s movement is over but the 0.2 s pause is not: the sliders
    // have reached their closed place and scale while IsAnimating() still holds.
    Run(20);
    EXPECT_TRUE(panel->IsAnimating());
    EXPECT_FLOAT_EQ(panel->hueSlider->localPosition().x, -140.0f);
    EXPECT_FLOAT_EQ(panel->satSlider->localScale().z, 0.0f);
    panel->Toggle();  // within the pause after it: ignored
    // Now at 0.55 s, past the 0.5 s of movement and pause. Had an ignored toggle been stored and
    // replayed, the panel would be moving again.
    Run(20);
    EXPECT_FALSE(panel->IsAnimating());
    EXPECT_FALSE(panel->isOpen);
    EXPECT_FALSE(panel->copyBrickColorCollider->enabled());

    panel->Toggle();
    Run(55);
    EXPECT_TRUE(panel->isOpen);
    EXPECT_TRUE(panel->copyBrickColorCollider->enabled());
    EXPECT_FLOAT_EQ(panel->valSlider->localPosition().x, 20.0f);
    EXPECT_FLOAT_EQ(panel->valSlider->localScale().y, 1.0f);
    EXPECT_NEAR(rect->Right(), 300.0f, 1e-3f);
}

TEST(ColorCarousel, StepsWrapAndSelectingAnUnknownColourKeepsThePlace) {
    Scene scene;
    GameObject* object = scene.CreateGameObject("Carousel");
    // A component added to an inactive object does not wake, which leaves the carousel unwoken for
    // the first selections.
    object->SetActive(false);
    auto* carousel = object->AddComponent<ColorCarousel>();
    carousel->colors = {Color::Red(), Color::Green(), Color::Blue()};
    carousel->colorImage = scene.CreateGameObject("Swatch")->AddComponent<Image>();
    std::vector<int> announced;
    carousel->ColorUpdated.Subscribe([&](int v) { announced.push_back(v); });
    // Selecting before it woke up converts the colours first.
    carousel->SelectColor(ColorInt::ColorToInt(Color::Blue()));
    EXPECT_EQ(carousel->currentIndex(), 2);
    carousel->SelectColor(12345);
    EXPECT_EQ(carousel->currentIndex(), 2);
    EXPECT_TRUE(announced.empty());
    object->SetActive(true);
    // The index chosen before waking survives it: from 2 the step wraps to 0. Had waking reset the
    // index, this step would give 1.
    carousel->NextColor();
    EXPECT_EQ(carousel->currentIndex(), 0);
    carousel->PreviousColor();
    // The first step back wraps from 0 to 2 and this one reaches 1, hence red, blue, green in the
    // announcements. The earlier selections add nothing to that list.
    carousel->PreviousColor();
    EXPECT_EQ(carousel->currentIndex(), 1);
    EXPECT_EQ(announced, (std::vector<int>{ColorInt::ColorToInt(Color::Red()),
                                           ColorInt::ColorToInt(Color::Blue()),
                                           ColorInt::ColorToInt(Color::Green())}));
    EXPECT_EQ(carousel->colorImage->color.ToColor32(), Color::Green().ToColor32());
}
}  // namespace
}  // namespace tessellon::testing
