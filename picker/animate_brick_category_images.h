#pragma once

#include <string>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class Image;

// The highlight of one category image on the category slider: `animationValue` runs from 0
// (unselected) to 1 (selected) at `animationSpeed` per second, blending the background colour
// linearly and the brick image's scale with a smooth step.
class AnimateBrickCategoryImages : public Component {
public:
    bool active = false;
    float animationValue = 0;
    float animationSpeed = 1;
    Color unselectedColor{1, 1, 1, 1};
    Color selectedColor{1, 1, 1, 1};
    float unselectedImageScale = 1;
    float selectedImageScale = 1;
    Handle<Image> backgroundImage;
    Handle<Image> brickImage;
    // The category key this image stands for.
    std::string categoryName;

    void Awake() override;
    void Start() override { Apply(); }
    void Update() override;

private:
    void Apply();
};

}  // namespace tessellon
