#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "app/compose_brick_world.h"
#include "assets/brick_dimensions.h"
#include "catalogue/brick_mesh_cache.h"
#include "catalogue/brick_prefab_cache.h"
#include "catalogue/brick_world_settings.h"
#include "common/brick.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/click_sound.h"
#include "platform/audio/null_audio_backend.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/physics_world.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"
#include "platform/ui/widgets.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_uuid.h"
#include "snapping/lego_connector_script.h"
#include "world/brick_destroyer.h"
#include "world/brick_mesh_recalculator.h"
#include "world/brick_sounds.h"
#include "world/brick_store.h"
#include "world/brick_templates.h"
#include "world/placed_brick_creator.h"

namespace tessellon::testing {

// A headless scene with everything placed bricks need: physics, the brick templates and
// meshes, the modular models, the caches, the store, the destroyer, the recalculator, the
// sounds (recorded) and the renderer (recorded). Settings are plain fields of the test.
class BrickWorldTest : public ::testing::Test {
public:
    static constexpr float FrameTime = 1.0f / 72.0f;
    static constexpr float P = brick::StudPitch;
    static constexpr float Layer = brick::BrickLayer;
    // Height of a full brick's origin when it stands on the floor.
    static constexpr float FloorBrickY = brick::FloorSurfaceY + brick::BrickLayer * 0.5f;

    BrickWorldTest() {
        Log::SetConsoleEnabled(false);
        scene.AddSystem<PhysicsWorld>(scene);
        AddBrickWorldResources(scene.resources());
        auto& audio = AudioSystem::Of(scene);
        auto backend = std::make_unique<NullAudioBackend>();
        sounds = backend.get();
        audio.SetBackend(std::move(backend));
        auto& render = RenderSystem::Of(scene);
        auto renderBackend = std::make_unique<NullRenderBackend>();
        drawn = renderBackend.get();
        render.SetBackend(std::move(renderBackend));

        // The brick world as the game composes it; its settings are fields of the test.
        const BrickWorldParts parts = ComposeBrickWorld(scene);
        settings = parts.settings;
        settings->superUltraPerformanceMode = [this] { return perfMode; };
        settings->brickClickSoundsEnabled = [this] { return clickSounds; };
        settings->loadingRoom = [this] { return loading; };
        modular = parts.modularBrickObjects;
        meshCache = parts.meshCache;
        prefabCache = parts.prefabCache;
        store = parts.store;
        destroyer = parts.destroyer;
        recalculator = parts.recalculator;
        brickSounds = parts.sounds;
        countText = scene.CreateGameObject("Count")->AddComponent<Text>();
        store->brickCountText = countText;
    }

    void Step(int frames = 1) { scene.RunFrames(frames, FrameTime); }

    static Brick Record(const std::string& uuid, const std::string& type, const glm::vec3& pos,
                        std::int32_t color = -1, const glm::quat& rot = glm::quat(1, 0, 0, 0)) {
        Brick record;
        record.uuid = uuid;
        record.type = type;
        record.pos = pos;
        record.rot = rot;
        record.color = color;
        record.usingNewColor = true;
        record.headClientId = -1;
        record.usingHeadStuff = true;
        return record;
    }

    GameObject* Place(const std::string& uuid, const std::string& type, const glm::vec3& pos,
                      bool recalculate = true) {
        return PlacedBrickCreator::CreateFromBrickObject(Record(uuid, type, pos), recalculate);
    }

    static BrickAttach& Attach(GameObject* brick) { return *brick->GetComponent<BrickAttach>(); }
    // The brick behaviour with its connector objects made: a placed brick keeps its connectors
    // as records until something needs them as objects.
    static BrickAttach& WithConnectorObjects(GameObject* brick) {
        BrickAttach& attach = Attach(brick);
        attach.MakeConnectorObjects();
        return attach;
    }

    // The name of the mesh the brick's model shows: the geometry key it was built under.
    static std::string ShownMesh(GameObject* brick) {
        auto* filter = Attach(brick).combinedModel->GetComponent<MeshFilter>();
        return filter && filter->sharedMesh ? filter->sharedMesh->name : std::string();
    }

    LogCapture log;
    Scene scene;
    NullAudioBackend* sounds = nullptr;
    NullRenderBackend* drawn = nullptr;
    bool perfMode = false;
    bool clickSounds = true;
    bool loading = false;
    BrickWorldSettings* settings = nullptr;
    GameObject* modular = nullptr;
    BrickMeshCache* meshCache = nullptr;
    BrickPrefabCache* prefabCache = nullptr;
    BrickStore* store = nullptr;
    BrickDestroyer* destroyer = nullptr;
    BrickMeshRecalculator* recalculator = nullptr;
    BrickSounds* brickSounds = nullptr;
    Text* countText = nullptr;
};

}  // namespace tessellon::testing
