#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "platform/engine/object.h"
#include "snapping/quick_interactable.h"

namespace tessellon {

class GameObject;
class Material;
class MeshRenderer;

// A brick dispenser standing in the scene: a grip press on it gives a new held brick of its type
// in its legacy palette colour, at the dispenser, for anyone in the room to take.
class InteractableSpawner final : public QuickInteractable {
public:
    std::string brickPrefabName;
    std::int32_t materialId = 0;
    // Put on the dispenser's own mesh when it starts.
    std::shared_ptr<Material> inGameMaterial;
    // The dispenser's visible brick, coloured with the palette colour.
    Handle<MeshRenderer> model;

    static int Color();

    void Start() override;
    void Interact(QuickInteractorBase& interactor) override;
    // The new held brick, or null (logged) when it cannot be made: no room, an unknown type or
    // palette id.
    GameObject* CreateBrick();

private:
    glm::vec3 _brickRotation{0.0f};
};

}  // namespace tessellon
