/*
 * Swaps the placed brick for a held one and has the pressing hand select it at once, so that a
 * single grip press both frees the brick and holds it.
 */
#include "world/interactable_placed_brick.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/xr/xr_direct_interactor.h"
#include "platform/xr/xr_grab_interactable.h"
#include "platform/xr/xr_interaction_manager.h"
#include "world/brick_swapper.h"

namespace tessellon {

void InteractablePlacedBrick::Interact(QuickInteractorBase& interactor) {
    GameObject* held = BrickSwapper::SwapToRealBrick(gameObject());
    if (!held) return;
    // The grip that took the brick holds it.
    auto* hand = interactor.GetComponent<XRDirectInteractor>();
    auto* grab = held->GetComponent<XRGrabInteractable>();
    XRInteractionManager* manager = hand ? hand->interactionManager() : nullptr;
    // SelectEnter is reached only when hand, grab component and manager are all there. On failure
    // the swap is not undone: the brick stays a held brick that no hand has taken here.
    if (!hand || !grab || !manager || !manager->SelectEnter(*hand, *grab)) {
        Log::Error("The hand could not hold the brick it took");
    }
}

}  // namespace tessellon
