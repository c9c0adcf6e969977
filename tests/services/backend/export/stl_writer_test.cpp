// The STL to print: real size, faces out, every brick a closed solid.

#include "services/backend/export/stl_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "assets/brick_dimensions.h"
#include "catalogue/brick_catalogue_table.h"
#include "services/backend/export/catalogue_mesh_source.h"
#include "tests/services/backend/export/export_test_bricks.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

using brick::BrickLayer;
using brick::FloorSurfaceY;
using brick::StudPitch;

// The uuid stays empty and the colour is a fixed -1, as these tests check only geometry.
BrickValues Brick(std::string type, glm::vec3 position,
                  glm::quat rotation = glm::quat(1, 0, 0, 0)) {
    return testing::PlacedBrick("", std::move(type), -1, position, rotation);
}

struct Facet {
    glm::vec3 normal;
    std::array<glm::vec3, 3> v;
};

// Keeps the count the file states apart from the facets its bytes really hold, so that a test can
// compare the two.
struct StlFile {
    std::string header;
    std::uint32_t count = 0;
    std::size_t size = 0;
    std::vector<Facet> facets;
};

// Reads binary STL: an 80-byte header, a 4-byte count, then 50 bytes per facet. A file shorter
// than 84 bytes comes back with only its size set.
StlFile Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    StlFile file;
    file.size = bytes.size();
    if (bytes.size() < 84) return file;
    file.header = bytes.substr(0, 80);
    std::memcpy(&file.count, bytes.data() + 80, 4);
    // Runs to the end of the bytes, not to the stated count, and leaves out an incomplete last
    // record. Of each 50 bytes the twelve floats take 48; the last two, the attribute field, are
    // skipped.
    for (std::size_t at = 84; at + 50 <= bytes.size(); at += 50) {
        float f[12];
        std::memcpy(f, bytes.data() + at, sizeof(f));
        file.facets.push_back({{f[0], f[1], f[2]},
                               {glm::vec3(f[3], f[4], f[5]), glm::vec3(f[6], f[7], f[8]),
                                glm::vec3(f[9], f[10], f[11])}});
    }
    return file;
}

// Closed: every edge is crossed by exactly two facets, once each way (same float values).
std::size_t OpenEdges(std::span<const Facet> facets) {
    // Corners are compared by exact value, without a tolerance, so neighbouring facets must have
    // been written with identical floats for their edges to meet.
    auto key = [](glm::vec3 v) { return std::array<float, 3>{v.x, v.y, v.z}; };
    std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, int> directed;
    for (const Facet& f : facets) {
        for (int k = 0; k < 3; ++k) {
            ++directed[{key(f.v[static_cast<std::size_t>(k)]),
                        key(f.v[static_cast<std::size_t>((k + 1) % 3)])}];
        }
    }
    std::size_t open = 0;
    for (const auto& [edge, uses] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        // Counts directed edges, so a hole shows once for each edge round it: a lone triangle
        // gives 3. An edge used twice in the same direction is also open, which catches doubled or
        // flipped facets.
        if (uses != 1 || back == directed.end() || back->second != 1) ++open;
    }
    return open;
}

// Positive when the facets wind counter-clockwise seen from outside.
double SignedVolume(std::span<const Facet> facets) {
    double volume = 0;
    for (const Facet& f : facets) {
        // Six times the signed volume of the tetrahedron from the origin to this facet. For a
        // closed surface the parts outside the solid cancel, wherever the origin lies; doubles
        // keep that cancelling accurate for bricks far from it.
        volume += glm::dot(glm::dvec3(f.v[0]), glm::cross(glm::dvec3(f.v[1]), glm::dvec3(f.v[2])));
    }
    return volume / 6.0;
}

// The type must have a mesh, as the pointer is not checked. Tests use this count to find each
// brick's stretch of facets in the file.
std::size_t SolidTriangles(CatalogueMeshSource& meshes, const char* type) {
    return meshes.SolidMeshFor(type)->indices.size() / 3;
}

class StlWriterTest : public ::testing::Test {
protected:
    // Each call replaces _summary, so it describes the latest file written.
    StlFile Write(const std::vector<BrickValues>& bricks, BrickMeshSource& meshes) {
        const auto path = testing::FreshTempDir("stl") / "123456.stl";
        _summary = WriteStl(path, "123456", bricks, meshes);
        return Read(path);
    }

    CatalogueMeshSource _meshes;
    StlSummary _summary;
};

TEST_F(StlWriterTest, ASmallRoomIsClosedSolidsAtTheSizeOfRealBricks) {
    // A brick's position is its centre, so half a layer above the floor puts its underside at z =
    // 0 in the file.
    const float onFloor = FloorSurfaceY + BrickLayer * 0.5f;
    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    const glm::quat odd = glm::angleAxis(glm::radians(23.0f), glm::normalize(glm::vec3(1, 3, 2)));
    // The second case shows the numbers: ten studs of 8 mm put the centre at x = 80, and the
    // quarter turn swaps 32 and 16 mm, giving x from 72 to 88 and y from -16 to 16. One layer up
    // lifts 0 to 11.3 into 9.6 to 20.9.
    struct Case {
        BrickValues brick;
        glm::vec3 min, max;  // millimetres, z up; zero size where only the volume is checked
    };
    // The stud rises 1.7 mm above a brick's 9.6; a 2x4 is 32 by 16 mm.
    const std::vector<Case> cases = {
        {Brick("4x2", {0, onFloor, 0}), {-16, -8, 0}, {16, 8, 11.3f}},
        {Brick("4x2", {10 * StudPitch, onFloor + BrickLayer, 0}, quarter),
         {72, -16, 9.6f},
         {88, 16, 20.9f}},
        {Brick("2x2Plate", {-10 * StudPitch, 0, 0}), {}, {}},
        {Brick("1x1", {0, 0.3f, 10 * StudPitch}, odd), {}, {}},
    };
    std::vector<BrickValues> bricks;
    for (const Case& c : cases) bricks.push_back(c.brick);
    const StlFile file = Write(bricks, _meshes);

    // Text STL files begin with "solid", and readers may take a binary file for text if its header
    // does too.
    ASSERT_FALSE(file.header.starts_with("solid"));
    const std::size_t brickTriangles = SolidTriangles(_meshes, "4x2");
    const std::size_t expected =
        2 * brickTriangles + SolidTriangles(_meshes, "2x2Plate") + SolidTriangles(_meshes, "1x1");
    EXPECT_EQ(file.count, expected);
    EXPECT_EQ(_summary.triangles, expected);
    EXPECT_EQ(file.size, 84 + 50 * expected);
    ASSERT_EQ(file.facets.size(), expected);
    EXPECT_TRUE(_summary.openTypes.empty());

    for (const Facet& f : file.facets) {
        const glm::vec3 n = glm::cross(f.v[1] - f.v[0], f.v[2] - f.v[0]);
        // A facet without area has no direction; normalizing its zero vector below would give NaN.
        ASSERT_GT(glm::length(n), 0.0f);
        EXPECT_NEAR(glm::distance(f.normal, glm::normalize(n)), 0.0f, 1e-3f);
    }
    // A 2x4 brick: its body and eight twenty-sided studs.
    const double stud = 10 * 2.4 * 2.4 * std::sin(2 * std::numbers::pi / 20) * 1.7;
    // A regular twenty-sided stud of radius 2.4 has an area of about 17.80 mm², so 1.7 mm of
    // height gives 30.26 mm³. The body's 4915.2 plus eight studs makes about 5157.3 mm³, checked
    // to a thousandth.
    const double brickVolume = 32 * 16 * 9.6 + 8 * stud;
    std::size_t start = 0;
    for (const Case& c : cases) {
        const std::size_t count = SolidTriangles(_meshes, c.brick.type.c_str());
        // Facets carry no brick name, so this relies on the writer keeping the order of the bricks
        // and writing exactly the solid mesh's triangles for each.
        const std::span<const Facet> own(file.facets.data() + start, count);
        start += count;
        SCOPED_TRACE(c.brick.type);
        EXPECT_EQ(OpenEdges(own), 0u);
        EXPECT_GT(SignedVolume(own), 0.0);
        if (c.max == c.min) continue;
        EXPECT_NEAR(SignedVolume(own), brickVolume, 1e-3 * brickVolume);
        glm::vec3 low(1e9f), high(-1e9f);
        for (const Facet& f : own) {
            for (const glm::vec3& v : f.v) {
                low = glm::min(low, v);
                high = glm::max(high, v);
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(low[axis], c.min[axis], 1e-3f) << "axis " << axis;
            EXPECT_NEAR(high[axis], c.max[axis], 1e-3f) << "axis " << axis;
        }
    }
}

TEST_F(StlWriterTest, EveryCatalogueTypeIsASolidFacingOut) {
    std::vector<BrickValues> bricks;
    for (const BrickCatalogueEntry& entry : BrickCatalogueTable()) {
        // All bricks may lie at the origin: they are told apart by their place in the file, not in
        // space.
        bricks.push_back(Brick(std::string(entry.prefabName), {0, 0, 0}));
    }
    const StlFile file = Write(bricks, _meshes);
    EXPECT_TRUE(_summary.openTypes.empty());
    std::size_t start = 0;
    for (const BrickValues& brick : bricks) {
        const std::size_t count = SolidTriangles(_meshes, brick.type.c_str());
        // Has to come before the span below, which would otherwise reach past the end of the
        // facets if the writer left some out.
        ASSERT_LE(start + count, file.facets.size());
        EXPECT_GT(SignedVolume({file.facets.data() + start, count}), 0.0) << brick.type;
        start += count;
    }
    EXPECT_EQ(start, file.facets.size());
}

// A source with a box that lacks its top, and a type without a mesh.
class OddMeshes final : public BrickMeshSource {
public:
    std::shared_ptr<const ExportMesh> MeshFor(std::string_view type) override {
        if (type != "Open") return nullptr;
        auto box = std::make_shared<ExportMesh>(*MakeBoxMesh(glm::vec3(0.1f)));
        // Drops indices 12 to 17, the two triangles of one face, and leaves 10 of the box's 12.
        box->indices.erase(box->indices.begin() + 12, box->indices.begin() + 18);
        return box;
    }
};

TEST_F(StlWriterTest, AnOpenMeshIsWrittenAndNamedAndAMissingOneLeftOut) {
    OddMeshes meshes;
    const StlFile file = Write(
        {Brick("Open", {0, 0, 0}), Brick("NoMesh", {1, 0, 0}), Brick("Open", {2, 0, 0})}, meshes);
    // Two bricks have the open type, but it is named once. Both are still written, 10 triangles
    // each, which makes the 20 below.
    EXPECT_EQ(_summary.openTypes, std::vector<std::string>{"Open"});
    EXPECT_EQ(file.count, 20u);
    EXPECT_EQ(file.facets.size(), 20u);
}

TEST_F(StlWriterTest, AnUnwritableFileIsAnError) {
    // Nothing creates the "missing" folder, so the file cannot be opened.
    const auto dir = testing::FreshTempDir("stl-unwritable") / "missing" / "room.stl";
    EXPECT_THROW(WriteStl(dir, "123456", {Brick("4x2", {0, 0, 0})}, _meshes), std::runtime_error);
}

}  // namespace
}  // namespace tessellon
