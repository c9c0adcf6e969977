#include "snapping/quick_interactable.h"

namespace tessellon {

void QuickInteractable::Interact(QuickInteractorBase& /*interactor*/) {}

}  // namespace tessellon
