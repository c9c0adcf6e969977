/*
 * Tests the basic widgets without a canvas or pointer, by calling their setters and Click
 * directly. Subscribers count the events, so the tests see both the resulting state and whether a
 * change was announced.
 */
#include <gtest/gtest.h>

#include "platform/engine/scene.h"
#include "platform/ui/page.h"
#include "platform/ui/widgets.h"

namespace tessellon {
namespace {

class UiTest : public ::testing::Test {
protected:
    template <class T>
    T* Make(const char* name) {
        return scene.CreateGameObject(name)->AddComponent<T>();
    }
    Scene scene;
};

TEST_F(UiTest, TextKeepsRichTextTagsAndCanDropThem) {
    auto* text = Make<Text>("code");
    text->SetText("<mspace=0.6em>12 34 56 7_</mspace> < 3");
    EXPECT_EQ(text->text(), "<mspace=0.6em>12 34 56 7_</mspace> < 3");
    // The last < opens no tag, so it stays in the plain text.
    EXPECT_EQ(text->PlainText(), "12 34 56 7_ < 3");
}

TEST_F(UiTest, TogglesAndSlidersCanBeSetWithoutFiring) {
    auto* toggle = Make<Toggle>("toggle");
    auto* slider = Make<Slider>("slider");
    slider->minValue = 0;
    slider->maxValue = 10;
    slider->wholeNumbers = true;
    std::vector<float> fired;
    toggle->onValueChanged.Subscribe([&](bool on) { fired.push_back(on ? 1.0f : 0.0f); });
    slider->onValueChanged.Subscribe([&](float v) { fired.push_back(v); });

    toggle->SetIsOnWithoutNotify(true);
    // Rounding to whole numbers applies to the silent setter too: 3.4 is kept as 3.
    slider->SetValueWithoutNotify(3.4f);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(toggle->isOn());
    EXPECT_FLOAT_EQ(slider->value(), 3.0f);

    toggle->SetIsOn(true);  // no change, no event
    toggle->SetIsOn(false);
    slider->SetValue(12.0f);  // clamped
    slider->SetValue(10.2f);  // still 10: no event
    // Four calls leave two events: 0 from the toggle going off, and 10 from 12 being clamped to
    // maxValue.
    EXPECT_EQ(fired, (std::vector<float>{0.0f, 10.0f}));
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 1.0f);
}

TEST_F(UiTest, ButtonsClickOnlyWhenInteractableAndActive) {
    auto* button = Make<Button>("button");
    int clicks = 0;
    button->onClick.Subscribe([&] { ++clicks; });
    // The only click that counts. The second meets a button that is not interactable; the third
    // meets an interactable one whose object is inactive.
    button->Click();
    button->interactable = false;
    button->Click();
    button->interactable = true;
    button->gameObject().SetActive(false);
    button->Click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, PageGroupShowsOnePage) {
    PageGroup pages;
    GameObject* main = scene.CreateGameObject("main");
    GameObject* error = scene.CreateGameObject("error");
    pages.Add(main);
    pages.Add(error);
    pages.Show(error);
    EXPECT_FALSE(main->activeSelf());
    EXPECT_EQ(pages.Current(), error);
    pages.HideAll();
    // With everything hidden the answer is null, not the page shown last.
    EXPECT_EQ(pages.Current(), nullptr);
}

}  // namespace
}  // namespace tessellon
