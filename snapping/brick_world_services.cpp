#include "snapping/brick_world_services.h"

#include "common/scene_singleton.h"

namespace tessellon {

BrickRemovalService* BrickRemovalService::Find() {
    return SceneSingleton<BrickRemovalService>::ByType(
        SceneSingleton<BrickRemovalService>::Policy::FindOnce);
}

BrickRecalculationQueue* BrickRecalculationQueue::Find() {
    return SceneSingleton<BrickRecalculationQueue>::ByType(
        SceneSingleton<BrickRecalculationQueue>::Policy::FindOnce);
}

// The services are looked for once per scene (they are made with it): a scene without one
// must not be searched again by every brick that starts.
BrickRegistry* BrickRegistry::Find() {
    return SceneSingleton<BrickRegistry>::ByType(SceneSingleton<BrickRegistry>::Policy::FindOnce);
}

BrickSwapService* BrickSwapService::Find() {
    return SceneSingleton<BrickSwapService>::ByType(
        SceneSingleton<BrickSwapService>::Policy::FindOnce);
}

OwnedBrickTracker* OwnedBrickTracker::Find() {
    return SceneSingleton<OwnedBrickTracker>::ByTag(
        "OwnedPhysicsBricksStore", SceneSingleton<OwnedBrickTracker>::Policy::FindOnce);
}

BuildPermission* BuildPermission::Find() {
    // The rules are found through the object that carries them, like the other services, but
    // as an interface of a component rather than a component type of its own.
    struct Rules {
        Handle<Component> component;
        std::uint64_t sceneId = 0;
        int reloads = 0;  // a reload composes new rules in the same scene
        bool searched = false;
    };
    static Rules kept;
    Scene* scene = Scene::Current();
    if (!scene) return nullptr;
    if (kept.sceneId != scene->id() || kept.reloads != scene->reloadCount()) {
        kept = Rules{nullptr, scene->id(), scene->reloadCount(), false};
    }
    if (auto* found = dynamic_cast<BuildPermission*>(kept.component.Get())) return found;
    if (kept.searched) return nullptr;
    kept.searched = true;
    GameObject* object = scene->FindWithTag(Tag);
    if (!object) return nullptr;
    for (const auto& component : object->components()) {
        if (auto* rules = dynamic_cast<BuildPermission*>(component.get())) {
            kept.component = component.get();
            return rules;
        }
    }
    return nullptr;
}

HapticsService* HapticsService::Find() {
    return SceneSingleton<HapticsService>::ByTag(Tag,
                                                 SceneSingleton<HapticsService>::Policy::FindOnce);
}

}  // namespace tessellon
