#pragma once

// Proportions of the modelled parts (not of the snap): a real toy brick's measures in
// millimetres, brought to the world size of a brick frame. Shared by the shape table (bounds,
// collision boxes) and the mesh generator.

#include "assets/brick_dimensions.h"
#include "assets/brick_shape.h"
#include "platform/render/mesh.h"

namespace tessellon::brick {

// One millimetre of a real brick, horizontally and vertically (8 mm pitch, 9.6 mm layer).
inline constexpr float MmX = StudPitch / 8.0f;
inline constexpr float MmY = BrickLayer / 9.6f;

inline constexpr float StudRadius = 2.4f * MmX;
inline constexpr float StudHeight = 1.7f * MmY;
inline constexpr int StudSegments = 20;

inline constexpr float WallThickness = 1.2f * MmX;
inline constexpr float TopThickness = 1.0f * MmY;
inline constexpr float TubeOuterRadius = 3.255f * MmX;
inline constexpr float TubeInnerRadius = 2.4f * MmX;
inline constexpr float BarRadius = 1.5f * MmX;
inline constexpr int TubeSegments = 20;

// The small vertical face at the low edge of a slope; with it a one-stud run rises 45 degrees.
inline constexpr float SlopeLip = BrickLayer - StudPitch;
// Height of the low edge of a 2/3 slope.
inline constexpr float CheeseLip = 0.4f * MmY;

// Height of an arch's opening above the bottom of the body.
inline float ArchApex(float bodyHeight) {
    return bodyHeight - 2.2f * MmY;
}

// Where a plant's leaves reach, relative to the brick origin (base plate).
inline Bounds PlantLeafBounds(BrickShapeKind kind) {
    Bounds b;
    const float top = PlateLayer * 0.5f;
    if (kind == BrickShapeKind::FlatPlant) {
        b.Encapsulate(glm::vec3(-1.5f * StudPitch, top, -1.5f * StudPitch));
        b.Encapsulate(glm::vec3(1.5f * StudPitch, top + PlateLayer, 1.5f * StudPitch));
    } else {
        // Three leaves a third of a turn apart, the first along +x.
        b.Encapsulate(glm::vec3(-0.6f * StudPitch, top, -0.95f * StudPitch));
        b.Encapsulate(glm::vec3(1.05f * StudPitch, top + 2.5f * BrickLayer, 0.95f * StudPitch));
    }
    return b;
}

}  // namespace tessellon::brick
