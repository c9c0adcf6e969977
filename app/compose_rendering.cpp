/*
 * Assembles the objects that draw the scene and returns pointers to those the caller may need. The
 * placed-brick templates are wrapped first, in the shared resources; what follows creates objects
 * and components in the given scene. A null head, slider, settings, loading cube or download skips
 * only the work that depends on it. A render-distance event from the settings reaches both the
 * chunked renderer and the label, while a slider event handled here reaches the label alone.
 */
#include "app/compose_rendering.h"

#include <memory>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "backend/download_bricks_on_load.h"
#include "catalogue/brick_data.h"
#include "catalogue/brick_prefab_cache.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_shapes.h"
#include "platform/render/render_system.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"
#include "rendering/chunked_brick_filing.h"
#include "rendering/chunked_renderer.h"
#include "rendering/placed_brick_renderer_manager_two.h"
#include "rendering/update_render_distance_slider_text.h"
#include "settings/user_settings.h"
#include "world/brick_templates.h"

namespace tessellon {
namespace {

// Key of the resources entry that records the wrapping as done.
constexpr const char* DecoratedMarker = "Rendering/PlacedTemplatesDecorated";
// Chunks a metre wide make the render distance's chunks and the metres it is measured in agree.
constexpr float ChunkSize = 1.0f;
// The overlay queue: the fade is drawn over everything.
constexpr int FadeQueue = 4000;

// Wraps every placed-brick template once per program, keeping whatever it already builds.
void DecoratePlacedTemplates(Resources& resources, bool batched) {
    // Without this test a second composition over the same resources would wrap the wrappers, and
    // AddPlacedBrickRendering would run twice on one root. It also means the first call's
    // `batched` is the value the templates keep.
    if (resources.Has(DecoratedMarker)) return;
    for (const auto& brick : BrickData::AllBricks()) {
        const std::string name =
            std::string(brick.PrefabName) + std::string(BrickPrefabCache::PlacedSuffix);
        const Resources::TemplateFactory* factory = resources.FindTemplate(name);
        // A catalogue brick with no placed template registered is passed over.
        if (!factory) continue;
        // The factory is copied before the same name is registered again, because `factory` points
        // at something the resources hold. The wrapper owns its copy and can run it long after
        // this loop.
        Resources::TemplateFactory original = *factory;
        resources.AddTemplate(name, [original, batched](GameObject& root) {
            // The original goes first, so the rendering step receives a root with the brick's own
            // parts already built.
            original(root);
            AddPlacedBrickRendering(root, batched);
        });
    }
    // Set once the loop is through; the check above asks only whether the entry exists, not for
    // its value.
    resources.Add<int>(DecoratedMarker, std::make_shared<const int>(1));
}

// Turns the new object's +z axis onto `towards`. The vector may have any length except zero, since
// it is normalised here, and it must not run parallel to the z axis used as up, which would leave
// no side axis to build the rotation from. Both callers pass directions mostly down y, so a y up
// vector would come close to that case.
Light* MakeLight(Scene& scene, const char* name, GameObject* parent, const glm::vec3& towards,
                 const Color& color, const Color& ambient) {
    GameObject* go = scene.CreateGameObject(name, &parent->transform());
    go->transform().SetRotation(glm::quatLookAtLH(glm::normalize(towards), glm::vec3(0, 0, 1)));
    auto* light = go->AddComponent<Light>();
    light->color = color;
    light->ambientColor = ambient;
    return light;
}

}  // namespace

// `headCamera` stays null when no head is given; the other four parts are filled on each run.
RenderingParts ComposeRendering(Scene& scene, const RenderingInputs& inputs) {
    RenderingParts parts;
    RenderSystem& system = RenderSystem::Of(scene);
    // The desktop's quality level; the standalone headset's is 0.
    system.SetQualityLevel(3);
    DecoratePlacedTemplates(scene.resources(), inputs.batchedPlacedBricks);

    if (inputs.head) {
        parts.headCamera = inputs.head->gameObject().AddComponent<Camera>();
        // A near plane this close keeps things held right before the eyes from being cut away.
        parts.headCamera->nearClipPlane = 0.02f;
        parts.headCamera->fieldOfView = 90.0f;
    }

    // The two lighting set-ups; the tutorial switches between them by enabling one light.
    GameObject* lights = scene.CreateGameObject("Lights");
    parts.mainLight = MakeLight(scene, "MainLight", lights, {-0.35f, -0.85f, 0.4f},
                                Color(1.0f, 0.96f, 0.9f, 1), Color(0.36f, 0.38f, 0.42f, 1));
    parts.tutorialLight = MakeLight(scene, "TutorialLight", lights, {0.2f, -0.9f, 0.3f},
                                    Color(0.92f, 0.95f, 1.0f, 1), Color(0.3f, 0.32f, 0.38f, 1));
    parts.tutorialLight->SetEnabled(false);

    GameObject* chunkedObject = scene.CreateGameObject("ChunkedRenderer");
    chunkedObject->SetTag(std::string(ChunkedRenderer::Tag));
    auto* chunked = chunkedObject->AddComponent<ChunkedRenderer>();
    chunked->chunkingCenterPointTransform = inputs.buildingCentre;
    chunked->playerHeadTransform = inputs.head;
    chunked->chunkSize = ChunkSize;
    parts.chunkedRenderer = chunked;
    // The download already exists at this point, so the renderer it switches off is handed to it
    // from here.
    if (inputs.download) inputs.download->chunkedRenderer = chunked;

    GameObject* batchedObject = scene.CreateGameObject("PlacedBrickRendererManager");
    batchedObject->SetTag(std::string(PlacedBrickRendererManagerTwo::Tag));
    auto* batched = batchedObject->AddComponent<PlacedBrickRendererManagerTwo>();
    // A copy, so that turning instancing on does not alter the material BrickMaterial() hands out.
    batched->brickMaterial = BrickMaterial()->Copy();
    batched->brickMaterial->enableInstancing = true;
    // The same flag went to the template wrapping above; the two must agree on who draws a placed
    // brick.
    batched->rendering = inputs.batchedPlacedBricks;
    parts.batchedRenderer = batched;

    // The subscriptions capture handles and test them on each event, so a callback may outlive the
    // component it updates.
    Handle<ChunkedRenderer> chunkedHandle(chunked);
    UpdateRenderDistanceSliderText* label = nullptr;
    if (Slider* slider = inputs.renderDistanceSlider) {
        GameObject* labelObject =
            scene.CreateGameObject("RenderDistanceLabel", &slider->gameObject().transform());
        labelObject->AddComponent<UiRect>();
        label = slider->gameObject().AddComponent<UpdateRenderDistanceSliderText>();
        label->sliderLabel = labelObject->AddComponent<Text>();
        Handle<UpdateRenderDistanceSliderText> labelHandle(label);
        // The settings controls write the setting back; the label follows the slider.
        slider->onValueChanged.Subscribe([labelHandle](float value) {
            if (labelHandle) labelHandle->SliderValueSet(value);
        });
    }
    if (UserSettings* settings = inputs.settings) {
        // Without a slider `label` is null and this handle tests false, so a new distance goes to
        // the chunked renderer only.
        Handle<UpdateRenderDistanceSliderText> labelHandle(label);
        settings->RenderDistanceUpdated.Subscribe([chunkedHandle, labelHandle](int distance) {
            if (chunkedHandle) chunkedHandle->RenderDistanceSet(distance);
            if (labelHandle) labelHandle->SliderValueSet(float(distance));
        });
    }

    // The loading cube: a box around the head, seen from inside, blended over everything.
    if (MeshRenderer* cube = inputs.loadingCube) {
        // ComposeRig gives its cube a renderer but no mesh, so one is added here; a filter already
        // present is kept.
        if (!cube->GetComponent<MeshFilter>()) {
            cube->gameObject().AddComponent<MeshFilter>(
                std::make_shared<const Mesh>(MakeBoxMesh(glm::vec3(0.5f), true)));
        }
        // Only the shader and the queue are set; the colour chosen in ComposeRig stays.
        Material& look = cube->material();
        look.shader = "Fade";
        look.renderQueue = FadeQueue;
    }
    return parts;
}

}  // namespace tessellon
