#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/ui/canvas.h"
#include "platform/ui/pointer_handler.h"
#include "platform/ui/ui_pointer.h"
#include "platform/ui/ui_raycast.h"
#include "platform/ui/widgets.h"

namespace tessellon {
namespace {

// Writes what an element hears: "a.enter", "a.down", ...
class Recorder final : public Component, public PointerHandler {
public:
    std::vector<std::string>* log = nullptr;
    void OnPointerEnter() override { Add("enter"); }
    void OnPointerExit() override { Add("exit"); }
    void OnPointerDown() override { Add("down"); }
    void OnPointerUp() override { Add("up"); }
    void OnPointerClick() override { Add("click"); }

private:
    void Add(const char* what) { log->push_back(gameObject().name() + "." + what); }
};

// A canvas 1 m in front of the origin (facing back at it), one canvas unit a centimetre, with
// elements 100 × 40 units unless sized otherwise.
class UiPointerTest : public ::testing::Test {
protected:
    UiPointerTest() {
        board = scene.CreateGameObject("Board");
        board->transform().SetPosition({0, 0, 1});
        board->transform().SetLocalScale(glm::vec3(0.01f));
        canvas = board->AddComponent<Canvas>();
    }
    GameObject* Element(const char* name, float x, float y, float width = 100, float height = 40) {
        GameObject* go = scene.CreateGameObject(name, &board->transform());
        go->transform().SetLocalPosition({x, y, 0});
        auto* rect = go->AddComponent<UiRect>();
        rect->width = width;
        rect->height = height;
        go->AddComponent<Recorder>()->log = &log;
        return go;
    }
    // The hit of a ray from the origin towards canvas point (x, y) (canvas units).
    std::optional<UiHit> At(float x, float y) {
        return UiRaycast(*canvas, glm::vec3(0), glm::normalize(glm::vec3(x * 0.01f, y * 0.01f, 1)),
                         30.0f);
    }
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    Scene scene;
    GameObject* board = nullptr;
    Canvas* canvas = nullptr;
    std::vector<std::string> log;
};

TEST_F(UiPointerTest, TheRayFindsTheTopmostShownElementThatTakesAPointer) {
    Element("Back", 0, 0, 400, 200);
    Element("Front", 50, 0);
    GameObject* hidden = Element("Hidden", -50, 0);
    hidden->SetActive(false);
    // A label drawn over the front button does not take the pointer from it.
    GameObject* label = scene.CreateGameObject("Label", &board->transform());
    label->AddComponent<UiRect>()->width = 400;
    label->AddComponent<Text>();

    struct Case {
        float x, y;
        const char* element;
        glm::vec2 local;
    };
    const Case cases[] = {
        {60, 10, "Front", {10, 10}},     // the later of two overlapping elements
        {-50, 0, "Back", {-50, 0}},      // under an inactive element
        {190, -90, "Back", {190, -90}},  // near the corner
        {210, 0, nullptr, {}},           // beside everything
    };
    for (const Case& c : cases) {
        const auto hit = At(c.x, c.y);
        if (!c.element) {
            EXPECT_FALSE(hit) << c.x << "," << c.y;
            continue;
        }
        ASSERT_TRUE(hit) << c.x << "," << c.y;
        EXPECT_EQ(hit->element->name(), c.element) << c.x << "," << c.y;
        EXPECT_NEAR(hit->local.x, c.local.x, 1e-2f);
        EXPECT_NEAR(hit->local.y, c.local.y, 1e-2f);
    }

    // Too short a ray, a ray along the plane, a ray pointing away: nothing.
    EXPECT_FALSE(UiRaycast(*canvas, glm::vec3(0), glm::vec3(0, 0, 1), 0.5f));
    EXPECT_FALSE(UiRaycast(*canvas, glm::vec3(0, 0, 1), glm::vec3(1, 0, 0), 30.0f));
    EXPECT_FALSE(UiRaycast(*canvas, glm::vec3(0), glm::vec3(0, 0, -1), 30.0f));
    canvas->SetEnabled(false);
    EXPECT_FALSE(At(0, 0)) << "a disabled canvas is not there";
}

TEST_F(UiPointerTest, ATurnedAndScaledElementIsHitInItsOwnPlane) {
    GameObject* turned = Element("Turned", 0, 0, 100, 100);
    // Turned a quarter about the view axis and doubled: its x axis now points up the board.
    turned->transform().SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
    turned->transform().SetLocalScale(glm::vec3(2.0f));
    const auto hit = At(0, 60);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->local.x, 30.0f, 1e-2f);
    EXPECT_NEAR(hit->local.y, 0.0f, 1e-2f);
    EXPECT_NEAR(hit->distance, glm::length(glm::vec3(0, 0.6f, 1)), 1e-4f);
    EXPECT_FALSE(At(0, 110)) << "beyond its doubled half height";
}

TEST_F(UiPointerTest, AClickIsDownAndUpOnTheSameButton) {
    GameObject* a = Element("a", -100, 0);
    GameObject* b = Element("b", 100, 0);
    auto* buttonA = a->AddComponent<Button>();
    b->AddComponent<Button>();
    int clicks = 0;
    buttonA->onClick.Subscribe([&] { ++clicks; });
    UiPointer pointer;

    pointer.Update(At(-100, 0), false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.enter"}));
    EXPECT_TRUE(buttonA->highlightedLook);
    pointer.Update(At(-100, 0), true);
    EXPECT_TRUE(buttonA->pressedLook);
    pointer.Update(At(-90, 5), true);
    pointer.Update(At(-90, 5), false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.down", "a.up", "a.click"}));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(buttonA->pressedLook);

    // Down on a, dragged over to b and let go there: a's press ends without a click.
    pointer.Update(At(-100, 0), true);
    pointer.Update(At(100, 0), true);
    pointer.Update(At(100, 0), false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.down", "a.exit", "b.enter", "a.up"}));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(buttonA->highlightedLook);

    // Down beside everything and let go over a: no press began, so no click.
    pointer.Update(At(300, 0), true);
    pointer.Update(At(-100, 0), true);
    pointer.Update(At(-100, 0), false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"b.exit", "a.enter"}));
    EXPECT_EQ(clicks, 1);

    // The pointer goes away in the middle of a press: exit, up, no click.
    pointer.Update(At(-100, 0), true);
    pointer.Release();
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.down", "a.exit", "a.up"}));
    EXPECT_FALSE(buttonA->pressedLook);
    pointer.Update(At(-100, 0), false);
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiPointerTest, TogglesFlipSlidersFollowAndNothingPressesWhatIsNotInteractable) {
    auto* toggle = Element("toggle", 0, 100)->AddComponent<Toggle>();
    auto* slider = Element("slider", 0, 0, 200, 40)->AddComponent<Slider>();
    slider->minValue = 0;
    slider->maxValue = 10;
    slider->wholeNumbers = true;
    auto* locked = Element("locked", 0, -100)->AddComponent<Button>();
    locked->interactable = false;
    int lockedClicks = 0;
    locked->onClick.Subscribe([&] { ++lockedClicks; });
    std::vector<float> values;
    slider->onValueChanged.Subscribe([&](float v) { values.push_back(v); });
    UiPointer pointer;

    for (bool down : {false, true, false}) pointer.Update(At(0, 100), down);
    EXPECT_TRUE(toggle->isOn());
    for (bool down : {false, true, false}) pointer.Update(At(0, 100), down);
    EXPECT_FALSE(toggle->isOn());
    toggle->interactable = false;
    for (bool down : {false, true, false}) pointer.Update(At(0, 100), down);
    EXPECT_FALSE(toggle->isOn()) << "a greyed-out toggle stays as it is";

    // The left end of the track is the minimum, the right end the maximum.
    pointer.Update(At(-99, 0), true);
    pointer.Update(At(-40, 0), true);
    pointer.Update(At(99, 0), true);
    pointer.Update(At(99, 0), false);
    EXPECT_EQ(values, (std::vector<float>{3, 10}));
    slider->interactable = false;
    for (bool down : {true, false}) pointer.Update(At(-99, 0), down);
    EXPECT_EQ(slider->value(), 10);

    Take();
    for (bool down : {false, true, false}) pointer.Update(At(0, -100), down);
    EXPECT_EQ(lockedClicks, 0);
    EXPECT_FALSE(locked->pressedLook);
    EXPECT_EQ(Take(), (std::vector<std::string>{"slider.exit", "locked.enter"}))
        << "hovered all the same";
}

}  // namespace
}  // namespace tessellon
