#pragma once

#include "platform/engine/component.h"

namespace tessellon {

class GameObject;

// Files its placed brick with the chunked renderer when the brick starts, unless the brick is
// part of an avatar's head or sits on one. Placed-brick templates carry it (see
// AddPlacedBrickRendering).
class ChunkedBrickFiling final : public Component {
public:
    void Start() override;
};

// Adds what rendering needs to a placed-brick template copy: the chunked renderer's filing and,
// with `batched`, the batched renderer's PlacedBrickRenderer.
void AddPlacedBrickRendering(GameObject& root, bool batched);

}  // namespace tessellon
