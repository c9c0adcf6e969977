#pragma once

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace tessellon {

// Colours a brick that is part of a template rather than made by the game (the bricks of an
// avatar's head): when it starts and on every SetColor it gives the first renderer in its
// children "_Color" and a random "_TexOffset", and sets the colour of the object's brick
// behaviour, if any, converted to bytes by rounding.
class SetColorOnPrefabBrick final : public Component {
public:
    tessellon::Color color{1.0f, 1.0f, 1.0f, 1.0f};  // template setting

    void Start() override;
    void SetColor(const tessellon::Color& newColor);
};

}  // namespace tessellon
