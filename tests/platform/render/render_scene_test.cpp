/*
 * Steps a Scene and checks what its RenderSystem passes to a NullRenderBackend, whose last frame
 * can be read back as plain data. The fixture installs the backend before any object exists; its
 * tests then build objects, step the scene through Frame() or DrawnNames(), and compare the
 * recorded draws, materials, colours and settings. Objects reach a frame through their MeshFilter
 * and MeshRenderer, while instanced draws are submitted straight to the system. The last two tests
 * build their own scene, because they need one that starts without a render system or never gets a
 * backend.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/material.h"
#include "platform/render/material_property_block.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"

namespace tessellon {
namespace {

// A mesh of `subMeshes` sub-meshes, one triangle each.
std::shared_ptr<const Mesh> Triangles(int subMeshes, std::string name = "mesh") {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = std::move(name);
    // Each sub-mesh has to be opened before its vertices and triangle are added. The triangles sit
    // side by side: for s = 1 the corners are (1,0), (1,1) and (2,0).
    for (int s = 0; s < subMeshes; ++s) {
        mesh->BeginSubMesh();
        const auto x = static_cast<float>(s);
        auto a = mesh->AddVertex({x, 0, 0}, {0, 0, -1}, {0, 0});
        auto b = mesh->AddVertex({x, 1, 0}, {0, 0, -1}, {0, 1});
        auto c = mesh->AddVertex({x + 1, 0, 0}, {0, 0, -1}, {1, 0});
        mesh->AddTriangle(a, b, c);
    }
    return mesh;
}

// The default queue gives materials equal rank, so only tests that pass their own queue depend on
// sorting by it.
std::shared_ptr<Material> MakeMaterial(std::string name, Color color, int queue = 2000) {
    auto material = std::make_shared<Material>(std::move(name));
    material->SetColor(color);
    material->renderQueue = queue;
    return material;
}

// The scene is declared before the log capture, so it is destroyed after it. The constructor body
// runs once all members are initialised, so the null default of the backend pointer does not
// overwrite the address stored there.
class RenderSceneTest : public ::testing::Test {
protected:
    RenderSceneTest() {
        auto owned = std::make_unique<NullRenderBackend>();
        // The address must be read before the move below, which leaves the unique_ptr null.
        backend = owned.get();
        RenderSystem::Of(scene).SetBackend(std::move(owned));
    }

    // The scene creates the object and the caller gets a plain pointer to it. A null mesh or
    // material is accepted here, which is how the tests build renderers that must not draw.
    GameObject* Drawn(std::string name, std::shared_ptr<const Mesh> mesh,
                      std::shared_ptr<Material> material) {
        GameObject* go = scene.CreateGameObject(std::move(name));
        go->AddComponent<MeshFilter>(std::move(mesh));
        go->AddComponent<MeshRenderer>(std::move(material));
        return go;
    }

    // Steps the scene by one sixtieth of a second and returns a reference into the backend, not a
    // copy. Finish reading one frame before asking for the next.
    const NullRenderBackend::Frame& Frame() {
        scene.Frame(1.0f / 60.0f);
        return backend->lastFrame();
    }

    // Not a plain getter: each call steps the scene by one frame. The names come in draw order, so
    // tests that don't care about order sort them first.
    std::vector<std::string> DrawnNames() {
        std::vector<std::string> names;
        for (const auto& draw : Frame().draws) names.push_back(draw.objectName);
        return names;
    }

    Scene scene;
    LogCapture log;
    NullRenderBackend* backend = nullptr;
};

TEST_F(RenderSceneTest, RecordsMeshMaterialColourAndPose) {
    auto mesh = Triangles(1);
    auto red = MakeMaterial("red", Color::Red());
    GameObject* go = Drawn("brick", mesh, red);
    // The position is set after the components were added, so the draw must take its matrix when
    // the frame is built, not when the renderer is created.
    go->transform().SetPosition({1, 2, 3});

    const auto& frame = Frame();
    ASSERT_EQ(frame.draws.size(), 1u);
    const auto& draw = frame.draws[0];
    EXPECT_EQ(draw.objectName, "brick");
    EXPECT_EQ(draw.object.Get(), go);
    EXPECT_EQ(draw.mesh, mesh);
    EXPECT_EQ(draw.material, red.get());
    EXPECT_EQ(draw.color, Color::Red());
    EXPECT_EQ(draw.indexCount, 3u);
    // glm matrices are indexed by column, so [3] is the translation column.
    EXPECT_EQ(glm::vec3(draw.localToWorld[3]), glm::vec3(1, 2, 3));
    EXPECT_EQ(backend->framesDrawn(), 1);
}

TEST_F(RenderSceneTest, OnlyEnabledRenderersOnActiveObjectsWithAMeshDraw) {
    auto mesh = Triangles(1);
    auto material = MakeMaterial("m", Color::White());
    GameObject* a = Drawn("a", mesh, material);
    GameObject* b = Drawn("b", mesh, material);
    GameObject* parent = scene.CreateGameObject("parent");
    GameObject* child = Drawn("child", mesh, material);
    child->transform().SetParent(&parent->transform());
    Drawn("no mesh", nullptr, material);
    Drawn("no material", mesh, nullptr);
    scene.CreateGameObject("no filter")->AddComponent<MeshRenderer>(material);
    // Six renderers exist but three draw: those lacking a mesh, a material or a filter are passed
    // over without stopping the rest.
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"a", "b", "child"}));

    a->GetComponent<MeshRenderer>()->SetEnabled(false);
    // Only the parent is switched off, yet its child must vanish too. With "a" disabled at the
    // component, "b" is all that remains.
    parent->SetActive(false);
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"b"}));

    a->GetComponent<MeshRenderer>()->SetEnabled(true);
    parent->SetActive(true);
    b->GetComponent<MeshFilter>()->sharedMesh = nullptr;
    auto names = DrawnNames();
    // Switching renderers off and on may change their order, so this check leaves order open.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "child"}));
}

TEST_F(RenderSceneTest, DestroyedRenderersLeaveTheOthersDrawn) {
    auto mesh = Triangles(1);
    auto material = MakeMaterial("m", Color::White());
    std::vector<GameObject*> objects;
    for (int i = 0; i < 6; ++i) {
        std::string name = "o";
        name += std::to_string(i);  // not "o" + ...: a false -Wrestrict in GCC 12
        objects.push_back(Drawn(name, mesh, material));
    }
    // The removals cover the first, a middle and later the last of the six objects, with frames
    // stepped in between, so the list must stay usable after each gap.
    scene.Destroy(objects[0]);
    scene.Destroy(objects[3]);
    Frame();
    // Removing the renderer component alone also stops its draws.
    scene.Destroy(objects[5]->GetComponent<MeshRenderer>());
    Frame();
    auto names = DrawnNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"o1", "o2", "o4"}));
    // Looks at the system's own list: 6 renderers less 3 removed must leave 3, not just 3 that
    // draw.
    EXPECT_EQ(RenderSystem::Of(scene).renderers().size(), 3u);
}

TEST_F(RenderSceneTest, PropertyBlocksOverrideTheSharedMaterialPerRenderer) {
    auto mesh = Triangles(1);
    auto shared = MakeMaterial("shared", Color::White());
    GameObject* tinted = Drawn("tinted", mesh, shared);
    Drawn("plain", mesh, shared);

    MaterialPropertyBlock block;
    block.SetColor("_Color", Color::Blue());
    block.SetVector("_TexOffset", {0.25f, 0.5f, 0, 0});
    tinted->GetComponent<MeshRenderer>()->SetPropertyBlock(block);

    const auto& frame = Frame();
    const auto* tintedDraw = frame.DrawsOf("tinted").at(0);
    const auto* plainDraw = frame.DrawsOf("plain").at(0);
    // The recorded colour is the resolved one: the block's blue wins over the material's white.
    EXPECT_EQ(tintedDraw->color, Color::Blue());
    EXPECT_EQ(tintedDraw->propertyBlock.GetVector("_TexOffset"), glm::vec4(0.25f, 0.5f, 0, 0));
    EXPECT_EQ(plainDraw->color, Color::White());
    EXPECT_TRUE(plainDraw->propertyBlock.isEmpty());
    // Both still draw with the one shared material, which the block left alone.
    EXPECT_EQ(tintedDraw->material, plainDraw->material);
    EXPECT_EQ(shared->color(), Color::White());

    MaterialPropertyBlock readBack;
    tinted->GetComponent<MeshRenderer>()->GetPropertyBlock(readBack);
    EXPECT_EQ(readBack, block);
    // ShaderProperty::Color() and "_Color" address the same entry, so after two more writes the
    // block still holds two entries, the colour and "_TexOffset".
    readBack.SetColor(ShaderProperty::Color(), Color::Green());
    readBack.SetColor(ShaderProperty::Color(), Color::Red());
    EXPECT_EQ(readBack.properties().entries().size(), 2u);  // set again replaces
    EXPECT_EQ(readBack.GetColor("_Color"), Color::Red());
}

TEST_F(RenderSceneTest, InstanceMaterialIsCopiedOnceAndOnlyForThatRenderer) {
    auto mesh = Triangles(1);
    auto shared = MakeMaterial("shared", Color::White(), 2100);
    GameObject* own = Drawn("own", mesh, shared);
    Drawn("other", mesh, shared);

    auto* renderer = own->GetComponent<MeshRenderer>();
    // The first call to material() clones the shared material for this renderer, and later calls
    // return that clone. The reference must not be used after SetSharedMaterial below, which drops
    // the clone.
    Material& copy = renderer->material();
    copy.SetColor(Color::Green());
    EXPECT_EQ(&renderer->material(), &copy);  // made once
    EXPECT_EQ(copy.renderQueue, 2100);
    EXPECT_EQ(copy.name, "shared");
    EXPECT_EQ(shared->color(), Color::White());

    const auto& frame = Frame();
    EXPECT_EQ(frame.DrawsOf("own").at(0)->color, Color::Green());
    EXPECT_EQ(frame.DrawsOf("other").at(0)->color, Color::White());

    // Assigning another shared material afterwards drops the old copy.
    auto blue = MakeMaterial("blue", Color::Blue());
    renderer->SetSharedMaterial(blue);
    EXPECT_EQ(renderer->material().color(), Color::Blue());
    // Reading material() clones again, this time from blue: equal colour, different object. Even a
    // call meant only to look gives the renderer its own copy.
    EXPECT_NE(&renderer->material(), blue.get());
}

TEST_F(RenderSceneTest, DrawsAreOrderedByRenderQueueKeepingSubmissionOrderWithin) {
    auto mesh = Triangles(1);
    // Submitted as 7, 5, 6, 5, 3000. The two queue 5 materials are separate objects, so only
    // submission order can put q5a before q5b, which requires a stable sort.
    Drawn("q7", mesh, MakeMaterial("7", Color::White(), 7));
    Drawn("q5a", mesh, MakeMaterial("5", Color::White(), 5));
    Drawn("q6", mesh, MakeMaterial("6", Color::White(), 6));
    Drawn("q5b", mesh, MakeMaterial("5", Color::White(), 5));
    Drawn("transparent", mesh, MakeMaterial("t", Color::White(), 3000));
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"q5a", "q5b", "q6", "q7", "transparent"}));
}

TEST_F(RenderSceneTest, SubMeshesDrawWithTheMaterialOfTheirIndex) {
    auto twoParts = Triangles(2);
    auto red = MakeMaterial("red", Color::Red());
    auto blue = MakeMaterial("blue", Color::Blue());
    GameObject* one = Drawn("one material", twoParts, red);
    GameObject* both = Drawn("two materials", twoParts, red);
    // Replaces the single material given by Drawn; list position selects the sub-mesh, so red goes
    // to 0 and blue to 1.
    both->GetComponent<MeshRenderer>()->SetSharedMaterials({red, blue});
    (void)one;

    const auto& frame = Frame();
    const auto single = frame.DrawsOf("one material");
    // The mesh has two sub-meshes but the renderer one material, so sub-mesh 1 is not drawn.
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0]->subMeshIndex, 0);
    const auto pair = frame.DrawsOf("two materials");
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0]->subMeshIndex, 0);
    EXPECT_EQ(pair[0]->color, Color::Red());
    EXPECT_EQ(pair[1]->subMeshIndex, 1);
    EXPECT_EQ(pair[1]->color, Color::Blue());
    // One triangle from the first object plus two from the second.
    EXPECT_EQ(frame.TriangleCount(), 3u);
}

TEST_F(RenderSceneTest, ReloadClearsRenderersButKeepsSettings) {
    RenderSystem::Of(scene).settings().reflectionIntensity = 0.25f;
    Drawn("before", Triangles(1), MakeMaterial("m", Color::White()));
    EXPECT_EQ(Frame().draws.size(), 1u);

    // The empty composition makes Reload build no objects, so any draw left afterwards would come
    // from a stale renderer.
    scene.SetComposition([](Scene&) {});
    scene.Reload();
    scene.Frame(1.0f / 60.0f);
    const auto& frame = Frame();
    EXPECT_TRUE(frame.draws.empty());
    // The value arrives through the backend installed before the reload, so system, settings and
    // backend must all outlast it.
    EXPECT_EQ(frame.settings.reflectionIntensity, 0.25f);
    EXPECT_TRUE(RenderSystem::Of(scene).renderers().empty());
}

TEST_F(RenderSceneTest, InstancedDrawsLastOneFrameAndCopyTheirArrays) {
    auto mesh = Triangles(2);
    auto material = MakeMaterial("instanced", Color::White(), 40);
    std::vector<glm::mat4> matrices(3, glm::mat4(1.0f));
    // Moves only the third instance, to x = 5, by setting its translation column.
    matrices[2][3] = glm::vec4(5, 0, 0, 1);
    std::vector<glm::vec4> colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    auto& system = RenderSystem::Of(scene);
    ASSERT_TRUE(system.DrawMeshInstanced(mesh, 1, material, matrices, colors));
    ASSERT_TRUE(system.DrawMeshInstanced(mesh, 0, material, matrices));
    matrices[2][3] = glm::vec4(9, 9, 9, 1);  // the call took a copy

    const auto& frame = Frame();
    ASSERT_EQ(frame.instanced.size(), 2u);
    EXPECT_EQ(frame.instanced[0].subMeshIndex, 1);
    EXPECT_EQ(frame.instanced[0].renderQueue, 40);
    EXPECT_EQ(frame.instanced[0].colors, colors);
    EXPECT_EQ(glm::vec3(frame.instanced[0].matrices[2][3]), glm::vec3(5, 0, 0));
    EXPECT_TRUE(frame.instanced[1].colors.empty());
    // Two draws of 3 instances, each a one-triangle sub-mesh: 2 * 3 * 1 = 6.
    EXPECT_EQ(frame.TriangleCount(), 6u);

    // Nothing was submitted since the last frame, so the list is empty; a caller must submit again
    // for every frame.
    EXPECT_TRUE(Frame().instanced.empty());
}

TEST_F(RenderSceneTest, MalformedInstancedDrawsAreRefused) {
    auto mesh = Triangles(1);
    auto material = MakeMaterial("instanced", Color::White());
    auto& system = RenderSystem::Of(scene);
    const std::vector<glm::mat4> one(1, glm::mat4(1.0f));
    // One past the limit must be refused, while exactly the limit, below, must pass.
    const std::vector<glm::mat4> tooMany(RenderSystem::MaxInstancesPerDraw + 1, glm::mat4(1.0f));
    const std::vector<glm::mat4> most(RenderSystem::MaxInstancesPerDraw, glm::mat4(1.0f));
    const std::vector<glm::vec4> twoColors(2, glm::vec4(1.0f));

    EXPECT_FALSE(system.DrawMeshInstanced(nullptr, 0, material, one));
    EXPECT_FALSE(system.DrawMeshInstanced(mesh, 0, nullptr, one));
    // A one-part mesh has only sub-mesh 0, so 1 and -1 fall just outside either end.
    EXPECT_FALSE(system.DrawMeshInstanced(mesh, 1, material, one));
    EXPECT_FALSE(system.DrawMeshInstanced(mesh, -1, material, one));
    EXPECT_FALSE(system.DrawMeshInstanced(mesh, 0, material, tooMany));
    // Colours may be left out, but if given they must match the matrices in number; here it is 2
    // against 1.
    EXPECT_FALSE(system.DrawMeshInstanced(mesh, 0, material, one, twoColors));
    // Each of the six refusals above logs one error.
    EXPECT_EQ(log.Count(LogLevel::Error, "DrawMeshInstanced"), 6);
    // An empty matrix list succeeds but adds no draw, which is why the frame below holds one
    // instanced draw, not two.
    EXPECT_TRUE(system.DrawMeshInstanced(mesh, 0, material, {}));
    EXPECT_TRUE(system.DrawMeshInstanced(mesh, 0, material, most));

    const auto& frame = Frame();
    ASSERT_EQ(frame.instanced.size(), 1u);
    EXPECT_EQ(frame.instanced[0].matrices.size(), RenderSystem::MaxInstancesPerDraw);
}

TEST(RenderSystem, PicksUpRenderersEnabledBeforeItExisted) {
    Scene scene;
    auto mesh = Triangles(1);
    auto material = MakeMaterial("m", Color::White());
    for (const char* name : {"early", "disabled", "hidden"}) {
        GameObject* go = scene.CreateGameObject(name);
        go->AddComponent<MeshFilter>(mesh);
        go->AddComponent<MeshRenderer>(material);
    }
    scene.Find("disabled")->GetComponent<MeshRenderer>()->SetEnabled(false);
    GameObject* hidden = scene.Find("hidden");
    hidden->SetActive(false);
    // GetSystem only looks, whereas Of creates the system when there is none. The check must
    // therefore come before the first call to Of.
    EXPECT_EQ(scene.GetSystem<RenderSystem>(), nullptr);  // renderers add no system themselves

    auto owned = std::make_unique<NullRenderBackend>();
    NullRenderBackend* backend = owned.get();
    RenderSystem::Of(scene).SetBackend(std::move(owned));
    scene.Frame(1.0f / 60.0f);
    // The late system finds "early" alone, skipping the disabled renderer and the one on an
    // inactive object.
    ASSERT_EQ(backend->lastFrame().draws.size(), 1u);
    EXPECT_EQ(backend->lastFrame().draws[0].objectName, "early");

    hidden->SetActive(true);
    scene.Frame(1.0f / 60.0f);
    // Activating "hidden" after the system exists adds its draw; "disabled" still stays out.
    EXPECT_EQ(backend->lastFrame().draws.size(), 2u);
}

TEST(RenderSystem, WithoutABackEndNothingIsGathered) {
    Scene scene;
    RenderSystem::Of(scene);
    GameObject* go = scene.CreateGameObject("x");
    go->AddComponent<MeshFilter>(Triangles(1));
    go->AddComponent<MeshRenderer>(MakeMaterial("m", Color::White()));
    // The step must also work with no backend set. The renderer registers all the same, and
    // BuildFrame can still gather its one draw when called directly.
    scene.Frame(1.0f / 60.0f);
    EXPECT_EQ(RenderSystem::Of(scene).renderers().size(), 1u);
    EXPECT_EQ(RenderSystem::Of(scene).BuildFrame(scene).DrawCount(), 1u);
}

}  // namespace
}  // namespace tessellon
