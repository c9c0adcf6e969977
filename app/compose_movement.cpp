/*
 * Puts the movement components on the player's rig and links them to each other, to the session
 * and to the settings. They are built in order of need: the head guard first, because locomotion
 * holds it, then turning and the vignette, and last the player scale, which takes pointers to
 * several of the others. Setting changes reach the components through callbacks, subscribed once
 * the components exist.
 */
#include "app/compose_movement.h"

#include "app/compose_rig.h"
#include "app/scene_building.h"
#include "common/project_layers.h"
#include "movement/adjust_player_scale.h"
#include "movement/joystick_locomotion.h"
#include "movement/keep_player_out_of_walls.h"
#include "movement/movement_vignette.h"
#include "movement/rotation_setting_handler.h"
#include "movement/smooth_turn.h"
#include "platform/engine/scene.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/camera.h"
#include "platform/render/comfort_vignette.h"
#include "platform/room/room_connection.h"
#include "platform/xr/snap_turn_provider.h"
#include "platform/xr/xr_interactor_line_visual.h"
#include "platform/xr/xr_rig.h"
#include "rendering/chunked_renderer.h"
#include "session/session_manager.h"
#include "settings/user_settings.h"
#include "shared_state/room_ownership_sync.h"

namespace tessellon {
namespace {

// The head's size for the guard, metres at scale 1.
constexpr float HeadRadius = 0.12f;

// Returns the guard without its adjustPlayerScale, which ComposeMovement sets later. If the scene
// has no RoomOwnershipSync, nothing is subscribed and the guard keeps the rule it starts with.
KeepPlayerOutOfWalls* MakeWallGuard(Scene& scene, const Rig& rig) {
    // A child of the head of its own, so that its trigger meets placed bricks only and
    // nothing else of the head (camera, listener, pose driver) takes part in physics.
    GameObject* guardObject = Make(scene, "WallGuard", rig.head);
    guardObject->SetLayer(HeadGuardLayer);
    PhysicsWorld& physics = PhysicsWorld::Of(scene);
    // The third argument means ignore, so the pair with PlacedLegoLayer is explicitly switched on
    // while the others are switched off. The setting belongs to the scene's physics world and so
    // holds for anything else put on HeadGuardLayer.
    for (int layer = 0; layer < 32; ++layer) {
        physics.IgnoreLayerCollision(HeadGuardLayer, layer, layer != PlacedLegoLayer);
    }
    auto* sphere = guardObject->AddComponent<SphereCollider>();
    sphere->SetRadius(HeadRadius);
    sphere->SetIsTrigger(true);
    // Kinematic, so that physics does not push the sphere about; it moves as a child of the head.
    guardObject->AddComponent<Rigidbody>()->SetIsKinematic(true);
    auto* guard = guardObject->AddComponent<KeepPlayerOutOfWalls>();
    guard->rig = &rig.playerControllers->transform();
    // A mask has one bit per layer, so the layer number is shifted: layer 3 would give 8.
    guard->layerMask = 1u << PlacedLegoLayer;
    if (auto* rules = scene.FindObjectOfType<RoomOwnershipSync>(true)) {
        const Handle<KeepPlayerOutOfWalls> kept(guard);
        rules->wallClipAllowedChanged.Subscribe([kept](bool allowed) {
            if (kept) kept->SetIsAllowedToGoThroughBricks(allowed);
        });
    }
    return guard;
}

// Wraps a setter as an event callback that does nothing once its target is gone. T is deduced from
// both arguments, so the setter must be declared in the target's own class; one inherited from a
// base would not compile.
template <class T, class V>
auto Follow(T* target, void (T::*set)(V)) {
    return [kept = Handle<T>(target), set](V value) {
        if (kept) (kept.Get()->*set)(value);
    };
}

// Subscribes without reading the current values. parts.rotationSettings is null when no snap-turn
// provider was found, and the handle test in Follow then turns its two callbacks into no-ops.
void WireMovementSettings(UserSettings& settings, const MovementParts& parts) {
    settings.MovementSpeedUpdated.Subscribe(
        Follow(parts.locomotion, &JoystickLocomotion::SetMovementSpeedSetting));
    settings.SmoothRotationEnabledUpdated.Subscribe(
        Follow(parts.rotationSettings, &RotationSettingHandler::OnRotationSettingUpdated));
    settings.RotationSpeedUpdated.Subscribe(
        Follow(parts.rotationSettings, &RotationSettingHandler::OnRotationSpeedUpdated));
    settings.VignetteStrengthUpdated.Subscribe(
        Follow(parts.movementVignette, &MovementVignette::VignetteStrengthUpdated));
    settings.PlayerScaleUpdated.Subscribe(Follow(parts.playerScale, &AdjustPlayerScale::SetScale));
}

}  // namespace

// inputs.rig must be set, as it is dereferenced at once; session and settings may be null, and
// their wiring is then skipped.
MovementParts ComposeMovement(Scene& scene, const MovementInputs& inputs) {
    const Rig& rig = *inputs.rig;
    MovementParts parts;
    XRRig* xrRig = rig.vrRig->GetComponent<XRRig>();
    Camera* headCamera = rig.head->GetComponent<Camera>();

    parts.keepPlayerOutOfWalls = MakeWallGuard(scene, rig);

    parts.locomotion = rig.playerControllers->AddComponent<JoystickLocomotion>();
    parts.locomotion->head = &rig.head->transform();
    parts.locomotion->keepPlayerOutOfWalls = parts.keepPlayerOutOfWalls;

    // Without a snap-turn provider smoothTurn and rotationSettings stay null in the result, so a
    // caller must check them.
    if (auto* snap = scene.FindObjectOfType<SnapTurnProvider>(true)) {
        GameObject& turning = snap->gameObject();
        parts.smoothTurn = turning.AddComponent<SmoothTurn>();
        parts.smoothTurn->rig = xrRig;
        // Snap turning is the stored default; the setting's first event says which it is.
        parts.smoothTurn->SetEnabled(false);
        parts.rotationSettings = turning.AddComponent<RotationSettingHandler>();
    }

    parts.vignetteEffect = rig.head->AddComponent<ComfortVignette>();
    parts.vignetteEffect->targetCamera = headCamera;
    // The rig's origin carries the player's locomotion and turns, not the tracked head's own
    // motion, which never needs the vignette.
    parts.vignetteEffect->motionSource = &rig.vrRig->transform();
    parts.movementVignette = rig.head->AddComponent<MovementVignette>();
    parts.movementVignette->tunnelling = parts.vignetteEffect;

    AdjustPlayerScale* scale = parts.playerScale =
        rig.playerControllers->AddComponent<AdjustPlayerScale>();
    scale->roomConnection = inputs.connection;
    scale->joystickLocomotion = parts.locomotion;
    scale->headCamera = headCamera;
    scale->xrRig = xrRig;
    scale->leftMenuLaser = rig.menuLeftHand->GetComponent<XRInteractorLineVisual>();
    scale->rightMenuLaser = rig.menuRightHand->GetComponent<XRInteractorLineVisual>();
    scale->rigTransformToScale = &rig.vrRig->transform();
    scale->chunkedRenderer = scene.FindObjectOfType<ChunkedRenderer>(true);
    scale->movementVignette = parts.movementVignette;
    // The guard had to exist before the locomotion, and the scale is made after both, so this link
    // back can be set only now.
    parts.keepPlayerOutOfWalls->adjustPlayerScale = scale;

    if (SessionManager* session = inputs.session) {
        session->joystickLocomotion = parts.locomotion;
        session->movementVignette = parts.movementVignette;
        session->adjustPlayerScale = scale;
    }
    // Comes last because Follow takes the pointers as they are at this moment; a component
    // assigned to parts later would get no events.
    if (inputs.settings) WireMovementSettings(*inputs.settings, parts);
    return parts;
}

}  // namespace tessellon
