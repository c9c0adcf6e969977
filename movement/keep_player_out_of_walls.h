#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class AdjustPlayerScale;
class Collider;
class SphereCollider;
class Transform;

// The head-in-brick guard, on the head with a sphere trigger (and a kinematic body, so that
// static bricks report to it). While the room keeps players out of bricks, after every frame's
// updates:
// - when the head is in a brick (one placed around it by another player, or a step the player
//   took in the room), the rig is pushed back toward the head's last free position: moved by
//   the offset from the head to that position, then again by the same offset while the head
//   is still in a brick, at most five times, all in this frame. A position below `minY` (the
//   floor) ends the search, and when none of the positions is free the rig stays where it was
//   rather than landing the head in another brick;
// - otherwise the head's position is recorded as the last free one.
// A position is free when no collider on `layerMask` overlaps a sphere there of the head
// collider's radius times the player scale (asked of the physics world every frame: trigger
// reports lag a physics step behind the head). While moving through bricks is allowed, nothing
// is pushed, every position is allowed, and the last free position follows the head whenever
// no brick is inside its trigger. Only non-trigger colliders on `layerMask` count, and of the
// bricks not those that sit on an avatar's head (the player's own head is made of them): a
// hand, a held brick or a head near the face is not a wall.
class KeepPlayerOutOfWalls final : public Component {
public:
    static constexpr int MaxPushes = 5;

    Handle<Transform> rig;
    std::uint32_t layerMask = 0;
    Handle<AdjustPlayerScale> adjustPlayerScale;
    // The lowest head height a push may leave the head at.
    float minY = 0.1f;

    // The room rules call this whenever their blocking rule changes (allowed = not blocked).
    void SetIsAllowedToGoThroughBricks(bool allowed);
    bool wallClipAllowed() const { return _wallClipAllowed; }
    bool IsHeadPositionAllowed(const glm::vec3& position) const;
    // Whether the head sphere at the position touches no wall.
    bool IsOutOfWall(const glm::vec3& position) const;
    const glm::vec3& lastGoodPosition() const { return _lastGoodPosition; }
    std::size_t contactCount() const { return _collidersCollidingWith.size(); }

    void Start() override;
    void LateUpdate() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    static bool CountsAsWall(const Collider& collider);
    float HeadRadius() const;
    void PushOut();

    glm::vec3 _lastGoodPosition{0.0f};
    Handle<SphereCollider> _collider;
    bool _wallClipAllowed = true;
    std::vector<Handle<Collider>> _collidersCollidingWith;
};

}  // namespace tessellon
