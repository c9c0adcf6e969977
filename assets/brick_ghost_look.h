#pragma once

#include <glm/vec4.hpp>

namespace tessellon {

// How the snap preview shows a brick: its complete mesh (CompleteBrickMesh, the same mesh
// the catalogue loads) in this colour, blended over the scene without writing depth, drawn
// after the opaque bricks. Linear RGBA.
inline constexpr glm::vec4 BrickGhostColor{0.85f, 0.92f, 1.0f, 0.38f};

}  // namespace tessellon
