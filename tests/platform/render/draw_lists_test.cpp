// The render system's persistent draw lists: what changes reaches the frame without a rebuild
// of everything, culling by camera, and the cameras, lights and lines a frame carries.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/camera.h"
#include "platform/render/frustum.h"
#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/material.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"

namespace tessellon {
namespace {

// Every call makes a separate mesh, even under the same name, so objects meant to share one must
// be given the same pointer. The corners run clockwise seen from -z, the side the normals face,
// and both triangles share the diagonal from a to c.
std::shared_ptr<const Mesh> Quad(std::string name = "quad") {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = std::move(name);
    auto a = mesh->AddVertex({-0.5f, -0.5f, 0}, {0, 0, -1}, {0, 0});
    auto b = mesh->AddVertex({-0.5f, 0.5f, 0}, {0, 0, -1}, {0, 1});
    auto c = mesh->AddVertex({0.5f, 0.5f, 0}, {0, 0, -1}, {1, 1});
    auto d = mesh->AddVertex({0.5f, -0.5f, 0}, {0, 0, -1}, {1, 0});
    mesh->AddTriangle(a, b, c);
    mesh->AddTriangle(a, c, d);
    return mesh;
}

class DrawListsTest : public ::testing::Test {
protected:
    DrawListsTest() {
        auto owned = std::make_unique<NullRenderBackend>();
        // The render system takes ownership, and this plain pointer is kept only for reading
        // frames back. It is valid as long as the scene keeps that backend.
        backend = owned.get();
        RenderSystem::Of(scene).SetBackend(std::move(owned));
    }

    GameObject* Drawn(std::string name, std::shared_ptr<const Mesh> mesh,
                      std::shared_ptr<Material> look, GameObject* parent = nullptr) {
        GameObject* go =
            scene.CreateGameObject(std::move(name), parent ? &parent->transform() : nullptr);
        go->AddComponent<MeshFilter>(std::move(mesh));
        go->AddComponent<MeshRenderer>(std::move(look));
        return go;
    }

    // Runs one whole scene frame and returns what the backend received. Treat the reference as
    // good only until the next call, and call again after a change to see its effect.
    const NullRenderBackend::Frame& Frame() {
        scene.Frame(1.0f / 60.0f);
        return backend->lastFrame();
    }

    Scene scene;
    LogCapture log;
    NullRenderBackend* backend = nullptr;
    std::shared_ptr<Material> material = std::make_shared<Material>("m");
};

// A frame is drawn before each change, so the later poses must come from updating an existing
// entry and not from building it for the first time. Column 3 of the matrix is the position: the
// child's local (0, 1, 0) under a parent at x = 5 gives (5, 1, 0), and scaling the parent by 2
// doubles the offset to give (5, 2, 0).
TEST_F(DrawListsTest, MovingAParentMovesTheDrawnPoseOfItsChildren) {
    GameObject* parent = scene.CreateGameObject("parent");
    Drawn("child", Quad(), material, parent)->transform().SetLocalPosition({0, 1, 0});
    EXPECT_EQ(glm::vec3(Frame().DrawsOf("child").at(0)->localToWorld[3]), glm::vec3(0, 1, 0));
    parent->transform().SetPosition({5, 0, 0});
    EXPECT_EQ(glm::vec3(Frame().DrawsOf("child").at(0)->localToWorld[3]), glm::vec3(5, 1, 0));
    parent->transform().SetLocalScale(glm::vec3(2.0f));
    EXPECT_EQ(glm::vec3(Frame().DrawsOf("child").at(0)->localToWorld[3]), glm::vec3(5, 2, 0));
}

TEST_F(DrawListsTest, MeshMaterialAndBlockChangesReachTheNextFrame) {
    auto quad = Quad("quad");
    auto other = Quad("other");
    GameObject* go = Drawn("brick", quad, material);
    EXPECT_EQ(Frame().DrawsOf("brick").at(0)->mesh, quad);

    // The field is assigned directly on a filter that has already been drawn, and the next frame
    // must pick up the new mesh.
    go->GetComponent<MeshFilter>()->sharedMesh = other;
    EXPECT_EQ(Frame().DrawsOf("brick").at(0)->mesh, other);

    auto red = std::make_shared<Material>("red");
    red->SetColor(Color::Red());
    go->GetComponent<MeshRenderer>()->SetSharedMaterial(red);
    // The frame holds a plain pointer to the material, so the test keeps its own shared pointer
    // alive while comparing.
    EXPECT_EQ(Frame().DrawsOf("brick").at(0)->material, red.get());

    // A block's colour wins over the material's. Setting an empty block removes the override, and
    // the material's red shows again.
    MaterialPropertyBlock block;
    block.SetColor("_Color", Color::Blue());
    go->GetComponent<MeshRenderer>()->SetPropertyBlock(block);
    EXPECT_EQ(Frame().DrawsOf("brick").at(0)->color, Color::Blue());
    go->GetComponent<MeshRenderer>()->SetPropertyBlock({});
    EXPECT_EQ(Frame().DrawsOf("brick").at(0)->color, Color::Red());

    // A material's values changed in place show without telling anyone.
    red->SetColor(Color::Green());
    EXPECT_EQ(Frame().DrawsOf("brick").at(0)->color, Color::Green());
    // A renderer left without a mesh drops out of the frame.
    go->GetComponent<MeshFilter>()->sharedMesh = nullptr;
    EXPECT_TRUE(Frame().DrawsOf("brick").empty());
}

// Lower queues draw first, whatever the order of creation. The default queue lies between the two
// values used here: 3000 puts the first object after the second, and 5 puts it before.
TEST_F(DrawListsTest, AQueueChangedInPlaceReordersTheBatches) {
    auto late = std::make_shared<Material>("late");
    late->renderQueue = 3000;
    Drawn("first", Quad(), late);
    Drawn("second", Quad(), material);
    EXPECT_EQ(Frame().draws.at(0).objectName, "second");
    late->renderQueue = 5;
    const auto& frame = Frame();
    EXPECT_EQ(frame.draws.at(0).objectName, "first");
    EXPECT_EQ(frame.draws.at(0).renderQueue, 5);
}

// The renderer exists first and has nothing to draw until a filter arrives on the same object.
TEST_F(DrawListsTest, AFilterAddedOrRemovedAfterTheRendererIsFollowed) {
    GameObject* go = scene.CreateGameObject("late filter");
    go->AddComponent<MeshRenderer>(material);
    EXPECT_TRUE(Frame().draws.empty());
    auto* filter = go->AddComponent<MeshFilter>(Quad());
    EXPECT_EQ(Frame().DrawsOf("late filter").size(), 1u);
    scene.Destroy(filter);
    // The filter is only destroyed at the end of this frame, so the check has to wait for the next
    // one.
    Frame();
    EXPECT_TRUE(Frame().draws.empty());
}

TEST_F(DrawListsTest, ABatchKeepsEveryOtherEntryWhenOneLeaves) {
    std::vector<GameObject*> objects;
    for (int i = 0; i < 5; ++i) {
        objects.push_back(Drawn("o" + std::to_string(i), Quad(), material));
        // All five take the first object's mesh, replacing the one they were made with. With the
        // same mesh and material they can share a batch, which is what the removals below need.
        objects.back()->GetComponent<MeshFilter>()->sharedMesh =
            objects.front()->GetComponent<MeshFilter>()->sharedMesh;
        // The position repeats the number in the name, so an entry that ends up with another's
        // matrix can be told from the drawn result.
        objects.back()->transform().SetPosition({float(i), 0, 0});
    }
    Frame();
    // Entries leave from the middle in two ways, by disabling and by destroying. That leaves o0,
    // o2 and o4.
    objects[1]->GetComponent<MeshRenderer>()->SetEnabled(false);
    scene.Destroy(objects[3]);
    Frame();  // destroyed at the end of this one
    const auto& frame = Frame();
    ASSERT_EQ(frame.draws.size(), 3u);
    for (const auto& draw : frame.draws) {
        // For "o2" this is '2' - '0' = 2, and the draw must still be at x = 2.
        const int i = draw.objectName[1] - '0';
        EXPECT_EQ(draw.localToWorld[3].x, float(i)) << draw.objectName;
    }
}

// Two objects share each unusable asset and two frames are drawn, which makes four chances to
// warn. One line each shows that the warning is kept per asset and not per renderer or frame.
TEST_F(DrawListsTest, EmptyMeshesAndShaderlessMaterialsDrawNothingAndLogOnce) {
    auto empty = std::make_shared<Mesh>();
    empty->name = "hollow";
    auto noShader = std::make_shared<Material>("bare", "");
    Drawn("a", empty, material);
    Drawn("b", empty, material);
    Drawn("c", Quad(), noShader);
    Drawn("d", Quad(), noShader);
    EXPECT_TRUE(Frame().draws.empty());
    Frame();
    EXPECT_EQ(log.Count(LogLevel::Warning, "\"hollow\" has no triangles"), 1);
    EXPECT_EQ(log.Count(LogLevel::Warning, "\"bare\" has no shader"), 1);
}

TEST_F(DrawListsTest, CullingKeepsWhatTheCameraCanSee) {
    // Camera at the origin looking along +z with a 90 degree view.
    for (const auto& [name, position] :
         std::vector<std::pair<std::string, glm::vec3>>{{"ahead", {0, 0, 5}},
                                                        {"behind", {0, 0, -5}},
                                                        {"far left", {-20, 0, 5}},
                                                        {"edge", {5.3f, 0, 5}},
                                                        {"beyond far", {0, 0, 200}}}) {
        // At z = 5 a 90 degree view reaches 5 to each side (5 times tan 45). The quad at 5.3 spans
        // 4.8 to 5.8, so its near side is in view, while the one at -20 ends at -19.5. The last
        // lies at 200, past the far plane of 100.
        Drawn(name, Quad(), material)->transform().SetPosition(position);
    }
    GameObject* eye = scene.CreateGameObject("eye");
    auto* camera = eye->AddComponent<Camera>();
    camera->farClipPlane = 100.0f;
    // Builds the frame directly, because the test needs the batches themselves to cull them by
    // hand.
    const RenderFrame& frame = RenderSystem::Of(scene).BuildFrame(scene);
    VisibleSet visible;
    CullBatches(frame.batches,
                Frustum::FromViewProjection(camera->ProjectionMatrix(1.0f) * camera->ViewMatrix()),
                visible);
    std::vector<std::string> seen;
    for (std::size_t b = 0; b < frame.batches.size(); ++b) {
        // The visible set holds, for each batch, indices into that batch's renderers, so b must
        // stay the same on both sides.
        for (std::uint32_t i : visible.Of(b)) {
            seen.push_back(frame.batches[b].renderers[i]->gameObject().name());
        }
    }
    // Sorted by name because the order of batches is not what is being tested.
    std::sort(seen.begin(), seen.end());
    // The edge quad's centre is outside, but its corner is in view.
    EXPECT_EQ(seen, (std::vector<std::string>{"ahead", "edge"}));
}

// Cameras come by depth and not by creation, so -1 precedes 2 although it was made second. The
// disabled light must be missing from the list.
TEST_F(DrawListsTest, CamerasLightsAndLinesComeWithTheFrame) {
    auto* late = scene.CreateGameObject("late")->AddComponent<Camera>();
    late->depth = 2;
    scene.CreateGameObject("early")->AddComponent<Camera>()->depth = -1;
    scene.CreateGameObject("sun")->AddComponent<Light>();
    scene.CreateGameObject("tutorial sun")->AddComponent<Light>()->SetEnabled(false);
    GameObject* hand = scene.CreateGameObject("hand");
    hand->transform().SetPosition({1, 0, 0});
    auto* ray = hand->AddComponent<LineRenderer>();
    // Points are now relative to the hand at x = 1, so (0, 0, 2) reaches the frame as (1, 0, 2).
    ray->useWorldSpace = false;
    ray->SetPositions(std::vector<glm::vec3>{{0, 0, 0}, {0, 0, 2}});
    ray->widthMultiplier = 2.0f;

    const auto& frame = Frame();
    EXPECT_EQ(frame.cameras, (std::vector<std::string>{"early", "late"}));
    EXPECT_EQ(frame.lights, (std::vector<std::string>{"sun"}));
    ASSERT_EQ(frame.lines.size(), 1u);
    EXPECT_EQ(frame.lines[0].worldPositions, (std::vector<glm::vec3>{{1, 0, 0}, {1, 0, 2}}));
    // The multiplier of 2 is already applied to the width in the frame, so the line's own width is
    // 0.01.
    EXPECT_FLOAT_EQ(frame.lines[0].startWidth, 0.02f);

    ray->SetEnabled(false);
    // The camera component itself stays enabled here. Deactivating its object is enough to take it
    // out.
    late->gameObject().SetActive(false);
    const auto& after = Frame();
    EXPECT_TRUE(after.lines.empty());
    EXPECT_EQ(after.cameras, (std::vector<std::string>{"early"}));
}

// Levels outside the range are clamped: 99 gives the highest sample count, 8, and -4 the same as
// level 0. Changing the level must not overwrite a render scale set before it.
TEST(QualitySettings, LevelsMapOntoSamplesAndKeepTheScale) {
    EXPECT_EQ(QualitySettings::ForLevel(0).msaaSamples, 1);
    EXPECT_EQ(QualitySettings::ForLevel(3).msaaSamples, 4);
    EXPECT_EQ(QualitySettings::ForLevel(99).msaaSamples, 8);
    EXPECT_EQ(QualitySettings::ForLevel(-4).msaaSamples, 1);
    Scene scene;
    RenderSystem& system = RenderSystem::Of(scene);
    system.quality().renderScale = 1.5f;
    system.SetQualityLevel(0);
    EXPECT_EQ(system.quality().msaaSamples, 1);
    EXPECT_EQ(system.quality().renderScale, 1.5f);
}

}  // namespace
}  // namespace tessellon
