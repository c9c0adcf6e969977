/*
 * Writes bricks and a small scene to glTF files, reads them back with tinygltf and compares them
 * with the meshes in memory. The fixture gives each test an empty temporary folder and a loader
 * for both file forms. The expected values allow for the change of frame: x is negated, windings
 * are reversed and rotations are mirrored to match. The last test needs no files and checks that
 * the registered meshes load by their catalogue paths.
 */
#include "assets/gltf_writer.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include "assets/brick_dimensions.h"
#include "assets/brick_mesh_registry.h"
#include "assets/brick_meshes.h"
#include "catalogue/brick_catalogue_table.h"
#include "platform/engine/resources.h"

namespace tessellon {
namespace {

namespace fs = std::filesystem;

// The folder name joins the run's random seed and the test's name, so tests in one run do not
// share a folder. It is removed before use as well as after, because a run that was cut short may
// have left files that would spoil the check for an empty folder.
class GltfFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir =
            fs::temp_directory_path() /
            ("tessellon-gltf-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Picks the binary or the text loader by the file's extension. A failed load is recorded with
    // EXPECT because gtest's fatal assertions cannot be used in a function that returns a value;
    // the caller then gets whatever was read.
    tinygltf::Model Load(const fs::path& path) {
        tinygltf::Model model;
        tinygltf::TinyGLTF loader;
        std::string err, warn;
        const bool ok = path.extension() == ".glb"
                            ? loader.LoadBinaryFromFile(&model, &err, &warn, path.string())
                            : loader.LoadASCIIFromFile(&model, &err, &warn, path.string());
        EXPECT_TRUE(ok) << err;
        return model;
    }

    fs::path dir;
};

TEST_F(GltfFiles, CompleteBrickRoundTripsMirroredIntoGltfsFrame) {
    for (const char* file : {"brick.gltf", "brick.glb"}) {
        std::string error;
        ASSERT_TRUE(WriteBrickTypeGltf("1x2_1FaceSideStud", dir / file, false, error)) << error;
        const tinygltf::Model model = Load(dir / file);
        ASSERT_EQ(model.nodes.size(), 1u);
        ASSERT_EQ(model.meshes.size(), 1u);
        // The vertices stay in model units in the file, and the node's scale brings them to world
        // size.
        EXPECT_EQ(model.nodes[0].scale, std::vector<double>(3, brick::ModelScale));
        const tinygltf::Primitive& primitive = model.meshes[0].primitives.at(0);
        const tinygltf::Accessor& positions =
            model.accessors.at(static_cast<std::size_t>(primitive.attributes.at("POSITION")));
        const auto mesh = CompleteBrickMesh("1x2_1FaceSideStud");
        EXPECT_EQ(positions.count, mesh->VertexCount());
        EXPECT_EQ(model.accessors.at(static_cast<std::size_t>(primitive.indices)).count,
                  mesh->indices.size());
        // The side studs face +z in both frames; x is mirrored.
        const Bounds b = mesh->CalculateBounds();
        EXPECT_NEAR(positions.maxValues[2], b.max.z, 1e-6);
        // Negating x swaps the ends of the range: a mesh from -2 to 3 would become -3 to 2, so the
        // new minimum is the old maximum negated.
        EXPECT_NEAR(positions.minValues[0], -b.max.x, 1e-6);
        // Windings are reversed with the mirror, so faces still face outward: the first
        // triangle's geometric normal agrees with its stored normal.
        const auto& view = model.bufferViews.at(static_cast<std::size_t>(positions.bufferView));
        // Data starts at the view's offset in the buffer plus the accessor's offset in the view.
        // The reads below take three packed floats per vertex, so an interleaved layout would
        // break them.
        const auto* p = reinterpret_cast<const float*>(model.buffers[0].data.data() +
                                                       view.byteOffset + positions.byteOffset);
        const auto& nacc =
            model.accessors.at(static_cast<std::size_t>(primitive.attributes.at("NORMAL")));
        const auto& nview = model.bufferViews.at(static_cast<std::size_t>(nacc.bufferView));
        const auto* n = reinterpret_cast<const float*>(model.buffers[0].data.data() +
                                                       nview.byteOffset + nacc.byteOffset);
        const auto& iacc = model.accessors.at(static_cast<std::size_t>(primitive.indices));
        const auto& iview = model.bufferViews.at(static_cast<std::size_t>(iacc.bufferView));
        // Indices are read as 32-bit values; if the writer chose a narrower type, this cast would
        // have to change with it.
        const auto* idx = reinterpret_cast<const std::uint32_t*>(
            model.buffers[0].data.data() + iview.byteOffset + iacc.byteOffset);
        // Covers the first ten triangles, three indices at a time.
        for (std::size_t t = 0; t < 30; t += 3) {
            const glm::vec3 a(p[idx[t] * 3], p[idx[t] * 3 + 1], p[idx[t] * 3 + 2]);
            const glm::vec3 b2(p[idx[t + 1] * 3], p[idx[t + 1] * 3 + 1], p[idx[t + 1] * 3 + 2]);
            const glm::vec3 c(p[idx[t + 2] * 3], p[idx[t + 2] * 3 + 1], p[idx[t + 2] * 3 + 2]);
            const glm::vec3 normal(n[idx[t] * 3], n[idx[t] * 3 + 1], n[idx[t] * 3 + 2]);
            // The cross product points to the side from which the corners run counter-clockwise,
            // which is the front in glTF. Mirroring x without swapping two corners would make this
            // dot product negative.
            EXPECT_GT(glm::dot(glm::cross(b2 - a, c - a), normal), 0.0f) << "triangle " << t / 3;
        }
    }
}

TEST_F(GltfFiles, ModularModelHasANodePerPartAtItsPose) {
    std::string error;
    ASSERT_TRUE(WriteBrickTypeGltf("2x2", dir / "modular.gltf", true, error)) << error;
    const tinygltf::Model model = Load(dir / "modular.gltf");
    const auto modular = BuildModularBrickModel("2x2");
    // With the modular flag set, the file gets a node for each part in the order of the model's
    // parts, which is what lets node 0 be compared with part 0 below.
    ASSERT_EQ(model.nodes.size(), modular->parts.size());
    // Node names join the part's group and its name with a slash.
    EXPECT_EQ(model.nodes[0].name, "Studs/Stud_0_0");
    const glm::vec3 stud = modular->parts[0].localPosition * brick::ModelScale;
    ASSERT_EQ(model.nodes[0].translation.size(), 3u);
    EXPECT_NEAR(model.nodes[0].translation[0], -stud.x, 1e-6);
    EXPECT_NEAR(model.nodes[0].translation[1], stud.y, 1e-6);
    EXPECT_EQ(model.nodes.back().name, "FlatBody/FlatBody");
}

TEST_F(GltfFiles, SceneOfManyNodesSharesMeshesAndMirrorsPoses) {
    GltfWriter writer;
    const int mesh = writer.AddMesh(*CompleteBrickMesh("1x1"), {1, 0, 0, 1}, "red 1x1");
    // The same geometry added with another colour makes a second mesh, as the colour belongs to
    // the mesh's material and not to the node.
    const int ghost = writer.AddMesh(*CompleteBrickMesh("1x1"), {1, 1, 1, 0.4f}, "ghost");
    // An empty mesh still gets an index that AddNode accepts. Its node is written without a mesh,
    // which tinygltf reports as -1.
    const int empty = writer.AddMesh(Mesh{}, {1, 1, 1, 1}, "nothing");
    const glm::quat turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    EXPECT_TRUE(writer.AddNode(mesh, "a", {0.1f, 0.2f, 0.3f}, turn, glm::vec3(7)));
    EXPECT_TRUE(writer.AddNode(mesh, "b", {0.5f, 0.0f, 0.0f}));
    EXPECT_TRUE(writer.AddNode(ghost, "g", {0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(writer.AddNode(empty, "e", {0.0f, 0.0f, 0.0f}));
    // An index that AddMesh did not return is refused and adds no node, so the file ends up with
    // the four accepted ones.
    EXPECT_FALSE(writer.AddNode(99, "bad", {0, 0, 0}));
    EXPECT_FALSE(writer.AddNode(-1, "bad", {0, 0, 0}));
    std::string error;
    ASSERT_TRUE(writer.Write(dir / "scene.glb", true, error)) << error;
    const tinygltf::Model model = Load(dir / "scene.glb");
    ASSERT_EQ(model.nodes.size(), 4u);
    EXPECT_EQ(model.meshes.size(), 2u) << "the empty mesh is left out";
    EXPECT_EQ(model.nodes[0].mesh, model.nodes[1].mesh);
    EXPECT_EQ(model.nodes[3].mesh, -1);
    // Material 1 belongs to the ghost, whose alpha of 0.4 calls for blending.
    EXPECT_EQ(model.materials.at(1).alphaMode, "BLEND");
    EXPECT_NEAR(model.nodes[0].translation[0], -0.1, 1e-6);
    // A quarter turn about y stays a quarter turn, the other way round in a mirrored frame.
    EXPECT_NEAR(model.nodes[0].rotation[1], -turn.y, 1e-6);
    EXPECT_NEAR(model.nodes[0].rotation[3], turn.w, 1e-6);
}

TEST_F(GltfFiles, FailedWriteSaysWhyAndLeavesNoFile) {
    std::string error;
    const fs::path missing = dir / "no-such-dir" / "brick.gltf";
    EXPECT_FALSE(WriteBrickTypeGltf("1x1", missing, false, error));
    EXPECT_NE(error.find(missing.string()), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(missing));
    // Neither the target nor a file with the ".partial" suffix may remain after a failure.
    EXPECT_FALSE(fs::exists(missing.string() + ".partial"));
    // Cleared so that the text searched next can only come from the second call.
    error.clear();
    EXPECT_FALSE(WriteBrickTypeGltf("2x4", dir / "x.gltf", false, error));
    EXPECT_NE(error.find("2x4"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(BrickMeshRegistry, EveryCatalogueMeshLoadsByItsPath) {
    Resources resources;
    RegisterBrickMeshes(resources);
    for (const BrickCatalogueEntry& entry : BrickCatalogueTable()) {
        const std::string path = "BrickModels/" + std::string(entry.completeMeshPath);
        const auto mesh = resources.Load<Mesh>(path);
        ASSERT_NE(mesh, nullptr) << path;
        // Compares pointers: the registry must hand out the same shared mesh as CompleteBrickMesh,
        // not an equal copy.
        EXPECT_EQ(mesh, CompleteBrickMesh(entry.prefabName));
    }
    EXPECT_NE(resources.Load<Mesh>("BrickModels/Bricks/Brick_2x4/Brick_2x4_Complete"), nullptr);
    EXPECT_NE(resources.Load<Mesh>("BrickModels/Plants/Plant_Green_Flat"), nullptr);
    // The leading part of a valid path is not a resource by itself.
    EXPECT_EQ(resources.Load<Mesh>("BrickModels/Bricks/Brick_2x4"), nullptr);
}

}  // namespace
}  // namespace tessellon
