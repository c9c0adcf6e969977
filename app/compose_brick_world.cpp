/*
 * Registers what placed bricks are made from and builds the scene objects that serve them.
 * ComposeBrickWorld reads the click clips from the scene's resources, so these must be filled
 * first. The components it creates come back as plain pointers for the caller to wire further.
 */
#include "app/compose_brick_world.h"

#include "app/scene_building.h"
#include "assets/brick_mesh_registry.h"
#include "catalogue/brick_mesh_cache.h"
#include "catalogue/brick_prefab_cache.h"
#include "catalogue/brick_world_settings.h"
#include "platform/audio/click_sound.h"
#include "rendering/reflectivity_manager.h"
#include "world/brick_destroyer.h"
#include "world/brick_mesh_recalculator.h"
#include "world/brick_sounds.h"
#include "world/brick_store.h"
#include "world/brick_templates.h"

namespace tessellon {

void AddBrickWorldResources(Resources& resources) {
    RegisterBrickMeshes(resources);
    BrickClickClips::AddTo(resources);
    RegisterBrickTemplates(resources);
}

BrickWorldParts ComposeBrickWorld(Scene& scene) {
    BrickWorldParts parts;
    parts.settings = Make(scene, "BrickWorldSettings")->AddComponent<BrickWorldSettings>();
    parts.modularBrickObjects = scene.Instantiate("ModularBrickObjects");
    GameObject* services = Make(scene, "BrickServices");
    // The services share one object, so each can be reached from another through its game object;
    // ComposeBuilding adds the brick swapper here by way of the store.
    parts.meshCache = services->AddComponent<BrickMeshCache>();
    parts.prefabCache = services->AddComponent<BrickPrefabCache>();
    parts.store = services->AddComponent<BrickStore>();
    parts.destroyer = services->AddComponent<BrickDestroyer>();
    parts.recalculator = services->AddComponent<BrickMeshRecalculator>();

    GameObject* soundsObject = Make(scene, "BrickSounds");
    soundsObject->SetTag(BrickSounds::Tag);
    parts.sounds = soundsObject->AddComponent<BrickSounds>();
    // The paths come from the same class that AddBrickWorldResources uses to add the clips, so the
    // two lists cannot drift apart.
    for (auto path : BrickClickClips::SnapPaths) {
        parts.sounds->brickSnapClips.push_back(scene.resources().Load<AudioClip>(path));
    }
    for (auto path : BrickClickClips::CarpetPaths) {
        parts.sounds->brickCarpetClips.push_back(scene.resources().Load<AudioClip>(path));
    }
    parts.reflectivity = Make(scene, "ReflectivityManager")->AddComponent<ReflectivityManager>();
    return parts;
}

}  // namespace tessellon
