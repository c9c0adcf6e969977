#pragma once

#include <cstdint>

namespace tessellon {

// Interaction layers decide which interactors may act on which interactables: a pair interacts
// only while their two masks share a layer. They are separate from the physics layers (an
// object's physics layer says what it collides with; its interaction layers say which hands
// may take it). Everything is all bits set (-1 as a signed number), nothing is 0.
using InteractionLayerMask = std::uint32_t;

namespace InteractionLayers {
inline constexpr InteractionLayerMask Nothing = 0u;
inline constexpr InteractionLayerMask Everything = 0xFFFFFFFFu;
inline constexpr bool Overlap(InteractionLayerMask a, InteractionLayerMask b) {
    return (a & b) != 0u;
}
}  // namespace InteractionLayers

}  // namespace tessellon
