#pragma once

#include <string>

#include "platform/engine/component.h"

namespace tessellon {

// A brick's unique identifier, set when the brick is made and kept through every swap between
// its held and placed forms.
class BrickUuid final : public Component {
public:
    std::string uuid;
};

}  // namespace tessellon
