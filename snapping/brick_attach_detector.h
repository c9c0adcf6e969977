#pragma once

#include <array>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/sequence.h"
#include "platform/xr/interaction_events.h"

namespace tessellon {

class BoxCollider;
class BrickAttach;
class BuildPermission;
class Collider;
class GameObject;
class HapticsService;
class OwnedBrickTracker;
class Rigidbody;
class SnapPreview;
class Transform;
class XRBaseInteractor;
class XRGrabInteractable;

// Whether a held brick can snap, and the world pose it would take.
struct SnapResult {
    bool canSnap = false;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// Snap detection on every brick a player can hold. From the connectors the brick's connectors
// touch (their trigger lists), it decides whether the brick may snap onto another brick and at
// which exact pose: the target brick is levelled so that the touching connector stands upright,
// the brick is turned to the candidate quarter turn nearest its own, its first paired connector
// is put onto the target connector (a brick lowered onto studs sits Height() - 0.06 above the
// stud connector, a brick raised under tubes 0.0478 - Height() below the tube connector), and
// the result, turned back with the target, must not overlap any brick. The snap is computed
// from the poses alone: CheckIfCanConnect moves, re-parents and turns nothing, so the scene is
// exactly as it was (every frame for the preview, once more on release).
//
// On release with a snap, the brick's BrickAttach finishes it (ConnectBricks: placed, announced,
// stored); without one, the brick becomes a loose physics brick again (EnableGravityIfUnowned).
// Only a player who may change the room (BuildPermission) ever gets a snap.
class BrickAttachDetector final : public Component {
public:
    static constexpr float DefaultHeight = 0.078736f;
    static constexpr float TileHeight = 0.0565f;
    static constexpr float WindowHeight = 0.113f;
    static constexpr float DownwardOffset = 0.06f;
    static constexpr float UpwardBase = 0.0478f;
    static constexpr float WindowClearance = 0.001f;
    static constexpr float ScaleTolerance = 0.005f;
    static constexpr float YawStep = 90.0f;
    static constexpr int GravityDelayFrames = 2;

    bool isBeingHeld = false;
    Handle<GameObject> maleConnectorParent;
    Handle<GameObject> femaleConnectorParent;
    std::vector<Handle<GameObject>> _maleConnectors;
    std::vector<Handle<GameObject>> _femaleConnectors;
    // While true, grab and release events are ignored (a hand-to-hand handover).
    bool skipGrabCallbacks = false;
    bool tile = false;
    bool window = false;
    // The solid collision boxes of the brick, used for the overlap test.
    std::vector<Handle<BoxCollider>> colliders;
    float heightOverride = 0.0f;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    void BrickGrabbed(XRBaseInteractor& interactor);
    void BrickReleased(XRBaseInteractor& interactor);

    SnapResult CheckIfCanConnect();
    float Height() const;
    std::vector<GameObject*> GetFemaleConnectorsWithConnections();
    std::vector<GameObject*> GetMaleConnectorsWithConnections();
    // Pairs each target connector with the nearest of the given connectors that touches it,
    // in the order the targets were first met (see the definition).
    static std::vector<GameObject*> ValidConnections(const std::vector<GameObject*>& connectors);

    static bool ApproximatelyEqual(float value, float target);
    static bool IsVectorApproximatelyOne(const glm::vec3& v);
    static float DistanceBetweenConnectors(const GameObject& a, const GameObject& b);

    // Gives a brick that did not snap back to physics: two frames later, unless a hand holds it
    // again, this client takes the pose, and the body falls (when nobody else owns it).
    void EnableGravityIfUnowned();

private:
    // A pose; the snap is worked out on these rather than by moving objects.
    struct Pose {
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 operator*(const glm::vec3& local) const { return position + rotation * local; }
        Pose operator*(const Pose& local) const {
            return {position + rotation * local.position, rotation * local.rotation};
        }
        Pose Inverse() const {
            const glm::quat inverse = glm::inverse(rotation);
            return {inverse * -position, inverse};
        }
    };
    static Pose WorldPose(const Transform& t);
    std::vector<GameObject*> WithConnections(const std::vector<Handle<GameObject>>& connectors);
    glm::quat GetNewRot(const glm::quat& target, const glm::quat& held) const;
    bool CollidesWithBricks(const Pose& held);
    Sequence GravityAfterFrames();
    void RestoreSolidColliders(bool enable);

    SnapResult _nullResponse;
    Handle<Transform> _transform;
    Handle<XRGrabInteractable> _xrGrabInteractable;
    Handle<Rigidbody> _body;
    Handle<BrickAttach> _attach;
    Handle<SnapPreview> _preview;
    Handle<HapticsService> _hapticsManager;
    Handle<OwnedBrickTracker> _ownedPhysicsBricksStore;
    int _selectEnteredToken = 0;
    int _selectExitedToken = 0;
    std::array<Collider*, 8> _overlapBuffer{};
};

}  // namespace tessellon
