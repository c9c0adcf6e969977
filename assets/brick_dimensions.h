#pragma once

// The numbers of the brick grid and of the connector layout that make snapping exact. Lengths
// are world metres in a brick's own frame (a brick object has scale 1). The snap puts a brick
// lowered onto a stud s at s.y + Height() - 0.06 and a brick raised under a stud hole f at
// f.y + 0.0478 - Height(); with the origin half-way up the body (height B), the connector
// offsets below and Height() = B/2 + HeightAboveHalfBody, both formulas stack bodies exactly.

namespace tessellon::brick {

// Horizontal distance between studs (x and z).
inline constexpr float StudPitch = 0.0560751f;
// Height of one brick layer and of one plate.
inline constexpr float BrickLayer = 0.067136f;
inline constexpr float PlateLayer = BrickLayer / 3.0f;

// Male connectors sit this far above the surface their stud stands on.
inline constexpr float StudConnectorRise = 0.014832f;
// Female connectors sit this far below the underside.
inline constexpr float FemaleConnectorDrop = 0.002632f;
// Height() of a brick whose body is B high: B/2 + this.
inline constexpr float HeightAboveHalfBody = 0.045168f;

// The floor surface (world y) and the height of the floor's stud connectors, which stand on it
// like studs on a brick.
inline constexpr float FloorSurfaceY = -0.063232f;
inline constexpr float FloorStudY = FloorSurfaceY + StudConnectorRise;

// Local scale of a connector object (its trigger box has size 1): a little smaller than a stud
// cell so that connectors meet 1-2 cm before a brick lands. The covering test's box is half
// this, which reaches 7.5 mm from the connector vertically (into a brick stacked on the stud or
// under the tube) and 11 mm horizontally (short of a neighbour standing beside).
inline constexpr float ConnectorVolumeWidth = 0.045f;
inline constexpr float ConnectorVolumeHeight = 0.03f;

// Collision boxes stay this far inside the body on every side, so that bricks that stack or
// stand side by side never overlap.
inline constexpr float ColliderInset = 0.001f;

// Meshes are modelled at the size of a real toy brick: a mesh scaled by this is the brick as
// the world shows it (the batched renderer's instance scale).
inline constexpr float ModelScale = 7.0f;

}  // namespace tessellon::brick
