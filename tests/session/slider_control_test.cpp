/*
 * Tests the settings controls: the stepped slider, the wrapping selector, the on/off switch, the
 * hover look of a button and the percentage labels. The tests wire components by hand, collect
 * fired values in a vector and compare the whole sequence, so that an extra or missing event
 * shows. Where a control sets itself up at the start, one frame is run before the first check.
 */
#include "session/slider_control.h"

#include <gtest/gtest.h>

#include "platform/engine/scene.h"
#include "platform/ui/widgets.h"
#include "session/slider_labels.h"
#include "session/ui_button_events.h"

namespace tessellon {
namespace {

constexpr float Frame = 1.0f / 72.0f;

class ControlsTest : public ::testing::Test {
protected:
    Scene scene;
};

TEST_F(ControlsTest, ASteppedSliderStaysInItsRangeAndFillsItsMarkers) {
    auto* slider = scene.CreateGameObject("Slider")->AddComponent<SliderControl>();
    slider->min = 1;
    slider->max = 4;
    slider->initialValue = 3;
    slider->filledColor = Color{1, 0, 0, 1};
    slider->unfilledColor = Color{0, 0, 1, 1};
    // Three markers for four values: the lowest fills none and the highest fills them all, so
    // value 3 fills two.
    for (int k = 0; k < 3; ++k)
        slider->markerImages.emplace_back(scene.CreateGameObject("m")->AddComponent<Image>());
    slider->text = scene.CreateGameObject("t")->AddComponent<Text>();
    std::vector<int> fired;
    slider->valueUpdated.Subscribe([&](std::int32_t v) { fired.push_back(v); });
    scene.Frame(Frame);  // Start
    // The filled colour is red and the unfilled one blue, so the red channel alone tells them
    // apart.
    auto filled = [&] {
        std::string marks;
        for (auto& m : slider->markerImages) marks += m->color.r == 1 ? "#" : ".";
        return marks;
    };
    EXPECT_EQ(slider->GetValue(), 3);
    EXPECT_EQ(filled(), "##.");
    slider->Increment();
    slider->Increment();  // at max: ignored
    EXPECT_EQ(slider->GetValue(), 4);
    EXPECT_EQ(filled(), "###");
    slider->SetValue(99);
    slider->SetValue(-5);
    slider->Decrement();  // at min: ignored
    // The first 4 is from Increment. SetValue(99) fires 4 again, SetValue(-5) fires 1, and the
    // start value and the two ignored steps fire nothing.
    EXPECT_EQ(fired, (std::vector<int>{4, 4, 1})) << "SetValue fires the bound, also unchanged";
    EXPECT_EQ(filled(), "...");
    EXPECT_EQ(slider->text->text(), "1");

    auto* labels = slider->gameObject().AddComponent<CustomSliderLabels>();
    // Labels count from the minimum: with min 1, value 2 shows the second label and value 4 the
    // last.
    labels->labels = {"Tiny", "Small", "Big", "Huge"};
    slider->Increment();
    EXPECT_EQ(slider->text->text(), "Small");
    slider->SetValueWithoutNotify(4);
    EXPECT_EQ(slider->text->text(), "Huge");
    // Three events from before plus the Increment; the silent set changed the text without adding
    // one.
    EXPECT_EQ(fired.size(), 4u);
}

TEST_F(ControlsTest, ASelectorWrapsAroundAndSetValueDoesNotFire) {
    auto* selector = scene.CreateGameObject("Selector")->AddComponent<RangeSelector>();
    selector->min = 1;
    selector->max = 3;
    selector->text = scene.CreateGameObject("t")->AddComponent<Text>();
    std::vector<int> fired;
    selector->ValueUpdated.Subscribe([&](std::int32_t v) { fired.push_back(v); });
    // Updates the text but leaves the list of fired values empty, so the first entry below is from
    // Next.
    selector->SetValue(3);
    EXPECT_EQ(selector->text->text(), "3");
    selector->Next();
    selector->Previous();
    selector->Previous();
    // Next goes from 3 round to 1, then Previous goes from 1 round to 3 and on to 2.
    EXPECT_EQ(fired, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(selector->text->text(), "2");
}

TEST_F(ControlsTest, ASwitchFiresOnlyOnAChangeAndLightsOneButton) {
    GameObject* object = scene.CreateGameObject("Switch");
    auto* control = object->AddComponent<OnOffControl>();
    // Builds a button whose selected colours are green for both background and label, so the green
    // channel shows whether it is lit.
    auto makeButton = [&](const char* name) {
        GameObject* b = scene.CreateGameObject(name, &object->transform());
        b->AddComponent<Button>()->colors.selected = Color{0, 1, 0, 1};
        auto* look = b->AddComponent<UIButtonEvents>();
        look->text = scene.CreateGameObject("l", &b->transform())->AddComponent<Text>();
        look->textSelectedColor = Color{0, 1, 0, 1};
        return look;
    };
    control->onButton = makeButton("On");
    control->offButton = makeButton("Off");
    std::vector<bool> fired;
    control->valueUpdated.Subscribe([&](bool on) { fired.push_back(on); });
    scene.Frame(Frame);
    // Nothing has set the switch yet: on is its starting state.
    EXPECT_TRUE(control->isOn());
    EXPECT_TRUE(control->onButton->selected());
    EXPECT_FALSE(control->offButton->selected());
    control->ToggleChanged(true);
    EXPECT_TRUE(fired.empty()) << "pressing on when on fires nothing";
    control->ToggleChanged(false);
    EXPECT_EQ(fired, std::vector<bool>{false});
    EXPECT_TRUE(control->offButton->selected());
    EXPECT_EQ(control->offButton->text->color.g, 1.0f);
    // The selected colour is put into the normal colour, so the button stays lit without being
    // pointed at.
    EXPECT_EQ(control->offButton->GetComponent<Button>()->colors.normal.g, 1.0f);
    EXPECT_FALSE(control->onButton->selected());
    // Moves the light to the other button but fires nothing, so the count stays at one.
    control->SetValueWithoutNotify(true);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_TRUE(control->onButton->selected());
}

TEST_F(ControlsTest, AHoveredButtonGrowsUnlessSelectedAndShrinksBackWhenHidden) {
    GameObject* object = scene.CreateGameObject("Button");
    object->AddComponent<Button>();
    auto* look = object->AddComponent<UIButtonEvents>();
    look->hoverGrowFactor = 1.5f;
    look->animationSpeed = 4.0f;
    scene.Frame(Frame);
    look->PointerEnter();
    // One second of frames, enough at speed 4 for the animation to reach its end and stay at 1.
    for (int i = 0; i < 72; ++i) scene.Frame(Frame);
    EXPECT_FLOAT_EQ(look->animationIndex(), 1.0f);
    EXPECT_FLOAT_EQ(object->transform().localScale().x, 1.5f);
    object->SetActive(false);
    // Hiding has to reset size and hover at once. No frame or pointer exit follows that could do
    // it, and the button would come back enlarged.
    EXPECT_FLOAT_EQ(object->transform().localScale().x, 1.0f);
    EXPECT_FALSE(look->hovered());
    object->SetActive(true);

    look->SetSelected(true);
    // Hovered for the same full second as before, so the index staying at 0 is due to the
    // selection.
    look->PointerEnter();
    for (int i = 0; i < 72; ++i) scene.Frame(Frame);
    EXPECT_FLOAT_EQ(look->animationIndex(), 0.0f) << "a selected button does not animate";
}

TEST(SliderLabelsTest, StepsReadAsPercentages) {
    Scene scene;
    auto* scale = scene.CreateGameObject("s")->AddComponent<UpdatePlayerScaleSliderText>();
    scale->sliderLabel = scene.CreateGameObject("t")->AddComponent<Text>();
    auto* shine = scene.CreateGameObject("b")->AddComponent<UpdateBrickShininessSliderText>();
    shine->sliderLabel = scene.CreateGameObject("u")->AddComponent<Text>();
    struct Case {
        int step;
        const char* scale;
        const char* shine;
    };
    // Steps outside the table's range take the nearest end: 0 reads like step 1. At step 10 the
    // scale reaches 500%, while shininess already stops at 150% from step 7.
    const Case cases[] = {{1, "15%", "0%"},    {4, "75%", "75%"},   {5, "100%", "100%"},
                          {6, "125%", "125%"}, {7, "150%", "150%"}, {10, "500%", "150%"},
                          {0, "15%", "0%"}};
    for (const Case& c : cases) {
        scale->SliderValueSet(static_cast<float>(c.step));
        shine->SliderValueSet(static_cast<float>(c.step));
        EXPECT_EQ(scale->sliderLabel->text(), c.scale) << c.step;
        EXPECT_EQ(shine->sliderLabel->text(), c.shine) << c.step;
    }
}

}  // namespace
}  // namespace tessellon
