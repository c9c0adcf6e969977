#pragma once

#include "platform/engine/component.h"

namespace tessellon {

// A trigger zone that makes a hand point while it is inside.
class ForceHandPoint final : public Component {
public:
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

}  // namespace tessellon
