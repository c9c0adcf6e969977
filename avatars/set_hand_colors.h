#pragma once

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace tessellon {

// Paints the two colour areas of a hand renderer: material slot 0 takes `color1` and slot 1
// `color2` as their "_Color", when the component is created and after every change. The
// avatar's primary colour goes to slot 1, its secondary to slot 0.
//
// The renderer's own copies of its two materials carry the colours (this engine's property
// blocks apply to a renderer as a whole, not per slot), so the two areas differ on this hand
// only.
class SetHandColors final : public Component {
public:
    Color color1{1, 1, 1, 1};  // slot 0
    Color color2{1, 1, 1, 1};  // slot 1

    void SetPrimaryColor(const Color& color);
    void SetSecondaryColor(const Color& color);

    void Awake() override { Apply(); }

private:
    void Apply();
};

}  // namespace tessellon
