#pragma once

#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "backend/room_rules.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/room/model_component.h"
#include "snapping/brick_world_services.h"

namespace tessellon {

class QuickInteractorBase;
class RoomConnection;
class Toggle;

// The room rules on every client and who may change them: whether the room is locked (only the
// owner may change the building), whether gravity is low, and whether players are kept from
// moving through bricks. The owner is the player whose short id the room download names; until
// the download has named one nobody owns the room (and in a locked room nobody may build).
//
// Applying the rules: the lock sets both hands' quick-interaction masks (a player who may not
// build cannot reach placed bricks, while spawners and held bricks stay reachable) and the lock
// toggle; low gravity sets the world's gravity and its toggle; the blocking rule sets its
// toggle and tells `wallClipAllowedChanged` (moving through bricks is allowed when not
// blocked). Toggles are set without firing their own events, so applying a remote change
// never calls a setter. On the object tagged "RoomOwnershipSync".
class RoomOwnershipSync final : public ModelComponent, public RoomRules, public BuildPermission {
public:
    static constexpr const char* Tag = "RoomOwnershipSync";
    static constexpr const char* PermissionError = "Rejecting lock change, permission error";
    static constexpr glm::vec3 LowGravityVector{0.0f, -1.0f, 0.0f};
    static constexpr glm::vec3 RegularGravityVector{0.0f, -9.8f, 0.0f};

    Handle<QuickInteractorBase> leftHandInteractor;
    Handle<QuickInteractorBase> rightHandInteractor;
    Handle<Toggle> roomLockedToggle;
    Handle<Toggle> lowGravityToggle;
    Handle<Toggle> blockedFromMovingThroughBricksToggle;
    // The connection whose room the lock is stored for.
    Handle<RoomConnection> roomConnection;
    // Fired with whether moving through bricks is allowed, on binding and on every change.
    Event<bool> wallClipAllowedChanged;

    ModelSchema Schema() const override;
    void Awake() override;

    bool Locked() const;
    bool LowGravity() const;
    bool BlockedFromMovingThroughBricks() const;
    const std::string& OwnerIdPrefix() const { return _ownerIdPrefix; }
    bool IsRoomOwner() const;
    bool IsRoomOwner(const std::string& shortId) const;
    bool IsUserAllowedToMakeChanges() const override;
    std::uint32_t interactorUnlockedMask() const { return _interactorUnlockedMask; }
    std::uint32_t interactorLockedMask() const { return _interactorLockedMask; }

    // Unlocking is the owner's; locking is open to everyone (the backend client locks the room
    // when the backend refuses a change because the room is locked). The owner's change is
    // stored on the backend too. A refused change is logged and changes nothing.
    void SetLocked(bool locked) override;
    // Owner only; not stored on the backend.
    void SetGravity(bool lowGravity);
    void SetBlockedFromMovingThroughBricks(bool blocked);
    void SetOwnerIdPrefix(const std::string& prefix) override { _ownerIdPrefix = prefix; }

protected:
    void OnModelReplaced(RoomModel* previous, RoomModel* current) override;

private:
    void LockStep();
    void LowGravityStep();
    void BlockingStep();
    bool Read(std::uint16_t id) const;

    std::uint32_t _interactorUnlockedMask = 0;
    std::uint32_t _interactorLockedMask = 0;
    std::string _ownerIdPrefix;
    int _tokens[3] = {0, 0, 0};
};

}  // namespace tessellon
