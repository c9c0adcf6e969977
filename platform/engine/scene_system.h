#pragma once

namespace tessellon {

class Scene;

// A scene-wide engine service with hooks into the frame (physics, HTTP, the room service,
// rendering). Owned by the scene; kept across scene reloads.
class SceneSystem {
public:
    virtual ~SceneSystem() = default;
    // At the start of every frame, before fixed steps and updates: poll I/O, deliver results.
    virtual void BeginFrame(Scene& /*scene*/) {}
    // Once per fixed step, after every component's FixedUpdate.
    virtual void FixedStep(Scene& /*scene*/, float /*step*/) {}
    // After LateUpdate.
    virtual void Render(Scene& /*scene*/) {}
    // After a scene reload has destroyed every object, before the composition runs again.
    virtual void SceneCleared(Scene& /*scene*/) {}
};

}  // namespace tessellon
