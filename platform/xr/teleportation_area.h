#pragma once

#include "platform/engine/object.h"
#include "platform/xr/xr_base_interactable.h"

namespace tessellon {

class TeleportationProvider;

// A surface a ray teleports the player onto: when a ray interactor that selected it lets go
// (not canceled) while its ray still meets the area, the provider is asked to move the player
// to the point the ray meets.
class TeleportationArea final : public XRBaseInteractable {
public:
    Handle<TeleportationProvider> teleportationProvider;
    bool matchOrientation = false;

protected:
    void OnSelectExited(const InteractionEventArgs& args) override;
};

}  // namespace tessellon
