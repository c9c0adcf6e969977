#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/render/mesh.h"

namespace tessellon {

// The family a brick type's geometry comes from.
enum class BrickShapeKind {
    Brick,          // rectangular brick, plate or tile (tiles have no studs)
    Corner,         // 2x2 L brick, plate or tile
    Round,          // 1x1 round plate or tile
    Jumper,         // plate with one centred stud
    Slope,          // 45/33/18 degree slope, studs on the high back row
    CornerSlope,    // outside corner slope, one stud in the high corner
    InvertedSlope,  // studs on top, sloped underneath at the front
    CheeseSlope,    // 2/3 high slope without studs
    Window,         // 1x2x2 window frame
    Masonry,        // brick with a masonry profile on its front
    Arch,           // arch with legs at both ends
    Pyramid,        // 1x1 pyramid without a stud
    SideStud,       // brick with studs on its front (+z) face as well
    FlatPlant,      // leaves spread flat over a round base
    LeafyPlant,     // three leaves on a stem over a round base
};

// A male connector (stud). Up is local +y turned by `eulerDegrees` (applied z, x, y): (0,0,0)
// for a stud on top, (90, 0, 0) for a side stud facing +z.
struct MaleConnectorShape {
    std::string name;  // unique within the brick; the stud part of the modular model has it
    glm::vec3 position{0.0f};
    glm::vec3 eulerDegrees{0.0f};
    bool side = false;
};

// A female connector (stud hole). Its position is relative to the brick's origin; in the
// template it sits at local (x, 0, z) inside the female group, which is at FemaleGroupY().
struct FemaleConnectorShape {
    std::string name;
    glm::vec3 position{0.0f};
};

// A solid collision box of the body, axis-aligned in the brick's frame.
struct CollisionBoxShape {
    glm::vec3 center{0.0f};
    glm::vec3 size{0.0f};
};

// Everything the templates and the snap need to know about one catalogue type. Lengths are
// world metres in the brick's frame (see brick_dimensions.h): origin at the centre of the
// footprint, half-way up the body; x to the right, y up, z forward (away from the viewer of the
// picker); footprint studsX by studsZ. Long bricks lie along x; slopes fall towards -z (their
// high stud row at +z); side studs face +z; 2/3 slopes fall towards -x.
struct BrickShape {
    std::string prefabName;
    BrickShapeKind kind = BrickShapeKind::Brick;
    int studsX = 1;
    int studsZ = 1;
    float bodyHeight = 0.0f;  // B: the body without studs

    std::vector<MaleConnectorShape> maleConnectors;  // template child order
    std::vector<FemaleConnectorShape> femaleConnectors;

    bool tile = false;
    // No type sets this: the window frame is two brick layers high and says so through
    // heightOverride, and the snap's 1 mm window clearance would leave it hanging below a
    // brick it is raised under instead of touching it.
    bool window = false;
    // 0 for full bricks (the snap's default height is right for them); every other type
    // gives B/2 + 0.045168 here, tiles included (the tile default of 0.0565 is 0.14 mm off).
    float heightOverride = 0.0f;

    std::vector<CollisionBoxShape> colliders;

    // The box the complete mesh fills, in the same frame (times ModelScale of the mesh):
    // footprint by body height plus the studs, or the leaves of a plant.
    Bounds meshBounds;

    // The height the snap uses: heightOverride, else the window, tile or brick default.
    float Height() const;
    // Local y of the female connector group.
    float FemaleGroupY() const;
    float Width() const;  // x extent of the footprint
    float Depth() const;  // z extent of the footprint
};

// All 65 shapes in catalogue order. Built once (thread-safe) and never changed.
std::span<const BrickShape> BrickShapes();

// The shape of a catalogue type by its PrefabName (exact), or null.
const BrickShape* FindBrickShape(std::string_view prefabName);

}  // namespace tessellon
