/*
 * Builds the small XR world that the toolkit's tests start from and records interaction events as
 * text. The scene owns the objects and components; the fixture keeps plain pointers into it, which
 * hold as long as the scene does. A test sets input through MoveHand and Grip and then calls Step,
 * since poses and buttons reach the components when frames run. InteractionLog stands apart from
 * the fixture: a test that needs one declares it, hands it the objects to watch and reads the
 * lines in the order the events fired.
 */
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/xr/tracked_pose_driver.h"
#include "platform/xr/xr_base_interactable.h"
#include "platform/xr/xr_base_interactor.h"
#include "platform/xr/xr_direct_interactor.h"
#include "platform/xr/xr_grab_interactable.h"
#include "platform/xr/xr_interaction_manager.h"
#include "platform/xr/xr_rig.h"

namespace tessellon::testing {

// Writes "<who>.<event>(<other>)" for the hover and select events of interactors and
// interactables, so that tests can check what happened and in which order.
class InteractionLog {
public:
    // The name is read here, once, so a later rename does not show in the log. Watching both sides
    // of an interaction gives two lines for one event, one from each side.
    void Watch(XRBaseInteractor& interactor) {
        const std::string name = interactor.gameObject().name();
        Listen(interactor.hoverEntered, name, "HoverEnter", false);
        Listen(interactor.hoverExited, name, "HoverExit", false);
        Listen(interactor.selectEntered, name, "SelectEnter", false);
        Listen(interactor.selectExited, name, "SelectExit", false);
    }
    void Watch(XRBaseInteractable& interactable) {
        const std::string name = interactable.gameObject().name();
        Listen(interactable.hoverEntered, name, "HoverEnter", true);
        Listen(interactable.hoverExited, name, "HoverExit", true);
        Listen(interactable.selectEntered, name, "SelectEnter", true);
        Listen(interactable.selectExited, name, "SelectExit", true);
    }
    // Hands over the lines and leaves the log empty, so the next call returns just what happened
    // since.
    std::vector<std::string> Take() { return std::exchange(events, {}); }

    std::vector<std::string> events;

private:
    // The flag says which side is being watched, and so which one to name in the brackets: the
    // interactor for an interactable, the interactable for an interactor. The listener keeps a
    // pointer to this log, which must therefore stay in place while the events can fire.
    void Listen(InteractionEvent& event, std::string name, std::string what, bool interactable) {
        event.Subscribe([this, name, what, interactable](const InteractionEventArgs& args) {
            const std::string other = interactable ? args.interactorObject->gameObject().name()
                                                   : args.interactableObject->gameObject().name();
            // For example "Grabber.SelectExit(Box) canceled"; without a cancel the line ends at
            // the bracket.
            events.push_back(name + "." + what + "(" + other + ")" +
                             (args.isCanceled ? " canceled" : ""));
        });
    }
};

// A headless scene with physics, input, an interaction manager and a rig whose right hand is a
// direct interactor (a sphere of radius 0.05 at the hand, under an object named "RightHand").
class XRTest : public ::testing::Test {
public:
    static constexpr float FrameTime = 0.02f;

    XRTest() {
        Log::SetConsoleEnabled(false);
        input = &scene.AddSystem<Input>();
        scene.AddSystem<PhysicsWorld>(scene);
        // The physics step equals the frame time, so the two advance together: Step(10) is 0.2 s
        // of both.
        scene.SetFixedDeltaTime(FrameTime);
        manager = scene.CreateGameObject("Manager")->AddComponent<XRInteractionManager>();
        GameObject* origin = scene.CreateGameObject("Rig");
        rig = origin->AddComponent<XRRig>();
        GameObject* head = scene.CreateGameObject("Head", &origin->transform());
        // The head's place until a test sets a tracked pose for it.
        head->transform().SetLocalPosition({0, 1.6f, 0});
        head->AddComponent<TrackedPoseDriver>()->node = TrackedNode::Head;
        rig->cameraGameObject = head;
        GameObject* controller = scene.CreateGameObject("RightController", &origin->transform());
        controller->AddComponent<TrackedPoseDriver>()->node = TrackedNode::RightHand;
        rig->rightHand = &controller->transform();
        GameObject* handObject = scene.CreateGameObject("RightHand", &controller->transform());
        GameObject* grabber = scene.CreateGameObject("Grabber", &handObject->transform());
        grabber->AddComponent<SphereCollider>()->SetRadius(0.05f);
        // A trigger reports overlaps without pushing what it touches; the kinematic body follows
        // its transform, not forces.
        grabber->GetComponent<SphereCollider>()->SetIsTrigger(true);
        grabber->AddComponent<Rigidbody>()->SetIsKinematic(true);
        hand = grabber->AddComponent<XRDirectInteractor>();
        hand->hand = Hand::Right;
        MoveHand({0, 1, 0});
        // Objects that a derived fixture adds come after this frame and need a Step of their own.
        Step();
    }

    void Step(int frames = 1) { scene.RunFrames(frames, FrameTime); }

    // The world pose is converted with the rig as it stands at the call, so move the rig first and
    // the hand second; a rig moved later carries the hand along. The hand itself follows at the
    // next Step.
    void MoveHand(const glm::vec3& world, const glm::quat& rotation = glm::quat(1, 0, 0, 0),
                  bool jump = true) {
        const glm::vec3 p = rig->WorldToTrackingPosition(world);
        const glm::quat r = rig->WorldToTrackingRotation(rotation);
        if (jump) {
            input->JumpTrackedPose(TrackedNode::RightHand, p, r);
        } else {
            input->SetTrackedPose(TrackedNode::RightHand, p, r);
        }
    }

    // The button stays as set until the next call, so a release needs its own Grip(false) and a
    // Step.
    void Grip(bool held) { input->SetControllerButton(Hand::Right, ControllerButton::Grip, held); }

    // A 10 cm cube with a body (gravity off, so that it waits where it is put) that a hand can
    // take.
    XRGrabInteractable* Cube(const std::string& name, const glm::vec3& at) {
        GameObject* go = scene.CreateGameObject(name);
        go->transform().SetPosition(at);
        go->AddComponent<BoxCollider>()->SetSize(glm::vec3(0.1f));
        go->AddComponent<Rigidbody>()->SetUseGravity(false);
        return go->AddComponent<XRGrabInteractable>();
    }

    // Declared before the scene and so destroyed after it: messages logged while the scene is torn
    // down still have a capture.
    LogCapture log;
    Scene scene;
    Input* input = nullptr;
    XRInteractionManager* manager = nullptr;
    XRRig* rig = nullptr;
    XRDirectInteractor* hand = nullptr;
};

}  // namespace tessellon::testing
