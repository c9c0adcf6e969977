#pragma once

#include <string>

#include <glm/vec3.hpp>

#include "app/compose_hands.h"
#include "app/hands_console_commands.h"
#include "platform/input/input.h"
#include "snapping/brick_hover.h"
#include "snapping/quick_interactor.h"
#include "tests/world/building_fixture.h"

namespace tessellon::testing {

// The building scene with the hands composed as the game composes them (haptics manager, brick
// hover, precision attach, grab lock and favourites on each hand, the dispensers), and the
// hands' console commands beside the building ones.
class HandsTest : public BuildingTest {
public:
    HandsTest() {
        hands = ComposeHands(scene, {&parts, nullptr, room.connection});
        AddHandsConsoleCommands(commands);
        Step();
    }

    // The grip as a player's hand presses it, seen from the next frame.
    void Grip(Hand hand, bool down) {
        input->SetControllerButton(hand, ControllerButton::Grip, down);
        input->SetGrip(hand, down ? 1.0f : 0.0f);
    }
    void MoveHand(const glm::vec3& at, Hand hand = Hand::Right) {
        const std::string line = "hand " + std::to_string(at.x) + " " + std::to_string(at.y) + " " +
                                 std::to_string(at.z) + (hand == Hand::Left ? " left" : " right");
        ASSERT_NE(Run(line).find("\"hand\""), std::string::npos) << line;
    }
    XRDirectInteractor& LeftHand() const { return *parts.leftHand; }
    HandPieces& Pieces(Hand hand) { return hand == Hand::Left ? hands.left : hands.right; }
    GameObject* HeldIn(Hand hand) const {
        XRDirectInteractor* interactor = hand == Hand::Left ? parts.leftHand : parts.rightHand;
        XRBaseInteractable* held = interactor->firstInteractableSelected();
        return held ? &held->gameObject() : nullptr;
    }
    std::string HeldUuid(Hand hand) const {
        GameObject* held = HeldIn(hand);
        auto* attach = held ? held->GetComponent<BrickAttach>() : nullptr;
        return attach ? attach->GetUuid() : std::string();
    }

    HandsParts hands;
};

}  // namespace tessellon::testing
