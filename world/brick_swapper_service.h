#pragma once

#include "snapping/brick_world_services.h"

namespace tessellon {

// The brick swapper as the scene service a brick asks for (ConnectBricks, the hammer). One per
// scene, on the brick services object.
class BrickSwapperService final : public BrickSwapService {
public:
    GameObject* SwapToFakeBrick(GameObject& brick, std::int32_t headClientId,
                                AvatarRegistry* avatars) override;
    GameObject* SwapToRealBrick(GameObject& brick) override;
};

}  // namespace tessellon
