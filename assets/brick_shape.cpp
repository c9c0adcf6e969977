/*
 * Builds the fixed table of brick shapes that placement, collision and modelling read. A family
 * function (rectangular, slope, arch and so on) starts a ShapeMaker with a footprint and body
 * height, chains calls that append connectors and collision boxes, and ends with Done, which works
 * out the mesh bounds and hands the shape over. MakeShapes runs these functions for the whole
 * catalogue, and BrickShapes keeps the result in one function-local table. FindBrickShape returns
 * pointers into that table, so it must not change after it is built.
 */
#include "assets/brick_shape.h"

#include <functional>
#include <string>

#include "assets/brick_dimensions.h"
#include "assets/brick_proportions.h"

namespace tessellon {
namespace {

using namespace brick;

using CellFilter = std::function<bool(int i, int j)>;

bool AllCells(int, int) {
    return true;
}

// Centres a row of cells on the origin: with count 4, index 0 lands at -1.5 pitches and index 3 at
// +1.5, while a single cell lands at 0.
float GridCoordinate(int index, int count) {
    return (static_cast<float>(index) - static_cast<float>(count - 1) * 0.5f) * StudPitch;
}

// Chained builder for one shape. The constructor fixes footprint and body height first, because
// each later step derives its positions from them. Connector steps append in call order, and that
// order becomes the template's child order.
struct ShapeMaker {
    BrickShape shape;

    ShapeMaker(std::string_view prefabName, BrickShapeKind kind, int studsX, int studsZ,
               float bodyHeight) {
        shape.prefabName = std::string(prefabName);
        shape.kind = kind;
        shape.studsX = studsX;
        shape.studsZ = studsZ;
        shape.bodyHeight = bodyHeight;
        // Every type that is not a full brick layer says its height; only full bricks use
        // the snap's default.
        if (bodyHeight != BrickLayer)
            shape.heightOverride = bodyHeight * 0.5f + HeightAboveHalfBody;
    }

    // Top and Bottom are heights in the brick's frame, whose origin lies half-way up the body, so
    // they are plus and minus half the body height.
    float Top() const { return shape.bodyHeight * 0.5f; }
    float Bottom() const { return -shape.bodyHeight * 0.5f; }

    // Appends a stud for each cell the filter accepts, with x running fastest. The cell indices go
    // into the name, so Stud_1_0 is the second cell along x in the lowest-z row, and skipped cells
    // leave gaps in the numbering rather than shifting it.
    ShapeMaker& TopStuds(const CellFilter& filter = AllCells) {
        for (int j = 0; j < shape.studsZ; ++j) {
            for (int i = 0; i < shape.studsX; ++i) {
                if (!filter(i, j)) continue;
                shape.maleConnectors.push_back(
                    {"Stud_" + std::to_string(i) + "_" + std::to_string(j),
                     {GridCoordinate(i, shape.studsX), Top() + StudConnectorRise,
                      GridCoordinate(j, shape.studsZ)},
                     {0, 0, 0},
                     false});
            }
        }
        return *this;
    }

    ShapeMaker& CentreStud() {
        shape.maleConnectors.push_back(
            {"Stud_Centre", {0.0f, Top() + StudConnectorRise, 0.0f}, {0, 0, 0}, false});
        return *this;
    }

    // Studs on the +z face, one under each top stud position of the single row.
    ShapeMaker& SideStuds() {
        for (int i = 0; i < shape.studsX; ++i) {
            // The stud sits at mid-height of the body (y = 0), and its rise goes along z instead
            // of y because it points out of the +z face.
            shape.maleConnectors.push_back(
                {"SideStud_" + std::to_string(i),
                 {GridCoordinate(i, shape.studsX), 0.0f, shape.Depth() * 0.5f + StudConnectorRise},
                 {90, 0, 0},
                 true});
        }
        return *this;
    }

    // One hole per accepted cell, just below the body. The drop must match FemaleGroupY, so that
    // the holes have local y 0 inside the female group.
    ShapeMaker& Holes(const CellFilter& filter = AllCells) {
        for (int j = 0; j < shape.studsZ; ++j) {
            for (int i = 0; i < shape.studsX; ++i) {
                if (!filter(i, j)) continue;
                shape.femaleConnectors.push_back(
                    {"Hole_" + std::to_string(i) + "_" + std::to_string(j),
                     {GridCoordinate(i, shape.studsX), Bottom() - FemaleConnectorDrop,
                      GridCoordinate(j, shape.studsZ)}});
            }
        }
        return *this;
    }

    // A collision box over footprint cells [i0, i1) x [j0, j1) between two heights measured
    // from the bottom of the body, inset on every side.
    ShapeMaker& Box(float i0, float i1, float j0, float j1, float y0, float y1) {
        // Cell coordinates count from the -x and -z edges and may be fractional. The inset moves
        // both opposite faces inwards, so each size shrinks by twice the inset; a range no wider
        // than that would give a zero or negative size, which is not checked here.
        const float w = shape.Width();
        const float d = shape.Depth();
        const glm::vec3 lo{-w * 0.5f + i0 * StudPitch + ColliderInset,
                           Bottom() + y0 + ColliderInset,
                           -d * 0.5f + j0 * StudPitch + ColliderInset};
        const glm::vec3 hi{-w * 0.5f + i1 * StudPitch - ColliderInset,
                           Bottom() + y1 - ColliderInset,
                           -d * 0.5f + j1 * StudPitch - ColliderInset};
        shape.colliders.push_back({(lo + hi) * 0.5f, hi - lo});
        return *this;
    }

    ShapeMaker& FullBox() {
        return Box(0, static_cast<float>(shape.studsX), 0, static_cast<float>(shape.studsZ), 0,
                   shape.bodyHeight);
    }

    ShapeMaker& Tile() {
        shape.tile = true;
        return *this;
    }

    // Call this last: connectors and plantBounds feed the bounds, and the shape is moved out of
    // the maker, which must not be used again.
    BrickShape Done() {
        Bounds bounds;
        bounds.Encapsulate(glm::vec3(-shape.Width() * 0.5f, Bottom(), -shape.Depth() * 0.5f));
        bounds.Encapsulate(glm::vec3(shape.Width() * 0.5f, Top(), shape.Depth() * 0.5f));
        for (const MaleConnectorShape& stud : shape.maleConnectors) {
            if (stud.side) {
                // Reusing the current maximum x and y makes the box grow along z only, by the
                // modelled stud height rather than the connector rise.
                bounds.Encapsulate(
                    glm::vec3(bounds.max.x, bounds.max.y, shape.Depth() * 0.5f + StudHeight));
            } else {
                bounds.Encapsulate(glm::vec3(bounds.max.x, Top() + StudHeight, bounds.max.z));
            }
        }
        // Only plants fill plantBounds; for other types it stays empty and the footprint box with
        // its studs stands.
        if (!plantBounds.Empty()) bounds.Encapsulate(plantBounds);
        shape.meshBounds = bounds;
        return std::move(shape);
    }

    // Extent of the leaves in the brick's frame. Set it before Done, which merges it into the mesh
    // bounds.
    Bounds plantBounds;
};

BrickShape Rectangular(std::string_view name, int x, int z, float height, bool studs) {
    ShapeMaker m(name, BrickShapeKind::Brick, x, z, height);
    if (studs)
        m.TopStuds();
    else
        m.Tile();
    return m.Holes().FullBox().Done();
}

// Three of four cells are filled, so two boxes make the L: the full-width +z row, then the single
// cell at -x, -z. The mesh bounds still span the whole 2x2 square.
BrickShape Corner(std::string_view name, float height, bool studs) {
    // The front right cell (+x, -z) is the one left out.
    auto filled = [](int i, int j) { return !(i == 1 && j == 0); };
    ShapeMaker m(name, BrickShapeKind::Corner, 2, 2, height);
    if (studs)
        m.TopStuds(filled);
    else
        m.Tile();
    return m.Holes(filled).Box(0, 2, 1, 2, 0, height).Box(0, 1, 0, 1, 0, height).Done();
}

BrickShape Round(std::string_view name, bool studs) {
    ShapeMaker m(name, BrickShapeKind::Round, 1, 1, PlateLayer);
    if (studs)
        m.TopStuds();
    else
        m.Tile();
    return m.Holes().FullBox().Done();
}

// The lone stud stands at the footprint's centre while the holes keep to the grid, so on a 2x1
// plate it lies midway between the holes at -0.5 and +0.5 pitch.
BrickShape Jumper(std::string_view name, int x, int z) {
    ShapeMaker m(name, BrickShapeKind::Jumper, x, z, PlateLayer);
    return m.CentreStud().Holes().FullBox().Done();
}

// The high +z row gets a full-height box, and one flat box stands in for the ramp at the mean of
// its lip and top heights. As the lip is BrickLayer - StudPitch, that mean is BrickLayer -
// StudPitch / 2. Needs z of at least 2, or the ramp box has no depth.
BrickShape Slope(std::string_view name, int x, int z) {
    ShapeMaker m(name, BrickShapeKind::Slope, x, z, BrickLayer);
    const int back = z - 1;
    m.TopStuds([back](int, int j) { return j == back; }).Holes();
    const float fx = static_cast<float>(x);
    const float fz = static_cast<float>(z);
    const float lip = SlopeLip;
    return m.Box(0, fx, fz - 1, fz, 0, BrickLayer)
        .Box(0, fx, 0, fz - 1, 0, (lip + BrickLayer) * 0.5f)
        .Done();
}

// The stud and the full-height box share the high corner at -x, +z. The low box covers the whole
// footprint, overlapping that corner, and reaches the lip plus a third of the rise, the average
// height of a pyramid over its base.
BrickShape CornerSlope(std::string_view name, int size) {
    ShapeMaker m(name, BrickShapeKind::CornerSlope, size, size, BrickLayer);
    const int back = size - 1;
    const float s = static_cast<float>(size);
    m.TopStuds([back](int i, int j) { return i == 0 && j == back; }).Holes();
    return m.Box(0, 1, s - 1, s, 0, BrickLayer)
        .Box(0, s, 0, s, 0, SlopeLip + (BrickLayer - SlopeLip) / 3.0f)
        .Done();
}

// Both cells carry studs, but only the +z cell reaches the ground, so only it has a hole. The box
// over the sloped underside starts at half the slope's rise, leaving space beneath the overhang.
BrickShape InvertedSlope(std::string_view name) {
    ShapeMaker m(name, BrickShapeKind::InvertedSlope, 1, 2, BrickLayer);
    m.TopStuds().Holes([](int, int j) { return j == 1; });
    return m.Box(0, 1, 1, 2, 0, BrickLayer)
        .Box(0, 1, 0, 1, (BrickLayer - SlopeLip) * 0.5f, BrickLayer)
        .Done();
}

// Two steps approximate the slope: a half-height box over the footprint, and a full-height one
// over the +x half, from cell coordinate 0.5 to 1.
BrickShape CheeseSlope(std::string_view name, int z) {
    const float height = 2.0f * PlateLayer;
    ShapeMaker m(name, BrickShapeKind::CheeseSlope, 1, z, height);
    m.Holes();
    const float fz = static_cast<float>(z);
    return m.Box(0, 1, 0, fz, 0, height * 0.5f).Box(0.5f, 1, 0, fz, 0, height).Done();
}

// Collision treats the frame as one solid block, opening included. Being two layers high, it gets
// a height override from the constructor.
BrickShape Window(std::string_view name) {
    ShapeMaker m(name, BrickShapeKind::Window, 2, 1, 2.0f * BrickLayer);
    return m.TopStuds().Holes().FullBox().Done();
}

BrickShape Masonry(std::string_view name, int x) {
    ShapeMaker m(name, BrickShapeKind::Masonry, x, 1, BrickLayer);
    return m.TopStuds().Holes().FullBox().Done();
}

// Top studs come before side studs in the connector list.
BrickShape SideStud(std::string_view name, int x) {
    ShapeMaker m(name, BrickShapeKind::SideStud, x, 1, BrickLayer);
    return m.TopStuds().SideStuds().Holes().FullBox().Done();
}

// Only the end cells have holes, since nothing reaches the ground between them. The third box
// bridges the legs from the opening's apex to the top, so the curved part below the apex has no
// collision. Needs x of at least 3, or the bridge has no width.
BrickShape Arch(std::string_view name, int x, float height) {
    ShapeMaker m(name, BrickShapeKind::Arch, x, 1, height);
    const int last = x - 1;
    m.TopStuds().Holes([last](int i, int) { return i == 0 || i == last; });
    const float fx = static_cast<float>(x);
    const float spring = ArchApex(height);
    return m.Box(0, 1, 0, 1, 0, height)
        .Box(fx - 1, fx, 0, 1, 0, height)
        .Box(1, fx - 1, 0, 1, spring, height)
        .Done();
}

// The box stops at 0.4 of the layer, while the mesh bounds still reach the full body height.
BrickShape Pyramid(std::string_view name) {
    ShapeMaker m(name, BrickShapeKind::Pyramid, 1, 1, BrickLayer);
    m.Holes();
    return m.Box(0, 1, 0, 1, 0, BrickLayer * 0.4f).Done();
}

// Only the round base collides; the leaves enlarge the mesh bounds and nothing else.
BrickShape Plant(std::string_view name, BrickShapeKind kind) {
    ShapeMaker m(name, kind, 1, 1, PlateLayer);
    m.Holes().FullBox();
    m.plantBounds = PlantLeafBounds(kind);
    return m.Done();
}

// The push order is the catalogue order. Take sizes from the arguments (x, then z), not from the
// names: "1x4" is 4 along x, but "1x4Slope" is 1 along x and 4 along z.
std::vector<BrickShape> MakeShapes() {
    const float B = BrickLayer;
    const float p = PlateLayer;
    std::vector<BrickShape> s;
    s.push_back(Rectangular("1x1", 1, 1, B, true));
    s.push_back(Rectangular("1x2", 2, 1, B, true));
    s.push_back(Rectangular("1x3", 3, 1, B, true));
    s.push_back(Rectangular("1x4", 4, 1, B, true));
    s.push_back(Rectangular("1x6", 6, 1, B, true));
    s.push_back(Rectangular("1x8", 8, 1, B, true));
    s.push_back(Rectangular("1x10", 10, 1, B, true));
    s.push_back(Rectangular("2x2", 2, 2, B, true));
    s.push_back(Rectangular("2x3", 3, 2, B, true));
    s.push_back(Rectangular("4x2", 4, 2, B, true));
    s.push_back(Rectangular("2x6", 6, 2, B, true));
    s.push_back(Rectangular("2x8", 8, 2, B, true));
    s.push_back(Corner("2x2Corner", B, true));
    s.push_back(Rectangular("1x1Tile", 1, 1, p, false));
    s.push_back(Rectangular("1x2Tile", 2, 1, p, false));
    s.push_back(Rectangular("1x3Tile", 3, 1, p, false));
    s.push_back(Rectangular("1x4Tile", 4, 1, p, false));
    s.push_back(Rectangular("1x6Tile", 6, 1, p, false));
    s.push_back(Rectangular("1x8Tile", 8, 1, p, false));
    s.push_back(Rectangular("1x10Tile", 10, 1, p, false));
    s.push_back(Rectangular("2x2Tile", 2, 2, p, false));
    s.push_back(Rectangular("2x3Tile", 3, 2, p, false));
    s.push_back(Rectangular("2x4Tile", 4, 2, p, false));
    s.push_back(Rectangular("2x6Tile", 6, 2, p, false));
    s.push_back(Rectangular("2x8Tile", 8, 2, p, false));
    s.push_back(Corner("2x2CornerTile", p, false));
    s.push_back(Round("1x1RoundTile", false));
    s.push_back(Rectangular("1x1Plate", 1, 1, p, true));
    s.push_back(Rectangular("1x2Plate", 2, 1, p, true));
    s.push_back(Rectangular("1x3Plate", 3, 1, p, true));
    s.push_back(Rectangular("1x4Plate", 4, 1, p, true));
    s.push_back(Rectangular("1x6Plate", 6, 1, p, true));
    s.push_back(Rectangular("1x8Plate", 8, 1, p, true));
    s.push_back(Rectangular("1x10Plate", 10, 1, p, true));
    s.push_back(Rectangular("2x2Plate", 2, 2, p, true));
    s.push_back(Rectangular("2x3Plate", 3, 2, p, true));
    s.push_back(Rectangular("2x4Plate", 4, 2, p, true));
    s.push_back(Rectangular("2x6Plate", 6, 2, p, true));
    s.push_back(Rectangular("2x8Plate", 8, 2, p, true));
    s.push_back(Corner("2x2CornerPlate", p, true));
    s.push_back(Jumper("1x2Plate1Stud", 2, 1));
    s.push_back(Jumper("2x2Plate1Stud", 2, 2));
    s.push_back(Round("1x1RoundPlate", true));
    s.push_back(Slope("1x2Slope", 1, 2));
    s.push_back(Slope("1x3Slope", 1, 3));
    s.push_back(Slope("1x4Slope", 1, 4));
    s.push_back(Slope("2x2Slope", 2, 2));
    s.push_back(CornerSlope("2x2CornerSlope", 2));
    s.push_back(CornerSlope("3x3CornerSlope", 3));
    s.push_back(CornerSlope("4x4CornerSlope", 4));
    s.push_back(InvertedSlope("1x2SlopeInverted"));
    s.push_back(CheeseSlope("1x1-2_3Slope", 1));
    s.push_back(CheeseSlope("1x4-2_3Slope", 4));
    s.push_back(Window("1x2Window"));
    s.push_back(Plant("FlatPlant", BrickShapeKind::FlatPlant));
    s.push_back(Plant("ThreeLeafedPlant", BrickShapeKind::LeafyPlant));
    s.push_back(SideStud("1x1_1FaceSideStud", 1));
    s.push_back(SideStud("1x2_1FaceSideStud", 2));
    s.push_back(SideStud("1x4_1FaceSideStud", 4));
    s.push_back(Masonry("1x2Masonry", 2));
    s.push_back(Masonry("1x4Masonry", 4));
    s.push_back(Arch("1x3Arch", 3, B));
    s.push_back(Arch("1x4Arch", 4, B));
    s.push_back(Arch("1x6Arch", 6, 2.0f * B));
    s.push_back(Pyramid("1x1Pyramid"));
    return s;
}

}  // namespace

// Zero means no override, so a real height of exactly 0 cannot be expressed. The override wins
// over both flags, and the window flag over the tile flag.
float BrickShape::Height() const {
    if (heightOverride != 0.0f) return heightOverride;
    if (window) return 0.113f;
    if (tile) return 0.0565f;
    return 0.078736f;
}

float BrickShape::FemaleGroupY() const {
    return -bodyHeight * 0.5f - brick::FemaleConnectorDrop;
}

float BrickShape::Width() const {
    return static_cast<float>(studsX) * brick::StudPitch;
}

float BrickShape::Depth() const {
    return static_cast<float>(studsZ) * brick::StudPitch;
}

// The table is built on the first call, and later calls return a view of the same vector, so the
// span and pointers into it stay valid while the program runs.
std::span<const BrickShape> BrickShapes() {
    static const std::vector<BrickShape> shapes = MakeShapes();
    return shapes;
}

// Linear, case-sensitive search; if a name were entered twice, the earlier entry would win.
const BrickShape* FindBrickShape(std::string_view prefabName) {
    for (const BrickShape& shape : BrickShapes()) {
        if (shape.prefabName == prefabName) return &shape;
    }
    return nullptr;
}

}  // namespace tessellon
