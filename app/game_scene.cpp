#include "app/game_scene.h"

#include "common/wait.h"
#include "platform/engine/scene.h"

namespace tessellon {

void PrepareGameResources(Scene& /*scene*/) {}

void ComposeGameScene(Scene& scene) {
    scene.CreateGameObject("Waiter")->AddComponent<Wait>();
}

}  // namespace tessellon
