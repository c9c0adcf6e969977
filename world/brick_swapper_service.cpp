/*
 * Forwards both swaps unchanged to the static BrickSwapper functions, so that callers can reach
 * them through the BrickSwapService interface; it keeps no state.
 */
#include "world/brick_swapper_service.h"

#include "world/brick_swapper.h"

namespace tessellon {

GameObject* BrickSwapperService::SwapToFakeBrick(GameObject& brick, std::int32_t headClientId,
                                                 AvatarRegistry* avatars) {
    return BrickSwapper::SwapToFakeBrick(brick, headClientId, avatars);
}

GameObject* BrickSwapperService::SwapToRealBrick(GameObject& brick) {
    return BrickSwapper::SwapToRealBrick(brick);
}

}  // namespace tessellon
