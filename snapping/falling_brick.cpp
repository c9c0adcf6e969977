/*
 * Draws three random numbers at start and hands them to the rigid body as torque.
 */
#include "snapping/falling_brick.h"

#include <random>

#include "platform/physics/rigidbody.h"

namespace tessellon {

void FallingBrick::Start() {
    // Seeded once and shared, so bricks starting together draw successive values.
    static std::mt19937 random{std::random_device{}()};
    std::uniform_real_distribution<float> spin(0.0f, MaxTorque);
    if (auto* body = GetComponent<Rigidbody>()) {
        body->AddTorque({spin(random), spin(random), spin(random)});
    }
}

}  // namespace tessellon
