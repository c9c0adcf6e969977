/*
 * Gives the physics tests a scene with a physics world in it, helpers that place boxes and balls,
 * and a recorder that turns trigger and collision callbacks into short lines of text. Recorders
 * made through the fixture share one list, which therefore keeps the order of the callbacks across
 * objects. A test builds its objects, calls Step, and then reads the list or the objects.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"

namespace tessellon::testing {

// Writes "<owner>.<event>(<other object>)" for every trigger and collision event it receives.
class EventRecorder : public Component {
public:
    // The list is borrowed: the recorder appends to it and does not free it.
    explicit EventRecorder(std::vector<std::string>* events) : _events(events) {}
    void OnTriggerEnter(Collider& other) override { Add("Enter", other); }
    void OnTriggerStay(Collider& other) override { Add("Stay", other); }
    void OnTriggerExit(Collider& other) override { Add("Exit", other); }
    void OnCollisionEnter(const Collision& collision) override {
        // Copied so that a test can look at it after the step; a later collision replaces it.
        lastCollision = collision;
        Add("Collision", *collision.collider);
    }
    Collision lastCollision;

private:
    void Add(const char* what, Collider& other) {
        _events->push_back(gameObject().name() + "." + what + "(" + other.gameObject().name() +
                           ")");
    }
    std::vector<std::string>* _events;
};

// A headless scene with a physics world, stepped one physics step per frame.
class PhysicsTest : public ::testing::Test {
public:
    static constexpr float StepTime = 0.02f;

    PhysicsTest() : world(scene.AddSystem<PhysicsWorld>(scene)) {
        // The fixed step equals the frame time that Step passes on, so one frame runs one physics
        // step. With frames of 0.04 s it would be two.
        scene.SetFixedDeltaTime(StepTime);
    }

    void Step(int steps = 1) { scene.RunFrames(steps, StepTime); }

    GameObject* Box(const std::string& name, const glm::vec3& position, const glm::vec3& size,
                    bool trigger = false, Transform* parent = nullptr) {
        GameObject* go = scene.CreateGameObject(name, parent);
        // The position is relative to the parent when there is one, and in world space otherwise.
        if (parent)
            go->transform().SetLocalPosition(position);
        else
            go->transform().SetPosition(position);
        auto* box = go->AddComponent<BoxCollider>();
        // Full edge lengths, unlike the box queries of the world, which take half of them.
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        return go;
    }

    GameObject* Ball(const std::string& name, const glm::vec3& position, float radius,
                     bool trigger = false) {
        GameObject* go = scene.CreateGameObject(name);
        go->transform().SetPosition(position);
        auto* sphere = go->AddComponent<SphereCollider>();
        sphere->SetRadius(radius);
        sphere->SetIsTrigger(trigger);
        return go;
    }

    EventRecorder* Record(GameObject* go) { return go->AddComponent<EventRecorder>(&events); }

    // The names of the objects a query found, sorted.
    static std::vector<std::string> Names(const std::vector<Collider*>& buffer, int count) {
        std::vector<std::string> names;
        // Stops at count, because the slots behind it were not filled by the query.
        for (int i = 0; i < count; ++i) names.push_back(buffer[i]->gameObject().name());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Comes before scene so that it is there while the scene is built and until after it is gone.
    LogCapture log;
    // Must stay ahead of world, whose initialiser in the constructor calls into the scene.
    Scene scene;
    PhysicsWorld& world;
    std::vector<std::string> events;
};

}  // namespace tessellon::testing
