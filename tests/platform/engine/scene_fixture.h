/*
 * Gives scene tests a scene that advances only when Step is called, a log to inspect, and a
 * component that turns its lifecycle calls into strings a test can compare as one list.
 */
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace tessellon::testing {

// A headless scene stepped by hand at a fixed frame time.
class SceneTest : public ::testing::Test {
protected:
    static constexpr float FrameTime = 1.0f / 60.0f;

    void Step(int frames = 1) { scene.RunFrames(frames, FrameTime); }

    Scene scene;
    LogCapture log;
};

// Appends "<name>.<hook>" for every lifecycle call, to check their order.
class Recorder : public Component {
public:
    Recorder(std::vector<std::string>* calls, std::string name)
        : _calls(calls), _name(std::move(name)) {}

    void Awake() override { Add("Awake"); }
    void OnEnable() override { Add("OnEnable"); }
    void Start() override { Add("Start"); }
    void Update() override { Add("Update"); }
    void LateUpdate() override { Add("LateUpdate"); }
    void FixedUpdate() override { Add("FixedUpdate"); }
    void OnDisable() override { Add("OnDisable"); }
    void OnDestroy() override { Add("OnDestroy"); }

private:
    void Add(const char* hook) { _calls->push_back(_name + "." + hook); }
    // Borrowed from the test, not owned, so that several recorders can write into one list and
    // show their order relative to each other.
    std::vector<std::string>* _calls;
    std::string _name;
};

}  // namespace tessellon::testing
