// The hue, saturation and value picker: the colour its sliders give, the gradients that follow
// the other two values, and setting it without announcing.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/color_picker.h"
#include "tests/platform/engine/scene_fixture.h"

namespace tessellon::testing {
namespace {

// Builds a panel with three tracks, each a slider with a gradient image below it, and records what
// the picker announces.
class ColorPickerTest : public SceneTest {
protected:
    ColorPickerTest() {
        Scene::ConstructionScope scope(scene);
        GameObject* panel = scene.CreateGameObject("Panel");
        // Takes the picker's handles by reference and fills them in, which is why the picker has
        // to be added before the first call.
        auto part = [&](const char* name, Handle<Slider>& slider, Handle<GradientImage>& image) {
            GameObject* track = scene.CreateGameObject(name, &panel->transform());
            slider = track->AddComponent<Slider>();
            image = scene.CreateGameObject("Gradient", &track->transform())
                        ->AddComponent<GradientImage>();
        };
        picker = panel->AddComponent<ColorPicker>();
        part("Hue", picker->hueSlider, picker->hueGradient);
        part("Saturation", picker->saturationSlider, picker->saturationGradient);
        part("Value", picker->valueSlider, picker->valueGradient);
        picker->onColorChanged.Subscribe([this](const Color& c) { announced.push_back(c); });
    }

    // The channels get a small tolerance for the conversion from hue, saturation and value. Alpha
    // is checked against 1 and expected.a is not read.
    static void ExpectColor(const Color& actual, const Color& expected) {
        EXPECT_NEAR(actual.r, expected.r, 1e-5f);
        EXPECT_NEAR(actual.g, expected.g, 1e-5f);
        EXPECT_NEAR(actual.b, expected.b, 1e-5f);
        EXPECT_FLOAT_EQ(actual.a, 1.0f);
    }

    ColorPicker* picker = nullptr;
    std::vector<Color> announced;
};

TEST_F(ColorPickerTest, EachSliderChangeAnnouncesTheColourAndMovesTheOtherGradients) {
    // The count of three below relies on each call moving its slider off its former value, as a
    // slider set to the value it has fires nothing. Hue 2/3 is 240 degrees, which is blue.
    picker->valueSlider->SetValue(1.0f);
    picker->saturationSlider->SetValue(1.0f);
    picker->hueSlider->SetValue(2.0f / 3.0f);
    ASSERT_EQ(announced.size(), 3u);
    ExpectColor(announced.back(), Color::Blue());
    ExpectColor(picker->color(), Color::Blue());

    // The hue track shows the full circle at this saturation and value, from red back to red.
    const auto& hue = picker->hueGradient->colors;
    // The stops lie a sixth of the circle apart: index 2 is at 120 degrees, green, and index 4 at
    // 240 degrees, blue.
    ASSERT_EQ(hue.size(), static_cast<std::size_t>(ColorPicker::HueStops));
    ExpectColor(hue.front(), Color::Red());
    ExpectColor(hue[2], Color::Green());
    ExpectColor(hue[4], Color::Blue());
    ExpectColor(hue.back(), Color::Red());
    // Saturation runs from the value's grey to the pure hue; value from black to the colour.
    ExpectColor(picker->saturationGradient->colors.front(), Color::White());
    ExpectColor(picker->saturationGradient->colors.back(), Color::Blue());
    ExpectColor(picker->valueGradient->colors.front(), Color::Black());
    ExpectColor(picker->valueGradient->colors.back(), Color::Blue());

    // Half the value darkens every stop of the other two tracks.
    picker->valueSlider->SetValue(0.5f);
    // At value 0.5, red becomes (0.5, 0, 0), the unsaturated end becomes grey 0.5, and the chosen
    // blue becomes (0, 0, 0.5).
    ExpectColor(picker->hueGradient->colors.front(), {0.5f, 0, 0});
    ExpectColor(picker->saturationGradient->colors.front(), {0.5f, 0.5f, 0.5f});
    ExpectColor(announced.back(), {0, 0, 0.5f});
}

TEST_F(ColorPickerTest, SettingWithoutNotifyMovesTheSlidersButAnnouncesNothing) {
    std::vector<float> hueSliderEvents;
    picker->hueSlider->onValueChanged.Subscribe([&](float v) { hueSliderEvents.push_back(v); });
    // The largest channel is 1 and the smallest 0, so value and saturation are both 1. The hue is
    // (0.5 - 0) / 1 / 6 = 1/12, or 30 degrees.
    picker->SetColorWithoutNotify({1.0f, 0.5f, 0.0f, 1.0f});
    EXPECT_TRUE(announced.empty());
    // The slider's own event still fires: knobs bound to it follow.
    ASSERT_EQ(hueSliderEvents.size(), 1u);
    EXPECT_NEAR(picker->hueSlider->value(), 1.0f / 12.0f, 1e-5f);
    EXPECT_NEAR(picker->saturationSlider->value(), 1.0f, 1e-5f);
    EXPECT_NEAR(picker->valueSlider->value(), 1.0f, 1e-5f);
    ExpectColor(picker->valueGradient->colors.back(), {1.0f, 0.5f, 0.0f});

    // The notifying setter, for contrast: hue 0.5 is 180 degrees, cyan. Finding exactly one entry
    // also shows that the silent call left nothing to be announced later.
    picker->SetHsv({0.5f, 1.0f, 1.0f});
    ASSERT_EQ(announced.size(), 1u);
    ExpectColor(announced[0], {0, 1, 1});
}

TEST_F(ColorPickerTest, ValuesOutsideZeroToOneAreClamped) {
    struct Case {
        Hsv given;
        Hsv kept;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Hue is clamped like the others and not wrapped: -0.5 becomes 0, not 0.5. Infinities go to
    // the end they point at, and NaN becomes 0, which needs care because every ordered comparison
    // with NaN is false. Parts already in range, such as 0.3, stay as they are.
    for (const Case& c :
         {Case{{-0.5f, 2.0f, 7.0f}, {0, 1, 1}}, Case{{nan, nan, 0.3f}, {0, 0, 0.3f}},
          Case{{inf, -inf, 0.5f}, {1, 0, 0.5f}}}) {
        picker->SetHsvWithoutNotify(c.given);
        EXPECT_FLOAT_EQ(picker->hsv().h, c.kept.h);
        EXPECT_FLOAT_EQ(picker->hsv().s, c.kept.s);
        EXPECT_FLOAT_EQ(picker->hsv().v, c.kept.v);
        const Color color = picker->color();
        // A NaN channel would fail both bounds, so this also shows that none gets into the colour.
        for (float channel : {color.r, color.g, color.b}) {
            EXPECT_GE(channel, 0.0f);
            EXPECT_LE(channel, 1.0f);
        }
    }
}

}  // namespace
}  // namespace tessellon::testing
