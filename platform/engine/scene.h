#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/event.h"
#include "platform/engine/game_object.h"
#include "platform/engine/hook_list.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_system.h"
#include "platform/engine/sequence_runner.h"
#include "platform/engine/time.h"

namespace tessellon {

// The one game scene: owns every game object and component, runs the frame loop, the sequences
// and the scene systems, and knows the resources. Single-threaded: everything here runs on the
// main thread.
//
// A frame (Frame): systems' BeginFrame; fixed steps by accumulator (Start of new components,
// FixedUpdate, systems' FixedStep); Start of new components; Update; sequences resumed;
// LateUpdate; systems' Render; end-of-frame waits; destruction of what Destroy marked; a
// requested reload.
class Scene {
public:
    // Without a clock the scene measures real time with its own frame deltas (tests).
    explicit Scene(const Clock* clock = nullptr);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene most recently made and still alive: what scene-wide lookups search.
    static Scene* Current();
    // Unique for every scene made in this process.
    uint64_t id() const { return _id; }

    // --- objects --------------------------------------------------------------------------
    GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
    // Marks the object (and its children) for destruction at the end of the frame.
    void Destroy(GameObject* object);
    void Destroy(Component* component);

    // Active objects only, in creation order.
    GameObject* Find(std::string_view name) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;

    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (const auto& object : _objects) {
            if (!object || object->_destroyPending) continue;
            if (!includeInactive && !object->activeInHierarchy()) continue;
            if (T* found = object->GetComponent<T>()) return found;
        }
        return nullptr;
    }

    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> result;
        for (const auto& object : _objects) {
            if (!object || object->_destroyPending) continue;
            if (!includeInactive && !object->activeInHierarchy()) continue;
            for (T* found : object->GetComponents<T>()) result.push_back(found);
        }
        return result;
    }

    size_t objectCount() const { return _objectCount; }

    // --- templates and resources ----------------------------------------------------------
    Resources& resources() { return *_resources; }
    const Resources& resources() const { return *_resources; }
    // A copy of the named template; null (and an error logged) when there is no such template.
    // With a parent the template's local pose is kept under it; with a pose the copy is placed
    // there in world space.
    GameObject* Instantiate(std::string_view templateName, Transform* parent = nullptr);
    GameObject* Instantiate(std::string_view templateName, const glm::vec3& position,
                            const glm::quat& rotation, Transform* parent = nullptr);

    // While a construction scope is open, new components are not awoken; when the outermost
    // scope closes, every component added inside it is awoken and enabled in order.
    class ConstructionScope {
    public:
        explicit ConstructionScope(Scene& scene) : _scene(scene) { ++_scene._constructionDepth; }
        ~ConstructionScope() { _scene.EndConstruction(); }
        ConstructionScope(const ConstructionScope&) = delete;
        ConstructionScope& operator=(const ConstructionScope&) = delete;

    private:
        Scene& _scene;
    };

    // --- frames and time ------------------------------------------------------------------
    void Frame(float deltaTime);
    void RunFrames(int count, float deltaTime);
    const Time& time() const { return _time; }
    void SetFixedDeltaTime(float step) { _time.fixedDeltaTime = step; }
    void SetMaximumDeltaTime(float seconds) { _time.maximumDeltaTime = seconds; }
    SequenceRunner& sequences() { return _sequences; }

    // --- composition and reload -----------------------------------------------------------
    // The function that builds the scene's objects; run by Compose and after every reload.
    void SetComposition(std::function<void(Scene&)> composition);
    void Compose();
    // At the end of this frame: destroys every object and composes the scene again.
    void Reload();
    bool reloadPending() const { return _reloadPending; }
    int reloadCount() const { return _reloadCount; }

    // --- systems ---------------------------------------------------------------------------
    template <class T, class... Args>
    T& AddSystem(Args&&... args) {
        auto system = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *system;
        _systems.push_back({std::type_index(typeid(T)), std::move(system)});
        return ref;
    }
    template <class T>
    T* GetSystem() const {
        for (const auto& entry : _systems) {
            if (entry.type == std::type_index(typeid(T)))
                return static_cast<T*>(entry.system.get());
        }
        return nullptr;
    }

    // Fired when a transform's local pose or parent changes (not for its descendants, which
    // move with it).
    Event<Transform&> transformChanged;
    void NotifyTransformChanged(Transform& transform) {
        if (!transformChanged.Empty()) transformChanged.Fire(transform);
    }
    // Fired when an object's layer changes (each object on its own, also for SetLayerRecursively).
    Event<GameObject&> layerChanged;
    void NotifyLayerChanged(GameObject& object) {
        if (!layerChanged.Empty()) layerChanged.Fire(object);
    }

    // Runs fn and logs an exception that escapes it as an Exception line naming `where`.
    static void Guard(const char* hook, const std::string& where, const std::function<void()>& fn);

private:
    friend class GameObject;
    friend class Component;

    struct Pose {
        glm::vec3 position;
        glm::quat rotation;
    };
    GameObject* MakeCopy(std::string_view templateName, Transform* parent, const Pose* pose);
    void Register(Component& component, const detail::HookRuns& runs);
    void Unregister(Component& component);
    // Keeps the hook lists' due flags equal to "started and enabled"; called wherever either
    // changes.
    void RefreshDue(Component& component);
    void ActivateComponent(Component& component);
    void DeactivateComponent(Component& component);
    void QueueStart(Component& component);
    void RunStarts();
    void EndConstruction();
    void ProcessDestroys();
    void DestroyNow(GameObject& object);
    void DestroyAllObjects();
    void DetachDestroyedChildren(const std::vector<Handle<GameObject>>& roots);
    void CompactIfWorthIt();
    void Call(Component& component, void (Component::*hook)(), const char* hookName);
    void CallHook(int list, const char* hookName);

    const Clock* _clock;
    uint64_t _id;
    Scene* _previousCurrent;
    Time _time;
    double _accumulator = 0;
    double _startRealtime = 0;
    std::unique_ptr<Resources> _resources;
    SequenceRunner _sequences;
    // In creation order. Slots of destroyed objects are null until enough of them are free that
    // compacting is worth its pass over every object (as for the hook lists): a frame that
    // destroys one brick in a city must not renumber a million objects.
    std::vector<std::unique_ptr<GameObject>> _objects;
    size_t _objectCount = 0;
    // Per hook (Update, LateUpdate, FixedUpdate), the components that override it.
    HookList _hookLists[3];
    std::vector<Handle<Component>> _startQueue;
    std::vector<Handle<Component>> _pendingAwake;
    std::vector<Handle<GameObject>> _destroyObjects;
    std::vector<Handle<Component>> _destroyComponents;
    int _constructionDepth = 0;
    bool _reloadPending = false;
    int _reloadCount = 0;
    std::function<void(Scene&)> _composition;
    struct SystemEntry {
        std::type_index type;
        std::unique_ptr<SceneSystem> system;
    };
    std::vector<SystemEntry> _systems;
};

}  // namespace tessellon
