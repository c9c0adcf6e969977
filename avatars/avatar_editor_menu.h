#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class ColorCarousel;
class MenuAvatarManager;
class RangeSelector;

// The avatar editor page: when it starts its controls show the stored look without announcing
// anything; while the page is shown the preview avatar is shown. The controls' events are bound
// to the settings' setters by the scene.
class AvatarEditorMenu final : public Component {
public:
    Handle<ColorCarousel> primaryColorCarousel;
    Handle<ColorCarousel> secondaryColorCarousel;
    Handle<ColorCarousel> hatColorSelector;
    Handle<RangeSelector> eyesSelector;
    Handle<RangeSelector> mouthSelector;
    Handle<RangeSelector> hatSelector;
    Handle<MenuAvatarManager> menuAvatarManager;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace tessellon
