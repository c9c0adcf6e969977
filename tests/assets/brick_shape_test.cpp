/*
 * Checks the table of brick shapes that meshes, connectors and colliders are measured by. The
 * first tests compare it with the catalogue, entry by entry, and with hand-written counts for
 * special types. The parameterised tests then take each prefab name and check rules that hold
 * across types: the height formula, connector positions on the stud grid, and colliders within the
 * body. Coordinates are relative to the body's centre, so limits appear as plus or minus half a
 * width, height or depth.
 */
#include "assets/brick_shape.h"

#include <cctype>
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "assets/brick_dimensions.h"
#include "catalogue/brick_catalogue_table.h"
#include "tests/assets/every_type.h"

namespace tessellon {
namespace {

using namespace brick;

constexpr float Tol = 1e-6f;

// Distance of a coordinate from the nearest point of the stud grid of `count` cells.
float OffGrid(float coordinate, int count) {
    // Turns the coordinate into a cell index, with cell centres on whole numbers. For 4 cells,
    // -1.5 pitches gives 0 and 1.5 gives 3, while a coordinate of 0 gives 1.5 and is half a pitch
    // off the grid.
    const float cells = coordinate / StudPitch + static_cast<float>(count - 1) * 0.5f;
    // The index is not checked against count, so a point one whole cell outside the brick also
    // gives 0; callers compare with the half width and depth for that.
    return std::abs(cells - std::round(cells)) * StudPitch;
}

TEST(BrickShapes, FollowTheCatalogueOneToOne) {
    const auto shapes = BrickShapes();
    const auto table = BrickCatalogueTable();
    ASSERT_EQ(shapes.size(), table.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        // Comparing by index pins the order as well as the names, so an entry added to one table
        // must go to the same place in the other.
        EXPECT_EQ(shapes[i].prefabName, table[i].prefabName) << "entry " << i;
    }
    // The first number of this name counts studs along x, which is why the reversed "2x4" finds
    // nothing.
    EXPECT_EQ(FindBrickShape("4x2")->studsX, 4);
    EXPECT_EQ(FindBrickShape("2x4"), nullptr);
    EXPECT_EQ(FindBrickShape(""), nullptr);
}

TEST(BrickShapes, KnownLayoutsOfSpecialTypes) {
    struct Case {
        const char* name;
        std::size_t male;
        std::size_t female;
        float body;
    };
    // Each row gives the name, the number of male and female connectors, and the body height. The
    // two counts can differ: a tile has no studs on top, and the inverted slope has two studs over
    // a single female connector.
    const Case cases[] = {
        {"4x2", 8, 8, BrickLayer},
        {"2x2Corner", 3, 3, BrickLayer},
        {"2x4Tile", 0, 8, PlateLayer},
        {"1x2Plate1Stud", 1, 2, PlateLayer},
        {"2x2Plate1Stud", 1, 4, PlateLayer},
        {"1x2Slope", 1, 2, BrickLayer},
        {"2x2Slope", 2, 4, BrickLayer},
        {"4x4CornerSlope", 1, 16, BrickLayer},
        {"1x2SlopeInverted", 2, 1, BrickLayer},
        {"1x4-2_3Slope", 0, 4, 2 * PlateLayer},
        {"1x2Window", 2, 2, 2 * BrickLayer},
        {"1x4_1FaceSideStud", 8, 4, BrickLayer},
        {"1x6Arch", 6, 2, 2 * BrickLayer},
        {"1x1Pyramid", 0, 1, BrickLayer},
        {"FlatPlant", 0, 1, PlateLayer},
    };
    for (const Case& c : cases) {
        const BrickShape* s = FindBrickShape(c.name);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->maleConnectors.size(), c.male) << c.name;
        EXPECT_EQ(s->femaleConnectors.size(), c.female) << c.name;
        EXPECT_FLOAT_EQ(s->bodyHeight, c.body) << c.name;
    }
    // The jumper's stud is centred on its footprint, half a stud off the plate's own grid.
    EXPECT_FLOAT_EQ(FindBrickShape("1x2Plate1Stud")->maleConnectors[0].position.x, 0.0f);
    // Side studs come after the top studs, so that a brick's key letters start on top.
    const BrickShape* side = FindBrickShape("1x2_1FaceSideStud");
    EXPECT_FALSE(side->maleConnectors[1].side);
    EXPECT_TRUE(side->maleConnectors[2].side);
}

// The lookup result is dereferenced unchecked. That relies on the parameters coming from the
// catalogue table, which the shapes follow entry by entry.
class EveryShape : public ::testing::TestWithParam<std::string> {
protected:
    const BrickShape& Shape() const { return *FindBrickShape(GetParam()); }
};

TEST_P(EveryShape, HeightStacksTheBodyExactly) {
    // Both snap formulas put bodies face to face only when Height() is B/2 + 0.045168.
    const BrickShape& s = Shape();
    EXPECT_NEAR(s.Height(), s.bodyHeight * 0.5f + HeightAboveHalfBody, Tol);
    // The female connectors lie below the underside, by FemaleConnectorDrop.
    EXPECT_NEAR(s.FemaleGroupY(), -s.bodyHeight * 0.5f - FemaleConnectorDrop, Tol);
    EXPECT_FALSE(s.window) << "the window clearance would leave a gap under the target";
    // The exact comparison picks the bodies one brick layer high. They must reach the common
    // height with no override: 0.078736 less 0.045168 leaves 0.033568, half of such a body.
    if (s.bodyHeight == BrickLayer) {
        EXPECT_EQ(s.heightOverride, 0.0f);
        EXPECT_FLOAT_EQ(s.Height(), 0.078736f);
    }
}

TEST_P(EveryShape, ConnectorsSitOnTheGrid) {
    const BrickShape& s = Shape();
    // Male and female names are kept in separate sets, so a name may occur once in each.
    std::set<std::string> maleNames, femaleNames;
    for (const MaleConnectorShape& c : s.maleConnectors) {
        EXPECT_TRUE(maleNames.insert(c.name).second) << "duplicate " << c.name;
        // Side studs sit on the +z face at mid height. Their quarter turn about x points the
        // stud's up along +z, and the top-stud checks below are skipped as they would not hold.
        if (c.side) {
            EXPECT_NEAR(c.position.z, s.Depth() * 0.5f + StudConnectorRise, Tol) << c.name;
            EXPECT_NEAR(c.position.y, 0.0f, Tol) << c.name;
            EXPECT_LT(OffGrid(c.position.x, s.studsX), Tol) << c.name;
            EXPECT_EQ(c.eulerDegrees, glm::vec3(90, 0, 0)) << c.name;
            continue;
        }
        EXPECT_NEAR(c.position.y, s.bodyHeight * 0.5f + StudConnectorRise, Tol) << c.name;
        EXPECT_EQ(c.eulerDegrees, glm::vec3(0.0f)) << c.name;
        // The jumper's stud is exempt from the grid: at x = 0 over two cells the index is 0.5,
        // half a pitch off. Comparing y with itself leaves x and z to be tested, since y was
        // checked above.
        if (s.kind == BrickShapeKind::Jumper) {
            EXPECT_EQ(c.position, glm::vec3(0, c.position.y, 0));
        } else {
            EXPECT_LT(OffGrid(c.position.x, s.studsX), Tol) << c.name;
            EXPECT_LT(OffGrid(c.position.z, s.studsZ), Tol) << c.name;
        }
        EXPECT_LE(std::abs(c.position.x), s.Width() * 0.5f) << c.name;
        EXPECT_LE(std::abs(c.position.z), s.Depth() * 0.5f) << c.name;
    }
    ASSERT_FALSE(s.femaleConnectors.empty());
    for (const FemaleConnectorShape& c : s.femaleConnectors) {
        EXPECT_TRUE(femaleNames.insert(c.name).second) << "duplicate " << c.name;
        EXPECT_NEAR(c.position.y, s.FemaleGroupY(), Tol) << c.name;
        EXPECT_LT(OffGrid(c.position.x, s.studsX), Tol) << c.name;
        EXPECT_LT(OffGrid(c.position.z, s.studsZ), Tol) << c.name;
        EXPECT_LT(std::abs(c.position.x), s.Width() * 0.5f) << c.name;
        EXPECT_LT(std::abs(c.position.z), s.Depth() * 0.5f) << c.name;
    }
}

TEST_P(EveryShape, CollisionBoxesStayInsideTheBody) {
    const BrickShape& s = Shape();
    ASSERT_FALSE(s.colliders.empty());
    const glm::vec3 half(s.Width() * 0.5f, s.bodyHeight * 0.5f, s.Depth() * 0.5f);
    for (const CollisionBoxShape& box : s.colliders) {
        // Tests the thinnest side, so a box cannot collapse to a sliver along one axis.
        EXPECT_GT(glm::min(box.size.x, glm::min(box.size.y, box.size.z)), 0.002f);
        const glm::vec3 lo = box.center - box.size * 0.5f;
        const glm::vec3 hi = box.center + box.size * 0.5f;
        for (int axis = 0; axis < 3; ++axis) {
            // Boxes must keep ColliderInset away from the body's outer faces on both ends of each
            // axis, with Tol allowed for rounding.
            EXPECT_GE(lo[axis], -half[axis] + ColliderInset - Tol) << "axis " << axis;
            EXPECT_LE(hi[axis], half[axis] - ColliderInset + Tol) << "axis " << axis;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryShape, ::testing::ValuesIn(AllPrefabNames()), TestName);

}  // namespace
}  // namespace tessellon
