/*
 * Moves the menu pointer between the hands. Each frame Update reads the trigger of the hand that
 * is not active, and a pull past half or a right click passes the pointer over through Activate,
 * which keeps _active and the two hand objects in step.
 */
#include "session/controller_button_input.h"

#include "platform/engine/scene.h"
#include "platform/room/room_connection.h"

namespace tessellon {

void ControllerButtonInput::Start() {
    Activate(Hand::Left);
}

void ControllerButtonInput::Activate(Hand hand) {
    _active = hand;
    if (leftMenuHand) leftMenuHand->SetActive(hand == Hand::Left);
    if (rightMenuHand) rightMenuHand->SetActive(hand == Hand::Right);
}

void ControllerButtonInput::Update() {
    const Input* input = scene().GetSystem<Input>();
    if (!input) return;
    const bool inRoom = roomService && (roomService->connected() || roomService->connecting());
    // A connection still being made counts as a room, so the pointer stays put from then on unless
    // the menu is up.
    if (inRoom && !inMenu) return;
    const bool mouseSwitch = input->GetMouseButtonDown(MouseButton::Right);
    if (_active == Hand::Left) {
        if (input->Controller(Hand::Right).indexTrigger > 0.5f || mouseSwitch) {
            Activate(Hand::Right);
        }
    } else if (input->Controller(Hand::Left).indexTrigger > 0.5f || mouseSwitch) {
        Activate(Hand::Left);
    }
}

}  // namespace tessellon
