#pragma once

#include "platform/engine/component.h"

namespace tessellon {

// A menu text that shows this device's short user id once it starts (on the Text of its own
// object).
class UpdateUserIdText final : public Component {
public:
    void Start() override;
};

}  // namespace tessellon
