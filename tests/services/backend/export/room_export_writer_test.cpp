// The export files: geometry that faces outward, poses that survive the change of axes.

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "services/backend/export/catalogue_mesh_source.h"
#include "services/backend/export/room_export_writer.h"
#include "tests/services/backend/export/export_test_bricks.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

using testing::PlacedBrick;

// Follows glTF's chain from accessor to buffer view to buffer and adds both byte offsets. The
// result points into the model's own bytes, so it is good only while the model lives and stays
// unchanged. The stride and component type are not looked at: T has to match what the accessor
// stores, tightly packed.
template <typename T>
const T* AccessorData(const tinygltf::Model& model, int accessorIndex) {
    const auto& accessor = model.accessors[static_cast<std::size_t>(accessorIndex)];
    const auto& view = model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    const auto& buffer = model.buffers[static_cast<std::size_t>(view.buffer)];
    return reinterpret_cast<const T*>(buffer.data.data() + view.byteOffset + accessor.byteOffset);
}

// Negating one axis turns the game's left-handed frame into the file's right-handed one. The
// mapping is its own inverse, and it also reverses the winding of triangles.
glm::vec3 GameToFile(glm::vec3 p) {
    return {p.x, p.y, -p.z};
}

// Writes a fresh export for each test and loads its glTF back, so the tests compare the files with
// the bricks and meshes they came from.
class RoomExportWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        _dir = testing::FreshTempDir("export") / "job";
        const glm::quat quarterTurn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
        // Colours are signed 32-bit ARGB: -65536 is 0xffff0000 (opaque red), -16776961 is
        // 0xff0000ff (opaque blue), and 0x7f00ff00 is green with alpha 127. Two bricks share a
        // type but no two share a colour, which is what lets the counts below tell sharing by type
        // from sharing by colour.
        _bricks = {PlacedBrick("00000000-0000-4000-8000-000000000001", "4x2", -65536,
                               {0.1f, 0, 0.5f}, quarterTurn),
                   PlacedBrick("00000000-0000-4000-8000-000000000002", "2x2", -16776961,
                               {-1, 0.07f, 2}, glm::quat(1, 0, 0, 0)),
                   PlacedBrick("00000000-0000-4000-8000-000000000003", "4x2", 0x7f00ff00,
                               {0, 0.2f, 0}, glm::quat(1, 0, 0, 0))};
        WriteRoomExport(_dir, "123456", _bricks, _meshes);
        std::string error, warning;
        tinygltf::TinyGLTF loader;
        // A fatal failure in SetUp keeps the test body from running, so no test reads a model that
        // did not load.
        ASSERT_TRUE(
            loader.LoadASCIIFromFile(&_model, &error, &warning, (_dir / "123456.gltf").string()))
            << error;
    }

    std::filesystem::path _dir;
    std::vector<BrickValues> _bricks;
    CatalogueMeshSource _meshes;
    tinygltf::Model _model;
};

TEST_F(RoomExportWriterTest, WritesEveryFileAtOnceAndOneNodePerBrick) {
    for (const std::string& name : ExportFileNames("123456")) {
        EXPECT_TRUE(std::filesystem::is_regular_file(_dir / name)) << name;
    }
    // Looks beside the job folder, not in it: the suffix is added to the folder's own path, giving
    // "job.partial".
    EXPECT_FALSE(std::filesystem::exists(_dir.string() + ".partial"));
    ASSERT_EQ(_model.nodes.size(), 3u);
    EXPECT_EQ(_model.scenes.at(0).nodes.size(), 3u);
    // One mesh per type and colour; the geometry of a type is shared between them.
    EXPECT_EQ(_model.meshes.size(), 3u);
    // Two types with three accessors each make 6; without sharing, the three meshes would need 9.
    EXPECT_EQ(_model.accessors.size(), 2u * 3u);  // positions, normals and indices per type
    EXPECT_EQ(_model.materials.size(), 3u);
    // Materials come in the order the bricks bring in new colours, so index 2 belongs to the third
    // brick, 0x7f00ff00: alpha 127 / 255 is about 0.498 and green is 255 / 255.
    const auto& translucent = _model.materials[2];
    EXPECT_EQ(translucent.alphaMode, "BLEND");
    EXPECT_NEAR(translucent.pbrMetallicRoughness.baseColorFactor[3], 127.0 / 255.0, 1e-6);
    EXPECT_NEAR(translucent.pbrMetallicRoughness.baseColorFactor[1], 1.0, 1e-6);
}

TEST_F(RoomExportWriterTest, TrianglesFaceOutwardInTheFilesRightHandedFrame) {
    const auto& primitive = _model.meshes[0].primitives[0];
    const auto& indexAccessor = _model.accessors[static_cast<std::size_t>(primitive.indices)];
    // The index type must be the one the writer stores; reading 16-bit indices this way would join
    // them in pairs.
    const auto* indices = AccessorData<std::uint32_t>(_model, primitive.indices);
    const auto* positions = AccessorData<glm::vec3>(_model, primitive.attributes.at("POSITION"));
    const auto* normals = AccessorData<glm::vec3>(_model, primitive.attributes.at("NORMAL"));
    ASSERT_GT(indexAccessor.count, 0u);
    std::size_t agreeing = 0;
    const std::size_t triangles = indexAccessor.count / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        const glm::vec3 a = positions[indices[3 * t]];
        const glm::vec3 b = positions[indices[3 * t + 1]];
        const glm::vec3 c = positions[indices[3 * t + 2]];
        const glm::vec3 facing = glm::cross(b - a, c - a);
        // Strictly greater, so a triangle without area, whose cross product is zero, counts as not
        // agreeing. The first corner's normal stands for the whole triangle.
        if (glm::dot(facing, normals[indices[3 * t]]) > 0) {
            ++agreeing;
        }
    }
    // glTF's front faces wind counter-clockwise: their cross product points along the normal.
    EXPECT_EQ(agreeing, triangles);
}

TEST_F(RoomExportWriterTest, NodePosesAreTheGamePosesSeenThroughTheMirror) {
    // Three different sizes and one negative sign: a swapped or wrongly negated axis moves this
    // point, which a point on an axis could hide.
    const glm::vec3 local(0.05f, 0.02f, -0.03f);
    for (std::size_t i = 0; i < _bricks.size(); ++i) {
        const BrickValues& b = _bricks[i];
        const glm::quat gameRotation(b.rotW, b.rotX, b.rotY, b.rotZ);
        const glm::vec3 inGame = gameRotation * local + glm::vec3(b.posX, b.posY, b.posZ);

        const auto& node = _model.nodes[i];
        // glm's constructor takes w first while glTF stores x, y, z, w, hence index 3 before 0, 1,
        // 2.
        const glm::quat fileRotation(
            static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
            static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2]));
        const glm::vec3 translation(static_cast<float>(node.translation[0]),
                                    static_cast<float>(node.translation[1]),
                                    static_cast<float>(node.translation[2]));
        // Posing and mirroring must give the same point in either order. For the second brick, the
        // game gives (-0.95, 0.09, 1.97), mirrored to z = -1.97; in the file the mirrored local
        // point (0.05, 0.02, 0.03) plus the translation (-1, 0.07, -2) gives the same.
        const glm::vec3 inFile = fileRotation * GameToFile(local) + translation;
        EXPECT_NEAR(glm::distance(inFile, GameToFile(inGame)), 0.0f, 1e-5f) << i;
    }
}

TEST_F(RoomExportWriterTest, ObjHasEveryBricksVerticesAndItsMaterials) {
    std::ifstream obj(_dir / "123456.obj");
    std::stringstream text;
    text << obj.rdbuf();
    const std::string content = text.str();
    std::size_t vertices = 0, objects = 0, normals = 0, largestNormal = 0;
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 tests only the start of the line, and the comparison adds 0 or 1.
        // The space in "v " keeps "vn " lines out of the vertex count.
        vertices += line.rfind("v ", 0) == 0;
        objects += line.rfind("o ", 0) == 0;
        normals += line.rfind("vn ", 0) == 0;
        if (line.rfind("f ", 0) == 0) {
            // Faces are written as vertex//normal. In "f 1//5 2//5 3//6" each "//" is found in
            // turn and stoul stops at the next space, reading 5, 5 and 6.
            for (std::size_t at = line.find("//"); at != std::string::npos;
                 at = line.find("//", at + 2)) {
                largestNormal =
                    std::max<std::size_t>(largestNormal, std::stoul(line.substr(at + 2)));
            }
        }
    }
    // Normals are written once for the whole file and faces point at them.
    EXPECT_LT(normals, vertices / 4);
    // OBJ indices start at 1, so the largest one used equals the number of normals: none points
    // past the end and the last one is in use.
    EXPECT_EQ(largestNormal, normals);
    // Vertices are repeated for each brick, unlike in the glTF: the 4x2 mesh counts twice, for the
    // first and third bricks.
    const std::size_t expected =
        _meshes.MeshFor("4x2")->positions.size() * 2 + _meshes.MeshFor("2x2")->positions.size();
    EXPECT_EQ(vertices, expected);
    EXPECT_EQ(objects, 3u);
    // Each object is named after its brick's type and uuid.
    EXPECT_NE(content.find("\no 4x2_00000000-0000-4000-8000-000000000001\n"), std::string::npos);
    EXPECT_NE(content.find("\no 2x2_00000000-0000-4000-8000-000000000002\n"), std::string::npos);
    std::ifstream mtl(_dir / "123456.mtl");
    std::stringstream materials;
    materials << mtl.rdbuf();
    EXPECT_NE(materials.str().find("newmtl colour_ffff0000"), std::string::npos);
    // The translucent brick's opacity, 127 / 255 = 0.49804, to four decimals.
    EXPECT_NE(materials.str().find("d 0.4980"), std::string::npos);
}

TEST(RoomExportWriterTest2, UnknownTypesAreLeftOutAndTheBoxStandInHasAFootprint) {
    BoxMeshSource boxes;
    const auto box = boxes.MeshFor("4x2");
    ASSERT_TRUE(box);
    float width = 0;
    for (const glm::vec3& p : box->positions) {
        // The box is centred on the origin, so its width is twice its largest x. For "4x2" that is
        // four stud pitches, about 0.2243.
        width = std::max(width, p.x * 2);
    }
    EXPECT_NEAR(width, 4 * 0.0560751f, 1e-6f);
    CatalogueMeshSource catalogue;
    EXPECT_FALSE(catalogue.MeshFor("no-such-type"));
}

}  // namespace
}  // namespace tessellon
