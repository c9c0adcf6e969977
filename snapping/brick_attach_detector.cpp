/*
 * Turns a brick's grab and release events into a snap: on release the code works out from the
 * touching connectors whether and where the brick fits, then passes the pose to BrickAttach or
 * gives the brick back to physics. Awake has to find the grab interactable before OnEnable can
 * subscribe to it. isBeingHeld ties the two events together, so a release that follows an ignored
 * grab does nothing. CheckIfCanConnect pairs the connectors, computes a pose in the target's
 * levelled frame and has CollidesWithBricks test it; both only read the scene.
 */
#include "snapping/brick_attach_detector.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include <glm/geometric.hpp>

#include "common/project_layers.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/room/networked_object.h"
#include "platform/room/networked_transform.h"
#include "platform/room/room_connection.h"
#include "platform/xr/xr_base_interactor.h"
#include "platform/xr/xr_grab_interactable.h"
#include "platform/xr/xr_interaction_manager.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_world_services.h"
#include "snapping/lego_connector_script.h"
#include "snapping/snap_preview.h"

namespace tessellon {
namespace {

constexpr float ReleaseHapticsFrequency = 0.5f;
constexpr float ReleaseHapticsAmplitude = 0.5f;
constexpr float ReleaseHapticsDuration = 0.1f;

const glm::vec3 Up(0.0f, 1.0f, 0.0f);

// Multiplied on the right, so the brick turns about its own up axis. GetNewRot chooses a rotation
// that is half a turn off, and CheckIfCanConnect's result and CollidesWithBricks each add this
// turn; a change to one of the three needs a change to the others.
glm::quat HalfTurn() {
    return math::AngleAxis(180.0f, Up);
}

}  // namespace

void BrickAttachDetector::Awake() {
    _transform = &transform();
    _xrGrabInteractable = GetComponent<XRGrabInteractable>();
    _body = GetComponent<Rigidbody>();
    _attach = GetComponent<BrickAttach>();
    _preview = GetComponent<SnapPreview>();
}

void BrickAttachDetector::Start() {
    _hapticsManager = HapticsService::Find();
    _ownedPhysicsBricksStore = OwnedBrickTracker::Find();
}

// Both callbacks capture this, so the tokens are kept for OnDisable to remove them. Without a grab
// interactable nothing is subscribed.
void BrickAttachDetector::OnEnable() {
    XRGrabInteractable* grab = _xrGrabInteractable.Get();
    if (!grab) return;
    _selectEnteredToken = grab->selectEntered.Subscribe([this](const InteractionEventArgs& args) {
        if (args.interactorObject) BrickGrabbed(*args.interactorObject);
    });
    _selectExitedToken = grab->selectExited.Subscribe([this](const InteractionEventArgs& args) {
        if (args.interactorObject) BrickReleased(*args.interactorObject);
    });
}

void BrickAttachDetector::OnDisable() {
    if (XRGrabInteractable* grab = _xrGrabInteractable.Get()) {
        grab->selectEntered.Unsubscribe(_selectEnteredToken);
        grab->selectExited.Unsubscribe(_selectExitedToken);
    }
    _selectEnteredToken = _selectExitedToken = 0;
}

// ---- grab and release --------------------------------------------------------------------------

void BrickAttachDetector::BrickGrabbed(XRBaseInteractor& /*interactor*/) {
    if (skipGrabCallbacks || !GetComponent<NetworkedObject>()) return;
    // As triggers the boxes don't push other bodies while the hand moves the brick, and the query
    // in CollidesWithBricks, which ignores triggers, passes over them. RestoreSolidColliders
    // undoes this on release.
    for (const Handle<BoxCollider>& box : colliders) {
        if (BoxCollider* c = box.Get()) c->SetIsTrigger(true);
    }
    if (Rigidbody* body = _body.Get()) body->SetIsKinematic(false);
    isBeingHeld = true;
    if (SnapPreview* preview = _preview.Get()) preview->SetEnabled(true);
    if (!_ownedPhysicsBricksStore) _ownedPhysicsBricksStore = OwnedBrickTracker::Find();
    if (OwnedBrickTracker* store = _ownedPhysicsBricksStore.Get()) store->AddBrick(gameObject());
}

void BrickAttachDetector::BrickReleased(XRBaseInteractor& interactor) {
    if (skipGrabCallbacks || !isBeingHeld) return;
    isBeingHeld = false;
    Handle<XRBaseInteractor> releasing(&interactor);
    // Runs before RestoreSolidColliders, while the brick's own boxes are still triggers and so
    // take up none of the overlap buffer's eight slots.
    const SnapResult snap = CheckIfCanConnect();
    bool placed = false;
    if (snap.canSnap) {
        try {
            BrickAttach* attach = _attach.Get();
            // The throw ends in the catch below, so this case is logged and handled like a release
            // without a snap.
            if (!attach) throw std::runtime_error("the brick has no BrickAttach");
            placed = attach->ConnectBricks(snap.position, snap.rotation);
            const Transform* parent = interactor.transform().parent();
            const bool left = parent && parent->gameObject().name() == "LeftHand";
            if (!_hapticsManager) _hapticsManager = HapticsService::Find();
            if (HapticsService* haptics = _hapticsManager.Get()) {
                haptics->PlayHaptics(ReleaseHapticsFrequency, ReleaseHapticsAmplitude,
                                     ReleaseHapticsDuration, !left, left);
            }
        } catch (const std::exception& e) {
            Log::Error(std::string("SOMETHING EXPLODED! ") + e.what());
            Log::Exception(e.what(), "BrickAttachDetector.BrickReleased");
            placed = false;
        }
    }
    // placed is false when there is no snap, when ConnectBricks refused the swap and after an
    // exception; all three take the way back to physics.
    if (!placed) EnableGravityIfUnowned();
    if (XRGrabInteractable* grab = _xrGrabInteractable.Get()) {
        if (XRInteractionManager* manager = grab->interactionManager(); manager && releasing) {
            manager->HoverExit(*releasing, *grab);
        }
    }
    // A brick that was placed is on its way out: its boxes stay off rather than stand solid,
    // hidden, where the placed brick now is.
    RestoreSolidColliders(!placed);
    if (SnapPreview* preview = _preview.Get()) preview->ResetAndDisable();
}

// With enable false the boxes keep the enabled state they have; nothing is switched off here.
void BrickAttachDetector::RestoreSolidColliders(bool enable) {
    for (const Handle<BoxCollider>& box : colliders) {
        BoxCollider* c = box.Get();
        if (!c) continue;
        c->SetIsTrigger(false);
        if (enable) c->SetEnabled(true);
    }
}

// A brick without a NetworkedTransform is left as it is. When another client owns the pose only a
// log line is written, since two clients simulating the same body would disagree about where it
// is.
void BrickAttachDetector::EnableGravityIfUnowned() {
    auto* pose = GetComponent<NetworkedTransform>();
    if (!pose) return;
    const std::int32_t owner = pose->OwnerId();
    if (owner == NoClient || pose->OwnedLocally()) {
        StartSequence(GravityAfterFrames());
        return;
    }
    const auto* networked = GetComponent<NetworkedObject>();
    const RoomConnection* connection = networked ? networked->connection() : nullptr;
    Log::Info("Not re-enabling gravity because it is owned by " + std::to_string(owner) +
              ", our ID is " + std::to_string(connection ? connection->clientID() : NoClient));
}

Sequence BrickAttachDetector::GravityAfterFrames() {
    // The brick may be picked up again during the wait, so selection is tested after it and not
    // before.
    co_await WaitFrames{GravityDelayFrames};
    if (XRGrabInteractable* grab = _xrGrabInteractable.Get(); grab && grab->isSelected()) {
        co_return;
    }
    if (auto* pose = GetComponent<NetworkedTransform>()) pose->RequestOwnership();
    if (Rigidbody* body = _body.Get()) {
        body->SetIsKinematic(false);
        body->SetUseGravity(true);
    }
}

// ---- the snap ----------------------------------------------------------------------------------

float BrickAttachDetector::Height() const {
    // Zero means no override. window is tested before tile, so a brick with both flags gets 0.113
    // and not 0.0565.
    if (heightOverride != 0.0f) return heightOverride;
    if (window) return WindowHeight;
    if (tile) return TileHeight;
    return DefaultHeight;
}

bool BrickAttachDetector::ApproximatelyEqual(float value, float target) {
    return std::fabs(value - target) < ScaleTolerance;
}

bool BrickAttachDetector::IsVectorApproximatelyOne(const glm::vec3& v) {
    return ApproximatelyEqual(v.x, 1.0f) && ApproximatelyEqual(v.y, 1.0f) &&
           ApproximatelyEqual(v.z, 1.0f);
}

float BrickAttachDetector::DistanceBetweenConnectors(const GameObject& a, const GameObject& b) {
    return glm::distance(a.transform().position(), b.transform().position());
}

std::vector<GameObject*> BrickAttachDetector::WithConnections(
    const std::vector<Handle<GameObject>>& connectors) {
    // The input order is kept, which matters because CheckIfCanConnect aligns the brick by the
    // first connector that remains.
    std::vector<GameObject*> found;
    for (const Handle<GameObject>& connector : connectors) {
        GameObject* c = connector.Get();
        if (!c) continue;
        auto* script = c->GetComponent<LegoConnectorScript>();
        if (script && script->ClosestConnector()) found.push_back(c);
    }
    return found;
}

std::vector<GameObject*> BrickAttachDetector::GetFemaleConnectorsWithConnections() {
    return WithConnections(_femaleConnectors);
}

std::vector<GameObject*> BrickAttachDetector::GetMaleConnectorsWithConnections() {
    return WithConnections(_maleConnectors);
}

std::vector<GameObject*> BrickAttachDetector::ValidConnections(
    const std::vector<GameObject*>& connectors) {
    // One connector can't share its target with another, and WithConnections has already dropped
    // those without a target.
    if (connectors.size() <= 1) return connectors;
    // Target connector -> (distance, own connector), in the order the targets were first met.
    std::vector<std::pair<GameObject*, std::pair<float, GameObject*>>> byTarget;
    for (GameObject* own : connectors) {
        auto* script = own->GetComponent<LegoConnectorScript>();
        GameObject* target = script ? script->ClosestConnector() : nullptr;
        if (!target) continue;
        const float distance = DistanceBetweenConnectors(*own, *target);
        auto it = std::find_if(byTarget.begin(), byTarget.end(),
                               [&](const auto& entry) { return entry.first == target; });
        if (it == byTarget.end()) {
            byTarget.push_back({target, {distance, own}});
        } else if (distance < it->second.first) {
            // The nearer connector takes over the entry but not its place in the order: if A is
            // 0.004 from T and B is 0.002 from T, the result holds B at the position where A
            // introduced T.
            it->second = {distance, own};
        }
    }
    std::vector<GameObject*> result;
    result.reserve(byTarget.size());
    for (const auto& entry : byTarget) result.push_back(entry.second.second);
    return result;
}

// Scale is left out, so code that carries local points through a Pose has to apply it separately,
// as CheckIfCanConnect does with lossyScale.
BrickAttachDetector::Pose BrickAttachDetector::WorldPose(const Transform& t) {
    return {t.position(), t.rotation()};
}

glm::quat BrickAttachDetector::GetNewRot(const glm::quat& target, const glm::quat& held) const {
    // The candidate furthest from the brick's own turn; with the final half turn that is the
    // quarter turn nearest to it.
    glm::quat best = target;
    float bestAngle = -1.0f;
    for (int step = 0; step < 4; ++step) {
        const glm::quat candidate =
            target * math::AngleAxis(YawStep * static_cast<float>(step), Up);
        const float angle = math::Angle(candidate, held);
        // Strictly greater, so the earlier step wins a tie. With the target at yaw 0 and the brick
        // at 10, the candidates 0, 90, 180 and 270 are 10, 80, 170 and 100 degrees away; 180 is
        // taken, and the half turn added later brings it to 360, only 10 from the brick.
        if (angle > bestAngle) {
            bestAngle = angle;
            best = candidate;
        }
    }
    return best;
}

SnapResult BrickAttachDetector::CheckIfCanConnect() {
    const BuildPermission* rules = BuildPermission::Find();
    if (!rules) {
        Log::Error("No room rules (the object tagged RoomOwnershipSync): no snap");
        return _nullResponse;
    }
    if (!rules->IsUserAllowedToMakeChanges()) return _nullResponse;

    const std::vector<GameObject*> females = ValidConnections(GetFemaleConnectorsWithConnections());
    const std::vector<GameObject*> males = ValidConnections(GetMaleConnectorsWithConnections());
    // More female connectors in contact means the held brick is being lowered onto studs. A tie
    // goes to the male side, and when both lists are empty so is chosen, which ends without a
    // snap.
    const bool connectingDownwards = females.size() > males.size();
    const std::vector<GameObject*>& chosen = connectingDownwards ? females : males;
    if (chosen.empty()) return _nullResponse;

    GameObject* first = chosen.front();
    auto* firstScript = first->GetComponent<LegoConnectorScript>();
    GameObject* target = firstScript ? firstScript->ClosestConnector() : nullptr;
    // A connector is expected two levels below its brick: connector, group, brick. A missing link
    // leaves targetBrick null.
    const Transform* group = target ? target->transform().parent() : nullptr;
    const Transform* targetBrick = group ? group->parent() : nullptr;
    if (!targetBrick) return _nullResponse;
    if (!IsVectorApproximatelyOne(targetBrick->lossyScale())) return _nullResponse;

    // The target brick B is levelled so that the target connector stands upright, keeping its
    // turn about the vertical; the held brick H, which would hang from B, turns with it. Poses
    // are carried from B's real orientation to the levelled one and back by these two maps.
    const Transform& held = transform();
    const Pose brick = WorldPose(*targetBrick);
    // The sums below cancel to Euler(-l.x, eB.y, -l.z): the brick's pitch and roll drop out, its
    // yaw stays and the connector's local tilt is countered. A brick at (10, 30, 5) with an
    // untilted connector levels to (0, 30, 0).
    const glm::vec3 eB = targetBrick->eulerAngles();
    const glm::vec3 l = target->transform().localEulerAngles();
    const Pose levelled{brick.position,
                        math::Euler(eB.x + (-eB.x - l.x), eB.y, eB.z + (-eB.z - l.z))};
    // brick.Inverse() makes a world pose relative to the target brick and levelled carries it back
    // into the world, so the held brick and the connector keep their places relative to the
    // target.
    const Pose toLevel = levelled * brick.Inverse();
    const Pose heldLevelled = toLevel * WorldPose(held);
    const Pose targetLevelled = toLevel * WorldPose(target->transform());

    const glm::quat q = GetNewRot(targetLevelled.rotation, heldLevelled.rotation);

    const float h = Height();
    // dy is the height of the brick's origin above the target connector. At the default height
    // lowering gives 0.078736 - 0.06 = 0.018736 and raising gives 0.0478 - 0.078736 = -0.030936; a
    // raised window gets 0.0478 - 0.113 + 0.001 = -0.0642.
    float dy = connectingDownwards ? h - DownwardOffset : UpwardBase - h;
    if (!connectingDownwards && window) dy += WindowClearance;
    const glm::vec3 pB = levelled.position;
    const glm::vec3 pH = heldLevelled.position;
    // The first chosen connector with H turned to q about its own position.
    const glm::vec3 c =
        pH + q * (held.InverseTransformPoint(first->transform().position()) * held.lossyScale());
    const glm::vec3 s = targetLevelled.position;
    // pB cancels out, leaving x = s.x + (c.x - pH.x), and z likewise. The offset is added because
    // the half turn flips it: for a connector 0.02 towards +x the origin goes to s.x + 0.02, and
    // after the turn the connector lies 0.02 towards -x from there, on the target.
    const glm::vec3 p(pB.x + (c.x - pH.x) + (s.x - pB.x), s.y + dy,
                      pB.z + (c.z - pH.z) + (s.z - pB.z));

    // The bracketed product is the inverse of toLevel and tips the result back to the target's
    // real tilt.
    const Pose snapped = (brick * levelled.Inverse()) * Pose{p, q};
    // Takes the pose without the half turn and adds it itself; passing the finished rotation would
    // test the brick facing the wrong way.
    if (CollidesWithBricks(snapped)) return _nullResponse;
    return {true, snapped.position, snapped.rotation * HalfTurn()};
}

bool BrickAttachDetector::CollidesWithBricks(const Pose& heldPose) {
    const Transform& held = transform();
    const Pose now = WorldPose(held);
    // The rigid move from the present pose to the final one. Applied to each box's current centre
    // and rotation it gives the box after the snap, with the half extents unchanged.
    const Pose fromNow = Pose{heldPose.position, heldPose.rotation * HalfTurn()} * now.Inverse();
    PhysicsWorld& physics = PhysicsWorld::Of(scene());
    const std::uint32_t mask = Layers::Bit(LegoLayer) | Layers::Bit(PlacedLegoLayer);
    for (const Handle<BoxCollider>& handle : colliders) {
        const BoxCollider* box = handle.Get();
        if (!box) continue;
        const OrientedBox current = box->WorldBox();
        const glm::vec3 centre = fromNow * current.center;
        const glm::quat rotation = fromNow.rotation * box->transform().rotation();
        const int count = physics.OverlapBox(centre, current.halfExtents, rotation, _overlapBuffer,
                                             mask, QueryTriggers::Ignore);
        for (int i = 0; i < count; ++i) {
            // A collider with no detector above it yields null, which also differs from this and
            // so blocks the snap.
            const Collider* other = _overlapBuffer[static_cast<std::size_t>(i)];
            // This brick's own boxes stand where it is, not where it would go.
            if (other && other->gameObject().GetComponentInParent<BrickAttachDetector>() != this) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace tessellon
