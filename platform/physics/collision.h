#pragma once

#include <glm/vec3.hpp>

namespace tessellon {

class Collider;
class GameObject;
class Rigidbody;

// What a component's OnCollisionEnter receives: the other side of a contact that began in this
// physics step. The pointers are valid during the call only.
struct Collision {
    Collider* collider = nullptr;      // the other collider
    Rigidbody* rigidbody = nullptr;    // the other collider's body; null for a static collider
    GameObject* gameObject = nullptr;  // the other collider's object
    // The velocity of this side's body minus the other's, in metres per second, as they moved in
    // the step before the contact began (a static side counts as still).
    glm::vec3 relativeVelocity{0.0f};
    glm::vec3 point{0.0f};   // one point of the contact, world space
    glm::vec3 normal{0.0f};  // unit, pointing from the other collider towards this one
};

}  // namespace tessellon
