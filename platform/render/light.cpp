/*
 * Registers a light with its scene's RenderSystem on enable, if the scene has one, and unregisters
 * it through _system on disable or destruction.
 */
#include "platform/render/light.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/render/render_system.h"

namespace tessellon {

Light::~Light() {
    if (_system) _system->Unregister(*this);
}

glm::vec3 Light::DirectionToLight() const {
    return -transform().forward();
}

void Light::OnEnable() {
    if (auto* system = scene().GetSystem<RenderSystem>()) system->Register(*this);
}

void Light::OnDisable() {
    if (_system) _system->Unregister(*this);
}

}  // namespace tessellon
