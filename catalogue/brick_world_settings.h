#pragma once

#include <functional>

#include "platform/engine/component.h"

namespace tessellon {

// What bricks read from components built elsewhere in the game: the performance mode and the
// click-sound setting of the settings store, and whether the session manager is loading a
// room. The scene composition binds each source once; a source left unbound reads as the
// setting's default (performance mode off, click sounds on, not loading). Values are read on
// every access, never cached. One per scene, found by type. Main thread only.
class BrickWorldSettings final : public Component {
public:
    std::function<bool()> superUltraPerformanceMode;
    std::function<bool()> brickClickSoundsEnabled;
    std::function<bool()> loadingRoom;

    // Null when the scene has none.
    static BrickWorldSettings* GetInstance();
    // Registers itself.
    void Awake() override;

    // The current scene's values, or the defaults when it has no settings component.
    static bool SuperUltraPerformanceMode();
    static bool BrickClickSoundsEnabled();
    static bool LoadingRoom();
};

}  // namespace tessellon
