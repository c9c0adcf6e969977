#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/component.h"

namespace tessellon {

// The game's own grip-press interaction, beside the toolkit's grabbing: a hand's quick
// interactor acts on the nearest quick interactable it touches when the grip is pressed (once
// per press). Placed bricks (InteractablePlacedBrick), picker tiles, dispensers and the
// hand-to-hand handover of a held brick are quick interactables.

// The state of a hand's quick interactor that other parts read and write; the hover and press
// behaviour of a hand builds on it. The room rules change `interactionMask` (a locked room
// leaves placed bricks out of a non-owner's reach).
class QuickInteractorBase : public Component {
public:
    bool leftHand = false;
    // Physics layers whose objects the hand may act on.
    std::uint32_t interactionMask = 0xFFFFFFFFu;

    static bool Contains(std::uint32_t mask, int layer) {
        return layer >= 0 && layer < 32 && (mask & (1u << layer)) != 0;
    }
};

// The brick a picker tile gives: its catalogue type and its colour int.
struct PickedBrick {
    std::string prefabName;
    std::int32_t color = 0;
};

// Something a grip press acts on.
class QuickInteractable : public Component {
public:
    // The pressing hand's quick interactor. Nothing by default.
    virtual void Interact(QuickInteractorBase& interactor);

    // A picker tile answers with the brick it gives; everything else with nothing. A hand acts
    // on a picker tile even when its brick hover highlights something else, and a long press
    // on a favourite button stores the tile's brick.
    virtual std::optional<PickedBrick> PickerTileBrick() const { return std::nullopt; }
    bool IsPickerTile() const { return PickerTileBrick().has_value(); }
};

}  // namespace tessellon
