#pragma once

#include "platform/engine/component.h"

namespace tessellon {

// A menu text that shows "v" and the release version ("v0.2.40") once it starts (on the Text
// of its own object).
class UpdateVersionText final : public Component {
public:
    void Start() override;
};

}  // namespace tessellon
