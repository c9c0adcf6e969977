#pragma once

#include "platform/engine/component.h"

namespace tessellon {

// Where the player hears from: the audio system puts the back end's listener at this object's
// pose every frame (the head's). With several enabled listeners the last one enabled is heard.
class AudioListener final : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace tessellon
