#pragma once

#include "snapping/quick_interactable.h"

namespace tessellon {

// On every placed brick: a grip press on it takes the brick back into the hand, turning it into
// a held brick (the brick swapper) that the pressing hand's grab then holds where it was.
class InteractablePlacedBrick final : public QuickInteractable {
public:
    void Interact(QuickInteractorBase& interactor) override;
};

}  // namespace tessellon
