#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/sequence.h"

namespace tessellon {

// Removes a loose brick that has lain still: once a second its position is compared with the
// last one (equal within 0.00001 m); after six equal checks in a row the brick leaves the brick
// store and is destroyed through the room service, about 7 s after it stopped. Any movement
// restarts the count. Runs on every client's copy of a brick that has a grab interactable; it
// does not look at whether a hand holds the brick.
class AutoDespawnPhysicsBricks final : public Component {
public:
    static constexpr int ChecksBeforeDespawn = 6;
    static constexpr float StillDistance = 0.00001f;

    glm::vec3 lastPosition{0.0f};
    std::int32_t lastPositionCheckCount = 0;

    void Start() override;

private:
    Sequence Check();
};

}  // namespace tessellon
