/*
 * Keeps at most one area's light on, by remembering which one is lit and switching it off before
 * the next goes on.
 */
#include "tutorial/light_manager.h"

#include "common/scene_singleton.h"
#include "platform/render/light.h"

namespace tessellon {

LightManager* LightManager::GetInstance() {
    return SceneSingleton<LightManager>::ByTag(Tag);
}

void LightManager::Awake() {
    for (const Handle<Light>& light : lights) {
        if (light) light->SetEnabled(false);
    }
    _active = {};
    EnableLight(Area::Main);
}

void LightManager::EnableLight(Area area) {
    // Off comes before on, so asking for the area already lit leaves its light on.
    if (_active) _active->SetEnabled(false);
    _active = lights[static_cast<std::size_t>(area)];
    _activeArea = area;
    if (_active) _active->SetEnabled(true);
}

}  // namespace tessellon
