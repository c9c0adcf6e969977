#pragma once

#include <array>
#include <cstdint>

#include "platform/engine/component.h"

namespace tessellon {

class Collider;
struct Collision;

// A tool that knocks placed bricks loose. When its collider starts touching a placed brick,
// every placed brick within max(3, explosionRadius x impact speed) metres of the touched one
// turns back into a loose networked brick (removed from the stored room), this client takes it
// and it is blown away from the hammer with explositonPower x impact speed. One blow per frame.
class Hammer final : public Component {
public:
    static constexpr int ResultSlots = 200;
    static constexpr float MinimumRadius = 3.0f;

    float explosionRadius = 1.0f;
    float explositonPower = 1.0f;

    void Awake() override;
    void OnCollisionEnter(const Collision& collision) override;

private:
    std::array<Collider*, ResultSlots> _results{};
    std::int64_t _lastExplosionFrame = -1;
};

}  // namespace tessellon
