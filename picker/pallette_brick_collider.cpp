#include "picker/pallette_brick_collider.h"

#include "catalogue/color_int.h"
#include "picker/brick_picker_manager.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "platform/xr/xr_grab_interactable.h"
#include "snapping/brick_attach.h"

namespace tessellon {
namespace {

// The hand's hover tracking marks a brick held; a brick taken by the toolkit's grab before that
// tracking has seen it counts as held too.
bool IsHeld(const BrickAttach& attach) {
    if (attach.Held) return true;
    const auto* grab = attach.gameObject().GetComponent<XRGrabInteractable>();
    return grab && grab->isSelected();
}

}  // namespace

bool PalletteBrickCollider::CopyColorFrom(GameObject& toucher) {
    const BrickAttach* attach = toucher.GetComponentInParent<BrickAttach>();
    if (!attach || !IsHeld(*attach)) return false;
    ++collisionIndex;
    const Color color = attach->Color().ToColor();
    if (BrickPickerManager* manager = brickPickerManager.Get()) {
        manager->SetColor(color);
        manager->SetSliders(color);
    }
    return true;
}

void PalletteBrickCollider::OnTriggerEnter(Collider& other) {
    CopyColorFrom(other.gameObject());
}

}  // namespace tessellon
