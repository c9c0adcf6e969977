// The rendering part of the composed game scene: the head camera and the lights, the chunked
// renderer wired to the settings, its slider label and the room download, placed bricks filed
// when they start, and the loading cube's fade.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/game_scene.h"
#include "backend/download_bricks_on_load.h"
#include "common/brick.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"
#include "platform/storage/memory_key_value_store.h"
#include "platform/ui/widgets.h"
#include "rendering/chunked_brick_filing.h"
#include "rendering/chunked_renderer.h"
#include "rendering/placed_brick_renderer_manager_two.h"
#include "settings/user_settings.h"
#include "world/placed_brick_creator.h"

namespace tessellon {
namespace {

// Composes the whole game scene against an in-memory store and a backend that records frames, then
// runs two frames so that start-up is over when a test begins.
class ComposedSceneTest : public ::testing::Test {
protected:
    ComposedSceneTest() {
        Log::SetConsoleEnabled(false);
        // Both values must be stored before Compose, because the scene takes its settings from
        // this store at start-up. The 7 is what a test later finds on the chunks and the label.
        store.SetInt("tutorial_played", 1);
        store.SetInt("render_distance", 7);
        context.settingsStore = &store;
        // Nothing listens there: the session's version check fails, which is fine here.
        context.hosts.functionsHost = context.hosts.regionHost = context.hosts.websiteHost =
            "http://127.0.0.1:9";
        context.rooms = {"127.0.0.1", 9};
        PrepareGameResources(scene, context);
        auto owned = std::make_unique<NullRenderBackend>();
        // Taken before the move, which leaves the unique_ptr empty. The render system owns the
        // backend from then on, and this pointer just looks into it.
        drawn = owned.get();
        RenderSystem::Of(scene).SetBackend(std::move(owned));
        // The lambda reads the context through this fixture when the composition runs, not when it
        // is set.
        scene.SetComposition([this](Scene& s) { ComposeGameScene(s, context); });
        scene.Compose();
        scene.RunFrames(2, 1.0f / 72.0f);
    }

    // The order matters: members are destroyed from the last to the first, so the scene goes
    // before the context and the store it was composed with.
    MemoryKeyValueStore store;
    GameContext context;
    Scene scene;
    LogCapture log;
    NullRenderBackend* drawn = nullptr;
};

TEST_F(ComposedSceneTest, TheHeadSeesTheSceneInTheMainLight) {
    const auto& frame = drawn->lastFrame();
    // The lists are compared whole, so a second camera or light in the frame would fail the test
    // too.
    EXPECT_EQ(frame.cameras, (std::vector<std::string>{"Head"}));
    EXPECT_EQ(frame.lights, (std::vector<std::string>{"MainLight"}));
    ASSERT_NE(scene.Find("TutorialLight"), nullptr);
    // The tutorial's light is in the scene but switched off, which is why it does not appear among
    // the frame's lights.
    EXPECT_FALSE(scene.Find("TutorialLight")->GetComponent<Light>()->enabled());
    EXPECT_EQ(frame.quality.msaaSamples, 4);
    ASSERT_NE(PlacedBrickRendererManagerTwo::GetInstance(), nullptr);
    EXPECT_FALSE(PlacedBrickRendererManagerTwo::GetInstance()->rendering);
}

TEST_F(ComposedSceneTest, TheRenderDistanceSettingReachesTheChunksAndTheLabel) {
    ChunkedRenderer* chunked = ChunkedRenderer::GetInstance();
    ASSERT_NE(chunked, nullptr);
    EXPECT_EQ(chunked->renderDistance, 7) << "the stored value, sent at start-up";
    auto* download = scene.FindObjectOfType<DownloadBricksOnLoad>();
    ASSERT_NE(download, nullptr);
    // The download must hold the same renderer that the scene hands out, not just some renderer.
    EXPECT_EQ(download->chunkedRenderer.Get(), chunked);

    Slider* slider = nullptr;
    for (Slider* s : scene.FindObjectsOfType<Slider>(true)) {
        // The scene can hold several sliders, so the object's name decides. There is no break:
        // with two of that name the last would be used.
        if (s->gameObject().name() == "RenderDistanceSlider") slider = s;
    }
    ASSERT_NE(slider, nullptr);
    Transform* labelObject = slider->transform().Find("RenderDistanceLabel");
    ASSERT_NE(labelObject, nullptr);
    Text* label = labelObject->gameObject().GetComponent<Text>();
    EXPECT_EQ(label->text(), "7 chunks");
    // No frame runs after this, so the label, the renderer and the store must all follow from the
    // slider's change itself.
    slider->SetValue(21.0f);
    EXPECT_EQ(label->text(), "Unlimited");
    EXPECT_EQ(chunked->renderDistance, 21);
    EXPECT_TRUE(chunked->uncappedRenderDistance());
    // Unlimited has no flag of its own in the store: the plain 21 is saved. The default of 0 would
    // show a key that was not written.
    EXPECT_EQ(store.GetInt("render_distance", 0), 21);
}

TEST_F(ComposedSceneTest, PlacedBricksAreFiledWhenTheyStart) {
    Brick record;
    record.uuid = "b1";
    record.type = "4x2";
    record.pos = {0.0f, 0.0f, 0.5f};
    record.rot = glm::quat(1, 0, 0, 0);
    record.color = -1;
    record.usingNewColor = true;
    // Creating the brick attaches the filing component; the filing itself happens when the brick
    // starts, in the frame run below.
    GameObject* brick = PlacedBrickCreator::CreateFromBrickObject(record, false);
    ASSERT_NE(brick, nullptr);
    EXPECT_NE(brick->GetComponent<ChunkedBrickFiling>(), nullptr);
    scene.RunFrames(1, 1.0f / 72.0f);
    // Counts over all chunks, so the test does not depend on which one the position falls into.
    // Exactly 1 means the brick was neither skipped nor filed twice, and that nothing else in the
    // composed scene was filed.
    std::size_t filed = 0;
    for (const auto& chunk : ChunkedRenderer::GetInstance()->chunks()) {
        filed += chunk._bricks.size();
    }
    EXPECT_EQ(filed, 1u);
}

// Checks the cube's set-up, its mesh, shader and queue; the fade is not played here.
TEST_F(ComposedSceneTest, TheLoadingCubeFadesOverEverything) {
    GameObject* cube = scene.FindWithTag("LoadingCube");
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(cube->GetComponent<MeshFilter>(), nullptr);
    const Material& look = cube->GetComponent<MeshRenderer>()->material();
    EXPECT_EQ(look.shader, "Fade");
    // The transparent queue is drawn after the opaque one, so the cube can blend over what is
    // already there.
    EXPECT_TRUE(IsTransparentQueue(look.renderQueue));
}

}  // namespace
}  // namespace tessellon
