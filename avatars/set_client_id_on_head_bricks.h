#pragma once

#include "platform/engine/component.h"

namespace tessellon {

// Stamps the client id of the avatar's owner on every brick of the head when it starts, so
// that a brick snapped onto the head carries that id and follows that head on every client.
class SetClientIdOnHeadBricks final : public Component {
public:
    void Start() override;
};

}  // namespace tessellon
