#pragma once

#include "platform/engine/event.h"

namespace tessellon {

class XRBaseInteractable;
class XRBaseInteractor;

// What every hover and select event carries. Both pointers are valid for the call only (the
// interactable may be on its way out: isCanceled is set when a selection or hover ended
// because one side was disabled or destroyed rather than let go).
struct InteractionEventArgs {
    XRBaseInteractor* interactorObject = nullptr;
    XRBaseInteractable* interactableObject = nullptr;
    bool isCanceled = false;
};

using InteractionEvent = Event<const InteractionEventArgs&>;

}  // namespace tessellon
