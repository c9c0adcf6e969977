#pragma once

#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class BrickAttach;
class PlacedBrickRendererManagerTwo;

// Registers a placed brick's body and its studs with the batched renderer while enabled: the
// body keyed by this component's instance id, each stud by its connector's. A new brick is
// submitted when it starts; disabling removes every id (deferred) so that enabling again
// registers the brick anew. Needs the manager in the scene before bricks start.
class PlacedBrickRenderer final : public Component {
public:
    Handle<PlacedBrickRendererManagerTwo> placedBrickRendererManager;
    std::int32_t instanceId = 0;

    void OnEnable() override;
    void Start() override;
    void OnDisable() override;

    // Brings the registered meshes in line with the brick: the body anew (hollow or solid as the
    // brick says), the studs by whether they are covered.
    void RerenderMeshes();
    void RerenderBody();
    void RerenderStuds();

    bool hasSubmitted() const { return _hasSubmitted; }

private:
    void SubmitToRendererOnStart();

    Handle<BrickAttach> _attach;
    bool _hasStartRun = false;
    bool _hasSubmitted = false;
};

}  // namespace tessellon
