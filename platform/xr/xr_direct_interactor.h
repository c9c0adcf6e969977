#pragma once

#include <vector>

#include "platform/engine/object.h"
#include "platform/xr/xr_base_interactor.h"

namespace tessellon {

class Collider;

// A hand that takes what it touches: the interactables whose colliders are inside this
// object's trigger volume (a trigger collider on the same object, which also needs a rigid body
// on it or above it for the physics world to report its touches). Its valid targets are those
// interactables, nearest to the attach point first (ties keep the order they were touched in).
class XRDirectInteractor : public XRBaseInteractor {
public:
    void GetValidTargets(std::vector<XRBaseInteractable*>& targets) override;

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void OnDisable() override;

    // The colliders touching now (live ones), in the order they came.
    std::vector<Collider*> touchingColliders() const;

private:
    std::vector<Handle<Collider>> _touching;
};

}  // namespace tessellon
