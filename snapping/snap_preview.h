#pragma once

#include "platform/engine/component.h"

namespace tessellon {

// The snap preview of a held brick (the ghost at the pose it would snap to), switched on by
// the snap detector while the brick is held and reset and switched off when it is let go.
class SnapPreview : public Component {
public:
    // Removes the ghost and switches the preview off.
    virtual void ResetAndDisable() { SetEnabled(false); }
};

}  // namespace tessellon
