#include "world/interactable_placed_brick.h"

#include "world/brick_swapper.h"

namespace tessellon {

void InteractablePlacedBrick::Interact(QuickInteractorBase& /*interactor*/) {
    BrickSwapper::SwapToRealBrick(gameObject());
}

}  // namespace tessellon
