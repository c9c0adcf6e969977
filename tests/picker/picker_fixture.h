#pragma once

#include <string>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "app/compose_picker.h"
#include "app/picker_console_commands.h"
#include "picker/brick_picker_brick.h"
#include "picker/brick_picker_manager.h"
#include "picker/fade_brick_menu.h"
#include "platform/engine/transform.h"
#include "tests/world/building_fixture.h"

namespace tessellon::testing {

// The building scene with the picker composed as the game composes it, in a joined room (the
// session is not composed here, so the test warms the menu as the join would).
class PickerTest : public BuildingTest {
public:
    PickerTest() {
        AddPickerResources(scene.resources());
        {
            // As the game composes its scene: components awake once the whole tree is built.
            Scene::ConstructionScope scope(scene);
            picker = ComposePicker(scene, {&rig, nullptr, room.connection});
        }
        AddPickerConsoleCommands(commands);
        Step();
    }

    BrickPickerManager& menu() const { return *picker.manager; }

    // Also lets the closing fade the picker starts with end, so that the menu is shut.
    void JoinAndWarm() {
        Join();
        menu().WarmMenu();
        Step(3);
        ASSERT_TRUE(StepUntil([&] { return !menu().fade->enabled(); }));
        ASSERT_FALSE(menu().IsMenuOpen());
    }

    void SetTrigger(Hand hand, bool down) {
        input->SetControllerButton(hand, ControllerButton::IndexTrigger, down);
    }
    void MoveHand(Hand hand, const glm::vec3& position,
                  const glm::quat& rotation = glm::quat(1, 0, 0, 0)) {
        input->JumpTrackedPose(NodeOf(hand), position, rotation);
    }
    // Presses and releases a trigger, then lets the fade finish.
    void Toggle(Hand hand) {
        SetTrigger(hand, true);
        Step(2);
        SetTrigger(hand, false);
        Step(20);
    }
    void OpenFully(Hand hand = Hand::Left) {
        Toggle(hand);
        ASSERT_TRUE(menu().IsMenuFullyOpen());
    }
    float ContentsScale() const { return menu().menuContentsObject->transform().localScale().x; }
    BrickPickerBrick& Tile(const std::string& type) const {
        BrickPickerBrick* tile = menu().FindTile(type);
        EXPECT_TRUE(tile) << type;
        return *tile;
    }

    PickerParts picker;
};

}  // namespace tessellon::testing
