/*
 * Gives bricks static access to settings supplied by callbacks on a scene component, with a
 * default for each when nothing is there to ask.
 */
#include "catalogue/brick_world_settings.h"

#include "common/scene_singleton.h"

namespace tessellon {
namespace {

// Takes a pointer to the member callback, so the three getters share one check. A missing
// component and an unbound callback both give the fallback.
bool Read(const std::function<bool()> BrickWorldSettings::*source, bool fallback) {
    BrickWorldSettings* settings = BrickWorldSettings::GetInstance();
    if (!settings || !(settings->*source)) return fallback;
    return (settings->*source)();
}

}  // namespace

BrickWorldSettings* BrickWorldSettings::GetInstance() {
    return SceneSingleton<BrickWorldSettings>::ByType(
        SceneSingleton<BrickWorldSettings>::Policy::FindOnce);
}

void BrickWorldSettings::Awake() {
    SceneSingleton<BrickWorldSettings>::Register(this);
}

bool BrickWorldSettings::SuperUltraPerformanceMode() {
    return Read(&BrickWorldSettings::superUltraPerformanceMode, false);
}

bool BrickWorldSettings::BrickClickSoundsEnabled() {
    return Read(&BrickWorldSettings::brickClickSoundsEnabled, true);
}

bool BrickWorldSettings::LoadingRoom() {
    return Read(&BrickWorldSettings::loadingRoom, false);
}

}  // namespace tessellon
