#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/object.h"
#include "platform/physics/physics_world.h"
#include "platform/xr/xr_base_interactor.h"

namespace tessellon {

class Collider;
class Transform;

// A pointer: a straight ray from the ray origin (this object's transform unless
// rayOriginTransform names another) along its forward axis (+z), at most maxRaycastDistance
// long. The ray stops at the first collider of a registered interactable whose object's physics
// layer is in raycastMask; that interactable is the ray's one valid target. Menus and teleport
// areas are interactables with colliders; the ray sees nothing else.
class XRRayInteractor : public XRBaseInteractor {
public:
    struct Hit {
        XRBaseInteractable* interactable = nullptr;
        Collider* collider = nullptr;
        glm::vec3 point{0.0f};
        float distance = 0.0f;
    };

    Handle<Transform> rayOriginTransform;
    float maxRaycastDistance = 30.0f;
    std::uint32_t raycastMask = AllLayers;

    glm::vec3 rayOrigin() const;
    glm::vec3 rayDirection() const;
    // What the ray meets now, recomputed on every call; none when nothing.
    std::optional<Hit> CurrentRaycast() const;
    // What a ray from elsewhere (a unit direction) would meet of what this one sees: the same
    // interactables, mask and length (the desktop aims its pointer where the view looks).
    std::optional<Hit> RaycastFrom(const glm::vec3& origin, const glm::vec3& direction) const;

    void GetValidTargets(std::vector<XRBaseInteractable*>& targets) override;
};

}  // namespace tessellon
