#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "platform/engine/component_pool.h"
#include "platform/engine/object.h"
#include "platform/engine/sequence.h"

namespace tessellon {

class GameObject;
class Transform;
class Scene;
struct Time;
class Collider;
struct Collision;

// Base of every behaviour attached to a game object. Override the lifecycle hooks you need:
//   Awake      once, when the component first exists on an object active in the hierarchy
//              (inside a template copy or the scene composition: after the whole tree is built)
//   OnEnable   each time it becomes enabled and active in the hierarchy
//   Start      once, before its first Update (or FixedUpdate)
//   Update / LateUpdate / FixedUpdate   per frame / after all updates / per physics step
//   OnDisable  each time it stops being enabled and active in the hierarchy
//   OnDestroy  when destroyed (at the end of the frame), if Awake ran
// An exception thrown by any hook is caught by the scene, logged as an Exception line and ends
// only that call.
class Component : public Object {
public:
    enum Hook : uint8_t { HookUpdate = 1, HookLateUpdate = 2, HookFixedUpdate = 4 };

    ~Component() override;

    // Components come from per-size pools (see component_pool.h), so that components made one
    // after another lie one after another in memory and a frame's pass over them streams
    // through it. There is no nothrow form: a failed allocation throws, as everywhere here.
    static void* operator new(std::size_t size) { return detail::AllocateComponent(size); }
    static void operator delete(void* block, std::size_t size) noexcept {
        detail::FreeComponent(block, size);
    }
    // Over-aligned types and placement keep their usual meaning.
    static void* operator new(std::size_t size, std::align_val_t alignment) {
        return ::operator new(size, alignment);
    }
    static void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept {
        ::operator delete(block, alignment);
    }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    GameObject& gameObject() const { return *_gameObject; }
    Transform& transform() const;
    Scene& scene() const;
    const Time& time() const;

    bool enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    // Enabled, and its object is active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Starts a sequence owned by this component. It runs at once up to its first wait. It stops
    // when this component is destroyed or its object is deactivated. Starting on an inactive
    // object logs an error and runs nothing (the returned handle reads as finished).
    SequenceHandle StartSequence(Sequence sequence);
    void StopSequence(const SequenceHandle& sequence);
    void StopAllSequences();

    // The component's type, for log lines.
    std::string TypeName() const;

    template <class T>
    T* GetComponent() const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}

private:
    friend class GameObject;
    friend class Scene;
    friend class SequenceRunner;

    GameObject* _gameObject = nullptr;
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    bool _enabledCalled = false;  // OnEnable delivered and OnDisable not yet
    bool _destroyPending = false;
    bool _startQueued = false;
    // Which per-frame hooks the concrete type overrides; the scene only calls those.
    uint8_t _hooks = 0;
    // Running sequences this component owns: stopping them on deactivation or destruction is
    // free for the many components that own none.
    int _sequenceCount = 0;
    // Slots in the scene's update, late and fixed lists; 32 bits each keep a component 16 bytes
    // smaller, and a list of four billion components is out of reach.
    uint32_t _sceneIndex[3] = {0, 0, 0};
};

}  // namespace tessellon
