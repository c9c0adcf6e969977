/*
 * Finds the tagged object in the current scene and asks its first component that implements
 * TutorialState; without a scene, object or such component, the answer is false.
 */
#include "world/tutorial_state.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace tessellon {

bool TutorialState::Running() {
    Scene* scene = Scene::Current();
    GameObject* manager = scene ? scene->FindWithTag(Tag) : nullptr;
    if (!manager) return false;
    for (const auto& component : manager->components()) {
        if (const auto* state = dynamic_cast<const TutorialState*>(component.get())) {
            return state->IsTutorialRunning();
        }
    }
    return false;
}

}  // namespace tessellon
