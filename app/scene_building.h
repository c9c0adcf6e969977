#pragma once

#include <string>

#include <glm/vec3.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace tessellon {

class Button;
class Text;

// Small helpers shared by the composition functions: named objects, optionally under a parent
// and at a local position.
inline GameObject* Make(Scene& scene, const char* name, GameObject* parent = nullptr) {
    return scene.CreateGameObject(name, parent ? &parent->transform() : nullptr);
}

inline GameObject* MakeAt(Scene& scene, const char* name, const glm::vec3& position,
                          GameObject* parent = nullptr) {
    GameObject* go = Make(scene, name, parent);
    go->transform().SetLocalPosition(position);
    return go;
}

Text* MakeText(Scene& scene, const char* name, GameObject* parent, const std::string& text = {});
Button* MakeButton(Scene& scene, const char* name, GameObject* parent);

// A page of the menu board: hidden until the session shows it.
GameObject* MakePage(Scene& scene, const char* name, GameObject* board);

}  // namespace tessellon
