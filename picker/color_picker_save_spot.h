#pragma once

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class BrickPickerManager;
class Image;

// One colour memory of the picker. Touching it while the menu is fully open makes it the active
// spot: the tiles take its colour and the sliders show it. The active spot keeps whatever colour
// the picker chooses next.
class ColorPickerSaveSpot : public Component {
public:
    Handle<Image> borderImage;  // shown while the spot is active
    Handle<Image> colorImage;   // shows the kept colour
    Handle<BrickPickerManager> brickPickerManager;
    Color color{1, 1, 1, 1};

    const Color& GetColor() const { return color; }
    void SetColor(const Color& newColor);
    void Enable();
    void Disable();
    bool borderShown() const;

    // What a touch does; false (nothing changes) unless the menu is fully open.
    bool Touch();

    void Awake() override;
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace tessellon
