/*
 * Keeps three shared booleans and applies them to the local scene. Setters check permission and
 * write the model; the step methods read it back and set masks, toggles and gravity or fire the
 * event, both on binding and when a property changes. Awake must have built the two masks before
 * LockStep hands one to the hands. Ownership is a local comparison of ids and is not part of the
 * model.
 */
#include "shared_state/room_ownership_sync.h"

#include "backend/brick_server_interface.h"
#include "backend/user_id.h"
#include "common/project_layers.h"
#include "platform/engine/layers.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/physics_world.h"
#include "platform/room/room_connection.h"
#include "platform/ui/widgets.h"
#include "shared_state/room_ownership_model.h"
#include "snapping/quick_interactable.h"

namespace tessellon {

using Model = RoomOwnershipModel;

ModelSchema RoomOwnershipSync::Schema() const {
    return Model::Schema();
}

void RoomOwnershipSync::Awake() {
    // The two masks differ only in the placed-brick layer, which the locked one leaves out.
    _interactorUnlockedMask =
        Layers::GetMask({PlacedLegoLayerName, SpawnerLayerName, LegoLayerName});
    _interactorLockedMask = Layers::GetMask({SpawnerLayerName, LegoLayerName});
}

// Without a bound model each rule reads as false: unlocked, regular gravity, moving through bricks
// allowed.
bool RoomOwnershipSync::Read(std::uint16_t id) const {
    const RoomModel* rules = model();
    return rules && rules->GetBool(id);
}

bool RoomOwnershipSync::Locked() const {
    return Read(Model::locked);
}

bool RoomOwnershipSync::LowGravity() const {
    return Read(Model::lowGravity);
}

bool RoomOwnershipSync::BlockedFromMovingThroughBricks() const {
    return Read(Model::blockedFromMovingThroughBricks);
}

bool RoomOwnershipSync::IsRoomOwner() const {
    return IsRoomOwner(UserId::GetShortId());
}

// The whole strings must be equal; a short id that merely begins with the stored text does not
// match.
bool RoomOwnershipSync::IsRoomOwner(const std::string& shortId) const {
    return _ownerIdPrefix == shortId;
}

bool RoomOwnershipSync::IsUserAllowedToMakeChanges() const {
    return !Locked() || IsRoomOwner();
}

// The check covers unlocking alone. A non-owner calling with true passes it, writes the lock into
// the model and stops before the backend part; a non-owner calling with false is refused at the
// top.
void RoomOwnershipSync::SetLocked(bool locked) {
    if (!locked && !IsRoomOwner()) {
        Log::Error(PermissionError);
        return;
    }
    // The model comes first and a missing one ends the call, so the backend is not told of a lock
    // that the room itself did not receive.
    if (RoomModel* rules = model()) {
        rules->Set(Model::locked, locked);
    } else {
        Log::Error("The room rules are not connected to a room; the lock stays as it is");
        return;
    }
    if (!IsRoomOwner()) return;
    BrickServerInterface* server = BrickServerInterface::GetInstance();
    RoomConnection* connection = roomConnection.Get();
    if (server && connection) {
        server->SetLocked(locked, *connection);
    } else {
        Log::Error("Cannot store the room lock: no backend client or room connection");
    }
}

void RoomOwnershipSync::SetGravity(bool lowGravity) {
    if (!IsRoomOwner()) {
        Log::Error(PermissionError);
        return;
    }
    // With no bound model the owner's change is dropped without a log entry, unlike in SetLocked.
    if (RoomModel* rules = model()) rules->Set(Model::lowGravity, lowGravity);
}

void RoomOwnershipSync::SetBlockedFromMovingThroughBricks(bool blocked) {
    if (!IsRoomOwner()) {
        Log::Error(PermissionError);
        return;
    }
    if (RoomModel* rules = model()) rules->Set(Model::blockedFromMovingThroughBricks, blocked);
}

// Releases the old subscriptions, applies the rules once, then subscribes to the new model. A null
// current model skips the subscriptions but not the steps.
void RoomOwnershipSync::OnModelReplaced(RoomModel* previous, RoomModel* current) {
    if (previous) {
        for (int& token : _tokens) {
            if (token) previous->Unsubscribe(token);
            token = 0;
        }
    }
    // Only a fresh model gets the defaults; writing them to a received one would undo the rules
    // already in force in the room.
    if (current && current->IsFresh()) {
        current->Set(Model::locked, false);
        current->Set(Model::lowGravity, false);
        current->Set(Model::blockedFromMovingThroughBricks, false);
    }
    // The steps read through model() rather than `current`, so they depend on the base class
    // having switched it before this call. Running them here applies values that may never change
    // again and so would send no notification.
    LockStep();
    LowGravityStep();
    BlockingStep();
    if (!current) return;
    _tokens[0] = current->Subscribe(Model::locked, [this](RoomModel&, auto&) { LockStep(); });
    _tokens[1] =
        current->Subscribe(Model::lowGravity, [this](RoomModel&, auto&) { LowGravityStep(); });
    _tokens[2] = current->Subscribe(Model::blockedFromMovingThroughBricks,
                                    [this](RoomModel&, auto&) { BlockingStep(); });
}

// The mask follows permission, not the lock alone: in a locked room the owner keeps the unlocked
// mask while others get the locked one. The toggle shows the lock itself, the same for both.
void RoomOwnershipSync::LockStep() {
    const std::uint32_t mask =
        IsUserAllowedToMakeChanges() ? _interactorUnlockedMask : _interactorLockedMask;
    for (const Handle<QuickInteractorBase>* hand : {&leftHandInteractor, &rightHandInteractor}) {
        if (QuickInteractorBase* interactor = hand->Get()) interactor->interactionMask = mask;
    }
    if (Toggle* toggle = roomLockedToggle.Get()) toggle->SetIsOnWithoutNotify(Locked());
}

void RoomOwnershipSync::LowGravityStep() {
    const bool low = LowGravity();
    if (Toggle* toggle = lowGravityToggle.Get()) toggle->SetIsOnWithoutNotify(low);
    // Gravity is set in this client's own physics world; the other clients do the same when their
    // copy of the rule changes.
    PhysicsWorld::Of(scene()).SetGravity(low ? LowGravityVector : RegularGravityVector);
}

void RoomOwnershipSync::BlockingStep() {
    const bool blocked = BlockedFromMovingThroughBricks();
    if (Toggle* toggle = blockedFromMovingThroughBricksToggle.Get()) {
        toggle->SetIsOnWithoutNotify(blocked);
    }
    // The event carries the opposite of the rule: blocked true fires false, blocked false fires
    // true.
    wallClipAllowedChanged.Fire(!blocked);
}

}  // namespace tessellon
