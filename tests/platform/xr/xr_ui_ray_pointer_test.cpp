// A ray used as a menu pointer over a canvas, in a scene with the toolkit's manager and a hand.
#include <gtest/gtest.h>

#include "platform/render/line_renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"
#include "platform/xr/xr_interactor_line_visual.h"
#include "platform/xr/xr_ray_interactor.h"
#include "platform/xr/xr_ui_canvas_interactable.h"
#include "platform/xr/xr_ui_ray_pointer.h"
#include "tests/platform/xr/xr_fixture.h"

namespace tessellon::testing {
namespace {

// A canvas 2 m before a pointer at (0, 1, 0) that looks along +z, a centimetre a unit, with a
// button in its middle; the right index trigger is the pointer's button.
class RayPointerTest : public XRTest {
public:
    RayPointerTest() {
        GameObject* board = scene.CreateGameObject("Board");
        board->transform().SetPosition({0, 1, 2});
        board->transform().SetLocalScale(glm::vec3(0.01f));
        board->AddComponent<Canvas>();
        auto* slab = board->AddComponent<BoxCollider>();
        slab->SetSize({200, 100, 2});
        slab->SetIsTrigger(true);
        target = board->AddComponent<XRUICanvasInteractable>();
        GameObject* element = scene.CreateGameObject("Button", &board->transform());
        element->AddComponent<UiRect>()->width = 60;
        button = element->AddComponent<Button>();
        button->onClick.Subscribe([this] { ++clicks; });

        GameObject* pointerObject = scene.CreateGameObject("Pointer");
        pointerObject->transform().SetPosition({0, 1, 0});
        ray = pointerObject->AddComponent<XRRayInteractor>();
        ray->hand = Hand::Right;
        ray->selectButton = ControllerButton::IndexTrigger;
        line = pointerObject->AddComponent<XRInteractorLineVisual>();
        drawn = pointerObject->AddComponent<LineRenderer>();
        line->lineRenderer = drawn;
        pointer = pointerObject->AddComponent<XRUIRayPointer>();
        Step();
    }
    void Trigger(bool held) {
        input->SetControllerButton(Hand::Right, ControllerButton::IndexTrigger, held);
    }

    XRUICanvasInteractable* target = nullptr;
    Button* button = nullptr;
    XRRayInteractor* ray = nullptr;
    XRInteractorLineVisual* line = nullptr;
    LineRenderer* drawn = nullptr;
    XRUIRayPointer* pointer = nullptr;
    int clicks = 0;
};

TEST_F(RayPointerTest, TheTriggerClicksTheButtonTheRayPointsAtAndOnlyRaysHoverTheCanvas) {
    EXPECT_EQ(pointer->pointer().hovered(), &button->gameObject());
    EXPECT_TRUE(button->highlightedLook);
    EXPECT_TRUE(target->isHovered());
    EXPECT_TRUE(line->validTarget());
    EXPECT_TRUE(drawn->enabled());
    ASSERT_EQ(drawn->positions().size(), 2u);
    EXPECT_NEAR(drawn->positions()[1].z, 1.99f, 1e-3f) << "the line ends on the canvas";

    Trigger(true);
    Step();
    EXPECT_TRUE(button->pressedLook);
    EXPECT_FALSE(target->isSelected()) << "the trigger presses the button, not the canvas";
    Trigger(false);
    Step();
    EXPECT_EQ(clicks, 1);

    // A hand reaching into the canvas's slab does not take it.
    MoveHand({0.5f, 1, 2});
    Grip(true);
    Step(2);
    EXPECT_FALSE(hand->hasSelection());
    EXPECT_TRUE(target->interactorsHovering() == std::vector<XRBaseInteractor*>{ray});
    Grip(false);

    // The pointer hidden in the middle of a press: the press ends without a click, the line goes.
    Trigger(true);
    Step();
    pointer->gameObject().SetActive(false);
    Step();
    EXPECT_FALSE(button->pressedLook);
    EXPECT_FALSE(button->highlightedLook);
    EXPECT_FALSE(drawn->enabled());
    Trigger(false);
    Step();
    EXPECT_EQ(clicks, 1);

    // Shown again with the trigger held: nothing is pressed until it has been let go.
    Trigger(true);
    pointer->gameObject().SetActive(true);
    Step(2);
    EXPECT_FALSE(button->pressedLook);
    Trigger(false);
    Step();
    EXPECT_EQ(clicks, 1);
    Trigger(true);
    Step();
    Trigger(false);
    Step();
    EXPECT_EQ(clicks, 2);
}

TEST_F(RayPointerTest, ARayThatStopsAtSomethingElseFirstPointsAtNoElement) {
    GameObject* wall = scene.CreateGameObject("Wall");
    wall->transform().SetPosition({0, 1, 1});
    wall->AddComponent<BoxCollider>()->SetSize({1, 1, 0.02f});
    wall->AddComponent<XRBaseInteractable>();
    Step();
    EXPECT_EQ(pointer->pointer().hovered(), nullptr);
    EXPECT_FALSE(button->highlightedLook);
    Trigger(true);
    Step();
    Trigger(false);
    Step();
    EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace tessellon::testing
