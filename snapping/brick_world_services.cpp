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

}  // namespace tessellon
