#pragma once

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/input/input.h"

namespace tessellon {

class RoomConnection;

// Which hand carries the menu pointer: the one whose index trigger was pulled last (or the
// right mouse button switches), while no room is joined or while the in-game menu is up.
class ControllerButtonInput : public Component {
public:
    Handle<RoomConnection> roomService;
    Handle<GameObject> leftMenuHand;
    Handle<GameObject> rightMenuHand;
    bool inMenu = true;

    Hand activeController() const { return _active; }
    void EnableMenuControls() { inMenu = true; }
    void DisableMenuControls() { inMenu = false; }

    void Start() override;
    void Update() override;

private:
    void Activate(Hand hand);
    Hand _active = Hand::Left;
};

}  // namespace tessellon
