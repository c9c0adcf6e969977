#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/compose_movement.h"
#include "movement/adjust_player_scale.h"
#include "movement/joystick_locomotion.h"
#include "movement/keep_player_out_of_walls.h"
#include "movement/movement_vignette.h"
#include "movement/rotation_setting_handler.h"
#include "movement/smooth_turn.h"
#include "platform/engine/math.h"
#include "platform/render/camera.h"
#include "platform/render/comfort_vignette.h"
#include "platform/xr/snap_turn_provider.h"
#include "platform/xr/xr_interactor_line_visual.h"
#include "platform/xr/xr_ray_interactor.h"
#include "platform/xr/xr_rig.h"
#include "rendering/chunked_renderer.h"
#include "tests/world/building_fixture.h"

namespace tessellon::testing {

// The building scene with movement composed on its rig as the game composes it, plus the head
// camera, the chunked renderer and a stand-in picker menu that the player scale sizes. The
// movement-speed setting is its stored default (0.5): 1.5 m/s walking, 1 m/s flying.
class MovementTest : public BuildingTest {
public:
    static constexpr float WalkSpeed = 1.5f;
    static constexpr float FlySpeed = 1.0f;
    static constexpr float NearClip = 0.02f;

    MovementTest() {
        camera = rig.head->AddComponent<Camera>();
        camera->nearClipPlane = NearClip;
        chunked = scene.CreateGameObject("ChunkedRenderer")->AddComponent<ChunkedRenderer>();
        chunked->SetEnabled(false);
        pickerMenu = scene.CreateGameObject("BrickPickerMenu");
        pickerMenu->transform().SetLocalScale(glm::vec3(0.5f));
        moving = ComposeMovement(scene, {&rig, room.connection, nullptr, nullptr});
        moving.playerScale->RegisterBrickPickerMenu(pickerMenu->transform());
        moving.locomotion->SetMovementSpeedSetting(0.5f);
        Step();
    }

    Transform& root() const { return rig.playerControllers->transform(); }
    Transform& origin() const { return rig.vrRig->transform(); }
    Transform& head() const { return rig.head->transform(); }
    XRRig& xrRig() const { return *parts.xrRig; }

    // The tracked head, relative to the rig's origin.
    void PutHead(const glm::vec3& local, const glm::vec3& euler = glm::vec3(0.0f)) {
        input->JumpTrackedPose(TrackedNode::Head, local, math::Euler(euler.x, euler.y, euler.z));
        Step();
    }
    // The head to a world position, through the tracked pose (a step the player takes).
    void PutHeadAt(const glm::vec3& world) { PutHead(xrRig().WorldToTrackingPosition(world)); }
    void Sticks(const glm::vec2& left, const glm::vec2& right = glm::vec2(0.0f)) {
        input->SetThumbstick(Hand::Left, left);
        input->SetThumbstick(Hand::Right, right);
    }
    // Holds the sticks for the seconds (whole frames), then lets them go.
    void Hold(const glm::vec2& left, const glm::vec2& right, float seconds) {
        Sticks(left, right);
        Step(static_cast<int>(std::lround(seconds / FrameTime)));
        Sticks(glm::vec2(0.0f));
        Step();
    }
    float Yaw() const { return origin().eulerAngles().y; }
    void SetBlocked(bool blocked) {
        parts.roomRules->SetBlockedFromMovingThroughBricks(blocked);
        Step();
    }
    void ApplyScaleStep(int step) {
        moving.playerScale->SetScale(step);
        moving.playerScale->ChangePlayerScale();
        Step();
    }

    Camera* camera = nullptr;
    ChunkedRenderer* chunked = nullptr;
    GameObject* pickerMenu = nullptr;
    MovementParts moving;
};

}  // namespace tessellon::testing
