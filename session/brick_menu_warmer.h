#pragma once

#include "platform/engine/component.h"

namespace tessellon {

// What the session asks of the brick picker when a room has been joined: the picker sits above
// the session (it reads whether the player is in a room), so it implements this and the session
// holds it by handle.
class BrickMenuWarmer : public Component {
public:
    // Builds the menu's tiles over the next frames, once per scene; later calls do nothing.
    virtual void WarmMenu() = 0;
};

}  // namespace tessellon
