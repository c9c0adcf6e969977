#pragma once

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/game_object.h"

namespace tessellon {

class RoomConnection;

// Shows a loading canvas until the local player's avatar exists.
class DisableLoadingScreenWhenConnected : public Component {
public:
    Handle<RoomConnection> roomService;
    Handle<GameObject> canvas;

    void Start() override;
    void OnDestroy() override;

private:
    Event<class Avatar&>::Token _token = 0;
};

// Resets the main menu when it starts: the main page shown, the options hidden.
class InitializeNewMenu : public Component {
public:
    Handle<GameObject> mainMenu;
    Handle<GameObject> optionsMenu;

    void Start() override;
};

}  // namespace tessellon
