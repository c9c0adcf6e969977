/*
 * Checks that each mesh gets a material and a render queue number of its own, counted up from 5 in
 * order of first request, and that a slider step sets the scene's reflection intensity. The
 * SortedMaterials tests each make a fresh sorter and can therefore name exact numbers.
 * BrickRenderQueueSorter keeps one count for the whole program, so its tests must not assume where
 * that count stands. Where a frame is drawn, a null back end records it, and the test reads draw
 * order, materials, colours and settings from the last frame.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/material.h"
#include "platform/render/material_property_block.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"
#include "rendering/brick_render_queue_sorter.h"
#include "rendering/reflectivity_manager.h"

namespace tessellon {
namespace {

// Each call makes a new material, so two calls with the same colour still give two different
// objects.
std::shared_ptr<Material> Brick(Color color, std::string name = "brick") {
    auto material = std::make_shared<Material>(std::move(name));
    material->SetColor(color);
    return material;
}

TEST(SortedMaterials, EachNewMeshGetsTheNextQueueInOrderOfFirstRequest) {
    SortedMaterials sorter;
    auto shared = Brick(Color::White());
    auto a = std::make_shared<const Mesh>();
    auto b = std::make_shared<const Mesh>();
    auto c = std::make_shared<const Mesh>();

    // The order of the requests counts, not the order in which the meshes were made: b gets 5, a
    // gets 6, and asking for b again returns its 5 without using up a number. So c gets 7 and the
    // next free number is 5 + 3 = 8.
    EXPECT_EQ(sorter.SortedMaterialFromMesh(b, shared)->renderQueue, 5);
    EXPECT_EQ(sorter.SortedMaterialFromMesh(a, shared)->renderQueue, 6);
    EXPECT_EQ(sorter.SortedMaterialFromMesh(b, shared)->renderQueue, 5);
    EXPECT_EQ(sorter.SortedMaterialFromMesh(c, shared)->renderQueue, 7);
    EXPECT_EQ(sorter.nextRenderQueue, 8);
    EXPECT_EQ(sorter.size(), 3u);
}

TEST(SortedMaterials, OneMaterialPerMeshCopiedFromTheFirstRequester) {
    SortedMaterials sorter;
    auto firstShared = Brick(Color::Red(), "first");
    auto laterShared = Brick(Color::Blue(), "later");
    auto mesh = std::make_shared<const Mesh>();

    auto material = sorter.SortedMaterialFromMesh(mesh, firstShared);
    ASSERT_NE(material, nullptr);
    EXPECT_NE(material, firstShared);  // a copy, not the shared one
    EXPECT_EQ(material->name, "first");
    EXPECT_EQ(material->color(), Color::Red());
    // Once a mesh has a material, the one passed in is ignored: the blue one changes neither the
    // object returned nor its colour.
    EXPECT_EQ(sorter.SortedMaterialFromMesh(mesh, laterShared), material);
    EXPECT_EQ(material->color(), Color::Red());

    // The copy does not follow later changes of the material it was made from.
    firstShared->SetColor(Color::Green());
    EXPECT_EQ(material->color(), Color::Red());
    // The queue number is set on the copy alone; the shared material keeps the default queue.
    EXPECT_EQ(firstShared->renderQueue, Material::GeometryQueue);
}

// Both meshes are empty and so equal in content. They still get two materials, because a mesh is
// told apart by its object and not by its data.
TEST(SortedMaterials, AChangedMeshGetsItsOwnMaterial) {
    SortedMaterials sorter;
    auto shared = Brick(Color::White());
    auto before = std::make_shared<const Mesh>();
    auto after = std::make_shared<const Mesh>();
    auto oldMaterial = sorter.SortedMaterialFromMesh(before, shared);
    auto newMaterial = sorter.SortedMaterialFromMesh(after, shared);
    EXPECT_NE(oldMaterial, newMaterial);
    EXPECT_EQ(newMaterial->renderQueue, oldMaterial->renderQueue + 1);
}

TEST(SortedMaterials, AFreedMeshIsNeverConfusedWithANewOne) {
    SortedMaterials sorter;
    auto shared = Brick(Color::White());
    std::shared_ptr<const Mesh> first;
    std::shared_ptr<Material> firstMaterial;
    // A rebuilt cache frees its meshes; a new mesh may land at the same address.
    for (int i = 0; i < 50; ++i) {
        // The test's own reference to the mesh ends with each round, so the sorter must not take a
        // later mesh at that address for an earlier one.
        auto mesh = std::make_shared<const Mesh>();
        auto material = sorter.SortedMaterialFromMesh(mesh, shared);
        if (firstMaterial) {
            EXPECT_NE(material, firstMaterial) << "round " << i;
        } else {
            firstMaterial = material;
        }
    }
    // No round found an old entry: 50 meshes took the numbers 5 to 54, which leaves 55 as the
    // next.
    EXPECT_EQ(sorter.size(), 50u);
    EXPECT_EQ(sorter.nextRenderQueue, 55);
}

TEST(SortedMaterials, NothingToDrawTakesNoNumber) {
    SortedMaterials sorter;
    auto mesh = std::make_shared<const Mesh>();
    // A missing mesh or material gives null before a number is taken, so the count stays at 5 and
    // nothing is recorded.
    EXPECT_EQ(sorter.SortedMaterialFromMesh(nullptr, Brick(Color::White())), nullptr);
    EXPECT_EQ(sorter.SortedMaterialFromMesh(mesh, nullptr), nullptr);
    EXPECT_EQ(sorter.nextRenderQueue, 5);
    EXPECT_EQ(sorter.size(), 0u);
}

TEST(SortedMaterials, GeneratingAgainReplacesTheRecordedMaterial) {
    SortedMaterials sorter;
    auto mesh = std::make_shared<const Mesh>();
    auto first = sorter.SortedMaterialFromMesh(mesh, Brick(Color::White()));
    // Generating does not look for an existing entry: it takes the next number, 6, and the 5 of
    // the first material is not used again. Later requests for the mesh get the second material.
    auto second = sorter.GenerateMaterialForMesh(mesh, Brick(Color::Black()));
    EXPECT_NE(first, second);
    EXPECT_EQ(second->renderQueue, 6);
    EXPECT_EQ(sorter.SortedMaterialFromMesh(mesh, Brick(Color::Red())), second);
}

TEST(BrickRenderQueueSorter, SharesOneAssignmentAcrossTheProgram) {
    auto shared = Brick(Color::White());
    auto mesh = std::make_shared<const Mesh>();
    // Read at the start instead of expecting 5, since other tests in the same run may already have
    // taken numbers.
    const int next = BrickRenderQueueSorter::nextRenderQueue();
    EXPECT_GE(next, SortedMaterials::FirstRenderQueue);
    auto material = BrickRenderQueueSorter::SortedMaterialFromMesh(mesh, shared);
    EXPECT_EQ(material->renderQueue, next);
    EXPECT_EQ(BrickRenderQueueSorter::SortedMaterialFromMesh(mesh, Brick(Color::Red())), material);
    EXPECT_EQ(BrickRenderQueueSorter::nextRenderQueue(), next + 1);
}

TEST(BrickRenderQueueSorter, BricksOfOneMeshAreDrawnOneAfterAnother) {
    Scene scene;
    auto owned = std::make_unique<NullRenderBackend>();
    NullRenderBackend* backend = owned.get();
    RenderSystem::Of(scene).SetBackend(std::move(owned));
    auto shared = Brick(Color::White());
    std::shared_ptr<const Mesh> meshes[2];
    for (auto& mesh : meshes) {
        // The mesh is filled through a pointer that may change it and only then stored as const.
        auto made = std::make_shared<Mesh>();
        made->AddTriangle(made->AddVertex({0, 0, 0}, {0, 1, 0}, {0, 0}),
                          made->AddVertex({0, 0, 1}, {0, 1, 0}, {0, 1}),
                          made->AddVertex({1, 0, 0}, {0, 1, 0}, {1, 0}));
        mesh = made;
    }
    // Created with their meshes interleaved, each tinted by its own block.
    for (int i = 0; i < 6; ++i) {
        GameObject* go = scene.CreateGameObject("brick" + std::to_string(i));
        // Bricks 0, 2 and 4 use the first mesh and 1, 3 and 5 the second. Brick 0 asks first, so
        // the first mesh has the lower queue number and is drawn first.
        const auto& mesh = meshes[i % 2];
        go->AddComponent<MeshFilter>(mesh);
        go->AddComponent<MeshRenderer>(
            BrickRenderQueueSorter::SortedMaterialFromMesh(mesh, shared));
        // The tint goes into a block per renderer, because the three bricks of a mesh share one
        // material and a colour set there would change all of them.
        MaterialPropertyBlock block;
        block.SetColor(ShaderProperty::Color(), Color(float(i) / 6.0f, 0, 0, 1));
        go->GetComponent<MeshRenderer>()->SetPropertyBlock(block);
    }
    scene.Frame(1.0f / 60.0f);
    const auto& draws = backend->lastFrame().draws;
    ASSERT_EQ(draws.size(), 6u);
    for (std::size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        // Three of the first mesh, then three of the second, each run with one material.
        EXPECT_EQ(draws[i].mesh, meshes[i / 3]);
        // i / 3 * 3 is the first draw of the run that i is in: draw 4 is compared with draw 3.
        EXPECT_EQ(draws[i].material, draws[i / 3 * 3].material);
    }
    EXPECT_NE(draws[0].material, draws[3].material);
    // The second draw is brick 2, the next one with the first mesh, so its red is 2/6. Bricks with
    // equal queue numbers keep the order in which they were created.
    EXPECT_EQ(draws[1].color, Color(2.0f / 6.0f, 0, 0, 1));
}

TEST(ReflectivityManager, StepsMapToTheTable) {
    // Steps count from 1, so step 5 is entry 4 of the table, 0.9.
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f, 0.9f, 1.25f, 1.5f};
    for (int step = 1; step <= 7; ++step) {
        EXPECT_FLOAT_EQ(ReflectivityManager::GetReflectivityFromSliderValue(step),
                        expected[step - 1])
            << "step " << step;
    }
    // Steps below 1 get the first entry and steps above 7 the last, so no step reads outside the
    // table.
    EXPECT_EQ(ReflectivityManager::GetReflectivityFromSliderValue(0), 0.0f);
    EXPECT_EQ(ReflectivityManager::GetReflectivityFromSliderValue(-100), 0.0f);
    EXPECT_EQ(ReflectivityManager::GetReflectivityFromSliderValue(8), 1.5f);
}

TEST(ReflectivityManager, SetsTheSceneReflectionIntensityTheBackEndSees) {
    Scene scene;
    LogCapture log;
    auto owned = std::make_unique<NullRenderBackend>();
    NullRenderBackend* backend = owned.get();
    RenderSystem::Of(scene).SetBackend(std::move(owned));
    auto* manager = scene.CreateGameObject("Reflectivity")->AddComponent<ReflectivityManager>();

    manager->SetReflectivity(5);
    scene.Frame(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(backend->lastFrame().settings.reflectionIntensity, 0.9f);

    manager->SetReflectivity(1);
    scene.Frame(1.0f / 60.0f);
    EXPECT_EQ(backend->lastFrame().settings.reflectionIntensity, 0.0f);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);

    // Step 12 is beyond the table: the last value, 1.5, is set all the same, and one warning names
    // the step. The earlier steps were in range and logged none.
    manager->SetReflectivity(12);
    EXPECT_EQ(RenderSystem::Of(scene).settings().reflectionIntensity, 1.5f);
    EXPECT_EQ(log.Count(LogLevel::Warning, "12"), 1);
}

}  // namespace
}  // namespace tessellon
