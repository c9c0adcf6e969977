/*
 * Checks the generated brick meshes against the shapes they are built from. The parameterised
 * fixture looks up the shape and builds the modular model for one prefab name, and its tests then
 * compare studs, bodies and the complete mesh with that shape. Mesh positions are in model units,
 * so they are multiplied by ModelScale, or shape lengths divided by it, before the two meet.
 * Soundness of the surfaces is left to the helpers in mesh_checks. The plain tests at the end
 * cover unknown names and the supports under a few chosen types.
 */
#include "assets/brick_meshes.h"

#include <cctype>
#include <cmath>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "assets/brick_dimensions.h"
#include "assets/brick_shape.h"
#include "catalogue/brick_catalogue_table.h"
#include "mesh_checks.h"
#include "tests/assets/every_type.h"

namespace tessellon {
namespace {

using namespace brick;

// Smallest triangle allowed, in model units (a tenth of a square millimetre of a real brick
// would be 1e-7; slivers far below that are faults).
constexpr float MinArea = 1e-11f;

// Holds the shape and the modular model of one type. A fatal failure in SetUp keeps gtest from
// running the test body, so the tests use shape without checking it again.
class EveryModel : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        shape = FindBrickShape(GetParam());
        ASSERT_NE(shape, nullptr);
        auto built = BuildModularBrickModel(GetParam());
        ASSERT_TRUE(built.has_value());
        model = std::move(*built);
    }
    const BrickShape* shape = nullptr;
    ModularBrickModel model;
};

TEST_P(EveryModel, OneStudPartPerMaleConnectorWithItsName) {
    const auto studs = model.Group(StudsGroup);
    // Equal sizes are asserted first because the loop indexes both lists with the same i; a type
    // without studs passes with no iterations.
    ASSERT_EQ(studs.size(), shape->maleConnectors.size());
    for (std::size_t i = 0; i < studs.size(); ++i) {
        const MaleConnectorShape& connector = shape->maleConnectors[i];
        EXPECT_EQ(studs[i]->name, connector.name);
        // The connector stands StudConnectorRise above the stud's foot along the stud's up.
        const glm::vec3 foot = studs[i]->localPosition * ModelScale;
        // Turning (0, 1, 0) by the part's rotation makes the check work for side studs too: a
        // quarter turn about x gives (0, 0, 1), so the connector is expected in front of the foot
        // and not above it.
        const glm::vec3 up = studs[i]->localRotation * glm::vec3(0, 1, 0);
        const glm::vec3 expected = foot + up * StudConnectorRise;
        EXPECT_NEAR(glm::distance(expected, connector.position), 0.0f, 1e-6f) << connector.name;
        EXPECT_EQ(studs[i]->mesh, studs[0]->mesh) << "studs share one mesh";
    }
    EXPECT_EQ(model.Group(BodyGroup).size(), 1u);
    EXPECT_EQ(model.Group(FlatBodyGroup).size(), 1u);
}

TEST_P(EveryModel, PartsAreClosedAndFaceOutward) {
    for (const ModularBrickPart& part : model.parts) {
        // A null mesh ends the test because the next lines dereference it; the other checks carry
        // on, so one run reports the faulty parts together.
        ASSERT_NE(part.mesh, nullptr) << part.name;
        EXPECT_FALSE(part.mesh->EmptyGeometry()) << part.name;
        const auto surface = testing::CheckSurface(*part.mesh, MinArea);
        EXPECT_TRUE(surface.Ok()) << part.group << "/" << part.name << ": " << surface.Text();
        const auto closed = testing::CheckClosedOutward(*part.mesh);
        EXPECT_TRUE(closed.Ok()) << part.group << "/" << part.name << ": " << closed.Text();
    }
}

TEST_P(EveryModel, HollowBodyIsOpenUnderneathAndFlatBodyIsNot) {
    // Looking up from below the middle of a stud cell, the hollow body's first face is its
    // ceiling (high), the flat body's is its bottom.
    const Mesh& body = *model.Group(BodyGroup)[0]->mesh;
    const Mesh& flat = *model.Group(FlatBodyGroup)[0]->mesh;
    // The body is centred on y = 0, so its underside lies half its height below, here converted to
    // model units.
    const float bottom = -shape->bodyHeight * 0.5f / ModelScale;
    const glm::vec3 probe = shape->femaleConnectors[0].position / ModelScale;
    // Returns the height of the lowest triangle met by the vertical line through the probe, or 1e9
    // when none is met, which the flat body's check would report. Facing is ignored, so either
    // side of a triangle counts.
    auto lowestHit = [&](const Mesh& mesh) {
        float best = 1e9f;
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const glm::vec3 a = mesh.positions[mesh.indices[t]];
            const glm::vec3 b = mesh.positions[mesh.indices[t + 1]];
            const glm::vec3 c = mesh.positions[mesh.indices[t + 2]];
            // Vertical ray through (probe.x, probe.z): barycentric test in the xz plane.
            const glm::vec2 p(probe.x, probe.z), a2(a.x, a.z), b2(b.x, b.z), c2(c.x, c.z);
            // This is twice the signed area of the triangle seen from above. It is near zero for
            // vertical walls, which are skipped because the weights below divide by it.
            const float d = (b2.y - c2.y) * (a2.x - c2.x) + (c2.x - b2.x) * (a2.y - c2.y);
            if (std::abs(d) < 1e-14f) continue;
            // u, v and 1 - u - v are the weights of a, b and c. With p at a, the numerator of u
            // equals d and that of v cancels to 0, so the height comes out as a.y.
            const float u = ((b2.y - c2.y) * (p.x - c2.x) + (c2.x - b2.x) * (p.y - c2.y)) / d;
            const float v = ((c2.y - a2.y) * (p.x - c2.x) + (a2.x - c2.x) * (p.y - c2.y)) / d;
            // A negative weight, or u and v adding up to more than 1, puts the point outside;
            // points exactly on an edge count as hits.
            if (u < 0 || v < 0 || u + v > 1) continue;
            best = std::min(best, u * a.y + v * b.y + (1 - u - v) * c.y);
        }
        return best;
    };
    EXPECT_NEAR(lowestHit(flat), bottom, 1e-6f);
    // The margin is a quarter of a plate layer, so a ceiling barely above the bottom does not
    // count as hollow.
    EXPECT_GT(lowestHit(body), bottom + 0.5f * PlateLayer / ModelScale * 0.5f);
}

TEST_P(EveryModel, CompleteMeshFillsTheShapeBounds) {
    const auto mesh = CompleteBrickMesh(GetParam());
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->IsWellFormed());
    EXPECT_EQ(mesh->subMeshes.size(), 1u);
    const auto surface = testing::CheckSurface(*mesh, MinArea);
    EXPECT_TRUE(surface.Ok()) << surface.Text();
    // Its parts are closed shells, so the whole is too (studs stand on the body, not in it).
    const auto closed = testing::CheckClosedOutward(*mesh);
    EXPECT_TRUE(closed.Ok()) << closed.Text();
    Bounds bounds = mesh->CalculateBounds();
    bounds.min *= ModelScale;
    bounds.max *= ModelScale;
    // Plants get a looser comparison than the other kinds, whose bounds must match on both ends of
    // each axis.
    const bool plant =
        shape->kind == BrickShapeKind::FlatPlant || shape->kind == BrickShapeKind::LeafyPlant;
    for (int axis = 0; axis < 3; ++axis) {
        if (plant) {
            // Leaves reach close to, and never beyond, the declared bounds.
            EXPECT_GE(bounds.min[axis], shape->meshBounds.min[axis] - 1e-5f) << axis;
            EXPECT_LE(bounds.max[axis], shape->meshBounds.max[axis] + 1e-5f) << axis;
            // Without this lower limit a tiny plant would pass, since the two checks above only
            // stop it from being too large.
            EXPECT_GT(bounds.Size()[axis], 0.7f * shape->meshBounds.Size()[axis]) << axis;
        } else {
            EXPECT_NEAR(bounds.min[axis], shape->meshBounds.min[axis], 1e-5f) << axis;
            EXPECT_NEAR(bounds.max[axis], shape->meshBounds.max[axis], 1e-5f) << axis;
        }
    }
    // The footprint itself is exact for every type: the bottom sits at -B/2.
    EXPECT_NEAR(bounds.min.y, -shape->bodyHeight * 0.5f, 1e-5f);
    EXPECT_EQ(*CompleteBrickMeshResourcePath(GetParam()),
              "BrickModels/" + std::string(FindCatalogueEntry(GetParam())->completeMeshPath));
    // The mesh is named by its full resource path, including the "BrickModels/" prefix.
    EXPECT_EQ(mesh->name, *CompleteBrickMeshResourcePath(GetParam()));
    EXPECT_LT(mesh->TriangleCount(), 6000u);
}

TEST_P(EveryModel, CompleteMeshIsTheModularPartsWithTheHollowBody) {
    const auto mesh = CompleteBrickMesh(GetParam());
    std::size_t triangles = 0;
    for (const ModularBrickPart& part : model.parts) {
        // The flat body is an alternative to the hollow one, so it is left out of the sum. Studs
        // share a mesh but are added once per part, as the complete mesh holds a copy of the
        // triangles for each.
        if (part.group != FlatBodyGroup) triangles += part.mesh->TriangleCount();
    }
    EXPECT_EQ(mesh->TriangleCount(), triangles);
    EXPECT_EQ(CompleteBrickMesh(GetParam()), mesh) << "built once and shared";
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryModel, ::testing::ValuesIn(AllPrefabNames()), TestName);

TEST(BrickMeshes, UnknownTypesHaveNoMeshes) {
    // Names must match the catalogue exactly: the brick is listed as "4x2", and a name with a
    // suffix such as "4x2 - Placed" is not cut down to it.
    EXPECT_FALSE(BuildModularBrickModel("2x4").has_value());
    EXPECT_FALSE(BuildCompleteBrickMesh("").has_value());
    EXPECT_EQ(CompleteBrickMesh("4x2 - Placed"), nullptr);
    EXPECT_FALSE(CompleteBrickMeshResourcePath("nope").has_value());
}

TEST(BrickMeshes, UndersidesHaveTubesOrBarsWhereARealBrickHasThem) {
    struct Case {
        const char* name;
        bool supports;
    };
    const Case cases[] = {{"1x1", false},     {"1x2", true},        {"4x2", true},
                          {"2x2Tile", true},  {"1x1Plate", false},  {"2x2Corner", false},
                          {"2x2Slope", true}, {"1x1Pyramid", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(!BuildModularBrickModel(c.name)->Group(TubesGroup).empty(), c.supports) << c.name;
    }
    // A 2x4's three tubes stand between its studs, from its bottom to under its top.
    const auto brick = BuildModularBrickModel("4x2");
    // One part holds all the tubes, so its bounds span from the first tube to the last.
    const Bounds tubes = brick->Group(TubesGroup)[0]->mesh->CalculateBounds();
    const float r = 3.255f * StudPitch / 8.0f / ModelScale;
    // Four studs stand at -1.5, -0.5, 0.5 and 1.5 pitches along x, so the tubes between them stand
    // at -1, 0 and 1. The outer ones therefore reach one pitch plus the radius r from the centre.
    EXPECT_NEAR(tubes.min.x, -StudPitch / ModelScale - r, 1e-6f);
    EXPECT_NEAR(tubes.max.x, StudPitch / ModelScale + r, 1e-6f);
    EXPECT_NEAR(tubes.Center().z, 0.0f, 1e-6f);
    EXPECT_NEAR(tubes.min.y, -BrickLayer * 0.5f / ModelScale, 1e-6f);
    EXPECT_LT(tubes.max.y, BrickLayer * 0.5f / ModelScale);
}

}  // namespace
}  // namespace tessellon
