#include "movement/keep_player_out_of_walls.h"

#include <algorithm>
#include <array>

#include "movement/adjust_player_scale.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/sphere_collider.h"
#include "snapping/brick_attach.h"

namespace tessellon {

void KeepPlayerOutOfWalls::Start() {
    _collider = GetComponent<SphereCollider>();
    _lastGoodPosition = transform().position();
}

void KeepPlayerOutOfWalls::SetIsAllowedToGoThroughBricks(bool allowed) {
    _wallClipAllowed = allowed;
}

float KeepPlayerOutOfWalls::HeadRadius() const {
    const SphereCollider* sphere = _collider.Get();
    const AdjustPlayerScale* scale = adjustPlayerScale.Get();
    return (sphere ? sphere->radius() : 0.0f) * (scale ? scale->GetScale() : 1.0f);
}

bool KeepPlayerOutOfWalls::CountsAsWall(const Collider& collider) {
    if (collider.isTrigger()) return false;
    const auto* brick = collider.gameObject().GetComponent<BrickAttach>();
    return !brick || (!brick->isPlayerHead && brick->headClientId == -1);
}

bool KeepPlayerOutOfWalls::IsOutOfWall(const glm::vec3& position) const {
    // The player's own avatar head is made of bricks that sit on the head: they are found
    // every time and are passed over. A head carries a handful of them, so a full buffer
    // always holds a wall.
    std::array<Collider*, 64> found;
    const int count = PhysicsWorld::Of(scene()).OverlapSphere(position, HeadRadius(), found,
                                                              layerMask, QueryTriggers::Ignore);
    for (int i = 0; i < count; ++i) {
        if (CountsAsWall(*found[static_cast<std::size_t>(i)])) return false;
    }
    return true;
}

bool KeepPlayerOutOfWalls::IsHeadPositionAllowed(const glm::vec3& position) const {
    return _wallClipAllowed || IsOutOfWall(position);
}

void KeepPlayerOutOfWalls::OnTriggerEnter(Collider& other) {
    // Only walls count: the hands, held bricks and connector volumes pass through the head.
    if (!(layerMask & (1u << other.gameObject().layer())) || !CountsAsWall(other)) return;
    Handle<Collider> entered(&other);
    if (std::find(_collidersCollidingWith.begin(), _collidersCollidingWith.end(), entered) ==
        _collidersCollidingWith.end()) {
        _collidersCollidingWith.push_back(entered);
    }
}

void KeepPlayerOutOfWalls::OnTriggerExit(Collider& other) {
    const Handle<Collider> left(&other);
    std::erase(_collidersCollidingWith, left);
}

void KeepPlayerOutOfWalls::LateUpdate() {
    // A brick removed while inside the head never reports its exit.
    std::erase_if(_collidersCollidingWith,
                  [](const Handle<Collider>& c) { return !c || !c->isActiveAndEnabled(); });
    const glm::vec3 head = transform().position();
    if (_wallClipAllowed) {
        // Kept up while moving through bricks is allowed, so that a rule switched on with the
        // head in a brick pushes back to where it was last free, not to a place from long ago.
        if (_collidersCollidingWith.empty()) _lastGoodPosition = head;
        return;
    }
    // Asked of the world, not of the trigger's list: triggers report at physics steps, which
    // run before the frame's moves, so the list is a step behind the head. Trusting it would
    // record a position inside a brick as the last free one.
    if (IsOutOfWall(head)) {
        _lastGoodPosition = head;
    } else {
        PushOut();
    }
}

void KeepPlayerOutOfWalls::PushOut() {
    Transform* moved = rig.Get();
    if (!moved) return;
    const glm::vec3 head = transform().position();
    const glm::vec3 offset = _lastGoodPosition - head;
    const glm::vec3 start = moved->position();
    for (int push = 1; push <= MaxPushes; ++push) {
        const glm::vec3 candidate = head + offset * static_cast<float>(push);
        if (candidate.y < minY && offset.y < 0.0f) break;
        if (IsOutOfWall(candidate)) {
            moved->SetPosition(start + offset * static_cast<float>(push));
            return;
        }
    }
}

}  // namespace tessellon
