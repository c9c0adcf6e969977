/*
 * Owns the game objects, drives their components through their life cycle and runs the frame.
 * Register puts a component into up to three hook lists; ActivateComponent sends Awake and
 * OnEnable and queues Start, and RunStarts then makes the component due for CallHook's passes.
 * Destroy only marks and queues: ProcessDestroys does the removal at the end of Frame, so objects
 * and list slots hold still while hooks run. Hooks are called inside try blocks, so an exception
 * is logged and the frame goes on.
 */
#include "platform/engine/scene.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "platform/engine/assert.h"
#include "platform/engine/log.h"

namespace tessellon {
namespace {
// Scenes nest: the constructor saves the current scene and takes its place, and the destructor
// puts the saved one back. Null before the first scene is made.
Scene* currentScene = nullptr;
uint64_t nextSceneId = 1;
}  // namespace

Scene* Scene::Current() {
    return currentScene;
}

Scene::Scene(const Clock* clock)
    : _clock(clock),
      _id(nextSceneId++),
      _previousCurrent(currentScene),
      _resources(std::make_unique<Resources>()),
      _sequences(*this) {
    // Without a clock, Frame advances realtimeSinceStartup by the raw deltaTime instead.
    if (_clock) _startRealtime = _clock->Now();
    currentScene = this;
}

Scene::~Scene() {
    if (currentScene == this) currentScene = _previousCurrent;
    // Sequences stop while the components that own them still exist. The objects are then marked
    // as pending, so a Destroy of one of them during teardown returns at once instead of queueing.
    _sequences.StopAll();
    for (auto& object : _objects) {
        if (object) object->_destroyPending = true;
    }
    // No hooks during teardown of the whole program: objects simply go.
    for (auto& list : _hookLists) list.Clear();
    _objects.clear();
}

// Runs fn and turns any exception into a log entry naming the hook and the place, so the caller
// carries on with its next step.
void Scene::Guard(const char* hook, const std::string& where, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Exception(e.what(), std::string(hook) + " of " + where);
    } catch (...) {
        Log::Exception("unknown exception", std::string(hook) + " of " + where);
    }
}

// Guard's counterpart for one component. The message is built only after a throw, so a normal call
// does no string work. The component can still be asked for its name then, since a Destroy made
// inside the hook merely queues it.
void Scene::Call(Component& component, void (Component::*hook)(), const char* hookName) {
    try {
        (component.*hook)();
    } catch (const std::exception& e) {
        Log::Exception(e.what(), component.TypeName() + "." + hookName + " on \"" +
                                     component.gameObject().name() + "\"");
    } catch (...) {
        Log::Exception("unknown exception", component.TypeName() + "." + hookName + " on \"" +
                                                component.gameObject().name() + "\"");
    }
}

// ---- objects -------------------------------------------------------------------------------

GameObject* Scene::CreateGameObject(std::string name, Transform* parent) {
    auto object = std::make_unique<GameObject>(*this, std::move(name));
    GameObject* raw = object.get();
    // The object's slot in _objects, read before the push so that it equals the new last position.
    // CompactIfWorthIt must renumber it whenever slots move.
    raw->_sceneIndex = _objects.size();
    _objects.push_back(std::move(object));
    // Counts live objects, while _objects may also hold null slots; the difference is the number
    // of free slots.
    ++_objectCount;
    if (parent) {
        raw->_transform._parent = parent;
        parent->_children.push_back(&raw->_transform);
        // A child starts out active only if its parent is active in the hierarchy.
        raw->_activeInHierarchy = parent->gameObject()._activeInHierarchy;
    }
    return raw;
}

// List 0 is Update, 1 LateUpdate and 2 FixedUpdate; _hookLists, _sceneIndex and the bits of _hooks
// share this numbering. A component with Update and FixedUpdate gets _hooks = 1 | 4 = 5.
void Scene::Register(Component& component, const detail::HookRuns& runs) {
    const HookList::Hook* hooks[3] = {&runs.update, &runs.lateUpdate, &runs.fixedUpdate};
    for (int list = 0; list < 3; ++list) {
        if (!hooks[list]->run) continue;
        component._hooks = static_cast<uint8_t>(component._hooks | (1 << list));
        const size_t slot = _hookLists[list].Add(&component, *hooks[list]);
        TESSELLON_ASSERT(slot <= UINT32_MAX, "a hook list outgrew its 32-bit slots");
        component._sceneIndex[list] = static_cast<uint32_t>(slot);
    }
    // While a tree is being built, waking is put off until EndConstruction, so Awake sees the
    // finished fields, children and pose.
    if (_constructionDepth > 0) {
        _pendingAwake.emplace_back(&component);
        return;
    }
    if (component.gameObject().activeInHierarchy()) ActivateComponent(component);
}

// Copies the component's state into the due flags of its hook lists. It must be called after each
// change of _started or _enabledCalled, or the passes go on using the old state.
void Scene::RefreshDue(Component& c) {
    if (!c._hooks) return;
    const bool due = c._started && c._enabledCalled;
    for (int list = 0; list < 3; ++list) {
        if (!(c._hooks & (1 << list))) continue;
        // Checked: during the scene's teardown the lists are already gone.
        HookList& hooks = _hookLists[list];
        const size_t i = c._sceneIndex[list];
        // The slot must still hold this component before its flag is touched.
        if (i < hooks.size() && hooks.component(i) == &c) hooks.SetDue(i, due);
    }
}

// Awake runs once, even on a disabled component, whereas OnEnable also needs _enabled. Flags are
// set before the hooks are called, so a hook that leads back here does not run the same hook
// twice.
void Scene::ActivateComponent(Component& c) {
    if (c._destroyPending) return;
    if (!c._awoken) {
        c._awoken = true;
        Call(c, &Component::Awake, "Awake");
    }
    // Tested after Awake, because Awake itself may have disabled, destroyed or deactivated the
    // component.
    if (c._enabled && !c._enabledCalled && !c._destroyPending &&
        c.gameObject().activeInHierarchy()) {
        c._enabledCalled = true;
        RefreshDue(c);
        Call(c, &Component::OnEnable, "OnEnable");
        if (!c._started) QueueStart(c);
    }
}

// Sends OnDisable only to a component that had OnEnable, so the two stay paired. The due flag is
// cleared before the hook, so the rest of a running pass skips the component.
void Scene::DeactivateComponent(Component& c) {
    if (!c._enabledCalled) return;
    c._enabledCalled = false;
    RefreshDue(c);
    Call(c, &Component::OnDisable, "OnDisable");
}

// The flag keeps a component from being queued twice when it is disabled and enabled again before
// its Start. The queue holds handles, so one destroyed while waiting reads as null.
void Scene::QueueStart(Component& c) {
    if (c._startQueued) return;
    c._startQueued = true;
    _startQueue.emplace_back(&c);
}

void Scene::RunStarts() {
    // Index loop: a Start may add components, which start in this same pass.
    for (size_t i = 0; i < _startQueue.size(); ++i) {
        Component* c = _startQueue[i].Get();
        if (!c) continue;
        // Cleared before the checks: a component that was disabled while waiting is dropped here,
        // and enabling it later can queue it again.
        c->_startQueued = false;
        if (c->_started || !c->_enabledCalled || c->_destroyPending) continue;
        // Set before the call, so a component whose Start throws counts as started and still gets
        // its updates.
        c->_started = true;
        RefreshDue(*c);
        Call(*c, &Component::Start, "Start");
    }
    _startQueue.clear();
}

// With nested scopes, only the outermost end wakes anything: at depth 2 the inner end leaves 1 and
// returns, and the outer end reaches 0.
void Scene::EndConstruction() {
    if (--_constructionDepth > 0) return;
    // The list is moved out first, because an Awake may instantiate a template, whose own scope
    // fills and drains _pendingAwake while this loop runs.
    auto pending = std::move(_pendingAwake);
    _pendingAwake.clear();
    for (auto& handle : pending) {
        Component* c = handle.Get();
        if (c && c->gameObject().activeInHierarchy()) ActivateComponent(*c);
    }
}

// Marks the whole subtree at once, so the Find functions skip it and a second Destroy does
// nothing. The objects stay in memory until ProcessDestroys.
void Scene::Destroy(GameObject* object) {
    if (!object || object->_destroyPending) return;
    object->VisitSubtree(true, [](GameObject& go) {
        go._destroyPending = true;
        return true;
    });
    _destroyObjects.emplace_back(object);
}

void Scene::Destroy(Component* component) {
    if (!component || component->_destroyPending) return;
    component->_destroyPending = true;
    _destroyComponents.emplace_back(component);
}

// Deletes one tree in three passes: disable, OnDestroy, free. Nothing is freed until the hooks of
// the whole tree have run, so they can still reach each other's objects.
void Scene::DestroyNow(GameObject& root) {
    // Disable the whole tree first, then destroy it, so OnDestroy sees every sibling disabled.
    std::vector<GameObject*> tree;
    root.VisitSubtree(true, [&](GameObject& go) {
        tree.push_back(&go);
        return true;
    });
    for (GameObject* go : tree) {
        // By index with the size read anew, as OnDisable may add components and grow the vector.
        for (size_t i = 0; i < go->_components.size(); ++i) {
            Component& c = *go->_components[i];
            DeactivateComponent(c);
            _sequences.StopOwnedBy(c);
        }
    }
    for (GameObject* go : tree) {
        for (size_t i = 0; i < go->_components.size(); ++i) {
            Component& c = *go->_components[i];
            // Set before OnDestroy, so a component that destroys itself there is not queued again.
            c._destroyPending = true;
            if (c._awoken) Call(c, &Component::OnDestroy, "OnDestroy");
        }
    }
    root._transform.DetachFromParent();
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        GameObject* go = *it;
        // The hook lists hold raw pointers, so the components leave them before they are freed.
        for (auto& c : go->_components) Unregister(*c);
        go->_components.clear();
        go->_transform._children.clear();
        if (go->_sceneIndex < _objects.size() && _objects[go->_sceneIndex].get() == go) {
            // The slot is emptied, not erased, so the indices of the other objects stay right
            // until compaction.
            _objects[go->_sceneIndex].reset();
            --_objectCount;
        }
    }
}

void Scene::ProcessDestroys() {
    // Destroying may mark more (OnDestroy can call Destroy): loop until quiet.
    while (!_destroyComponents.empty() || !_destroyObjects.empty()) {
        auto components = std::move(_destroyComponents);
        _destroyComponents.clear();
        // Components go before objects: one destroyed in the same batch as its object is already
        // erased when DestroyNow walks the tree, so its OnDestroy runs once.
        for (auto& handle : components) {
            Component* c = handle.Get();
            // Null when the component was queued from a hook and then went with its object's tree.
            if (!c) continue;
            DeactivateComponent(*c);
            _sequences.StopOwnedBy(*c);
            if (c->_awoken) Call(*c, &Component::OnDestroy, "OnDestroy");
            Unregister(*c);
            auto& owned = c->gameObject()._components;
            std::erase_if(owned, [c](const auto& p) { return p.get() == c; });
        }
        auto objects = std::move(_destroyObjects);
        _destroyObjects.clear();
        DetachDestroyedChildren(objects);
        for (auto& handle : objects) {
            if (GameObject* go = handle.Get()) DestroyNow(*go);
        }
    }
    CompactIfWorthIt();
}

namespace {
// Free slots cost a pass a null check each; compacting costs a pass that renumbers every
// survivor. Compacting once an eighth is free keeps both small.
bool WorthCompacting(size_t free, size_t size) {
    // Up to 256 slots, a single free one is enough. With 1000 slots, 124 free ones (992 < 1000)
    // are left alone and 125 trigger compacting.
    return free > 0 && (size <= 256 || free * 8 >= size);
}
}  // namespace

// Moves slots, so it must not run during a CallHook pass, which walks by slot number.
void Scene::CompactIfWorthIt() {
    const size_t freeObjects = _objects.size() - _objectCount;
    if (WorthCompacting(freeObjects, _objects.size())) {
        // Keeps the survivors' order, so the Find functions go on searching in creation order.
        std::erase_if(_objects, [](const auto& o) { return o == nullptr; });
        for (size_t i = 0; i < _objects.size(); ++i) _objects[i]->_sceneIndex = i;
    }
    for (int list = 0; list < 3; ++list) {
        HookList& hooks = _hookLists[list];
        if (!WorthCompacting(hooks.freeSlots(), hooks.size())) continue;
        hooks.Compact([list](Component& c, size_t slot) {
            c._sceneIndex[list] = static_cast<uint32_t>(slot);
        });
    }
}

void Scene::Unregister(Component& c) {
    for (int list = 0; list < 3; ++list) {
        if (!(c._hooks & (1 << list))) continue;
        HookList& hooks = _hookLists[list];
        const size_t i = c._sceneIndex[list];
        // Frees the slot without shifting the others, so a component's stored slot numbers stay
        // valid.
        if (i < hooks.size() && hooks.component(i) == &c) hooks.Remove(i);
    }
}

void Scene::DetachDestroyedChildren(const std::vector<Handle<GameObject>>& roots) {
    // One pass per surviving parent instead of a search per destroyed child: clearing a room
    // destroys thousands of siblings at once.
    std::vector<Transform*> parents;
    for (const auto& handle : roots) {
        GameObject* go = handle.Get();
        if (!go) continue;
        Transform* parent = go->_transform._parent;
        // A parent that is itself being destroyed is skipped, since its child list goes with it.
        if (parent && !parent->gameObject()._destroyPending) parents.push_back(parent);
    }
    // Sorted so that unique can drop repeats, and each parent's child list is filtered once.
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (Transform* parent : parents) {
        std::erase_if(parent->_children, [](Transform* child) {
            if (!child->gameObject()._destroyPending) return false;
            child->_parent = nullptr;
            return true;
        });
    }
}

void Scene::DestroyAllObjects() {
    for (auto& object : _objects) {
        // Roots are enough, as Destroy marks their subtrees. It only queues, so _objects does not
        // change under the loop.
        if (object && !object->_transform.parent()) Destroy(object.get());
    }
    ProcessDestroys();
}

// Linear search that returns the earliest created match; inactive objects and those waiting for
// destruction are not found.
GameObject* Scene::Find(std::string_view name) const {
    for (const auto& object : _objects) {
        if (object && !object->_destroyPending && object->activeInHierarchy() &&
            object->name() == name)
            return object.get();
    }
    return nullptr;
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
    for (const auto& object : _objects) {
        if (object && !object->_destroyPending && object->activeInHierarchy() &&
            object->tag() == tag)
            return object.get();
    }
    return nullptr;
}

std::vector<GameObject*> Scene::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> result;
    for (const auto& object : _objects) {
        if (object && !object->_destroyPending && object->activeInHierarchy() &&
            object->tag() == tag)
            result.push_back(object.get());
    }
    return result;
}

// ---- templates -----------------------------------------------------------------------------

GameObject* Scene::Instantiate(std::string_view templateName, Transform* parent) {
    // With no pose given, the copy keeps the local pose its factory set.
    return MakeCopy(templateName, parent, nullptr);
}

GameObject* Scene::Instantiate(std::string_view templateName, const glm::vec3& position,
                               const glm::quat& rotation, Transform* parent) {
    const Pose pose{position, rotation};
    return MakeCopy(templateName, parent, &pose);
}

GameObject* Scene::MakeCopy(std::string_view templateName, Transform* parent, const Pose* pose) {
    const auto* factory = _resources->FindTemplate(templateName);
    if (!factory) {
        Log::Error("No template named \"" + std::string(templateName) + "\"");
        return nullptr;
    }
    // The pose is set inside the scope, so the copy's components wake up where it stands.
    ConstructionScope scope(*this);
    GameObject* root = CreateGameObject(std::string(templateName));
    // A factory that throws is logged, and the copy is returned as far as it was built.
    Scene::Guard("template", std::string(templateName), [&] { (*factory)(*root); });
    if (parent) root->_transform.SetParent(parent, false);
    // Comes after parenting and after the factory, so the caller's pose replaces the one the
    // factory set.
    if (pose) root->_transform.SetPositionAndRotation(pose->position, pose->rotation);
    return root;
}

// ---- frames --------------------------------------------------------------------------------

void Scene::CallHook(int list, const char* hookName) {
    // Components added during the pass wait for the next frame (they have not started); slots
    // keep their places until the end of the frame, so the pass goes by slot and takes each
    // component's due flag as it is when its turn comes. Runs may change only at the end of the
    // table, always covering the slots in order. The try block is entered once per run, not
    // once per component; after an exception the pass goes on with the next component.
    HookList& hooks = _hookLists[list];
    // Fixed for the whole pass, so slots appended by a hook lie beyond it, and a run that has
    // grown is cut back to it below.
    const size_t count = hooks.size();
    size_t i = 0;
    for (size_t r = 0; i < count; ++r) {
        // Copied out: a hook may add components, which grows the table of runs. Runs cover the
        // slots in order, so run r starts at slot i.
        const HookList::Run run = hooks.runs()[r];
        const size_t end = std::min<size_t>(run.end, count);
        // Entered again after an exception. If a run covers slots 0 to 9 and slot 4 throws, that
        // is logged, i becomes 5 and a new try block takes 5 to 9.
        while (i < end) {
            try {
                if (run.run) {
                    // Handles the whole run and advances i itself. On a throw, i must stand at the
                    // component that threw, since the handlers below name it and step past it.
                    run.run(hooks, i, end);
                } else {
                    for (; i < end; ++i) {
                        if (hooks.due(i)) hooks.one(i)(*hooks.component(i));
                    }
                }
            } catch (const std::exception& e) {
                Component& current = *hooks.component(i);
                Log::Exception(e.what(), current.TypeName() + "." + hookName + " on \"" +
                                             current.gameObject().name() + "\"");
                ++i;
            } catch (...) {
                Component& current = *hooks.component(i);
                Log::Exception("unknown exception", current.TypeName() + "." + hookName + " on \"" +
                                                        current.gameObject().name() + "\"");
                ++i;
            }
        }
    }
}

void Scene::Frame(float deltaTime) {
    // The cap limits how many fixed steps a long frame can cause, and a negative deltaTime counts
    // as 0. The real time below is not capped.
    const float dt = std::clamp(deltaTime, 0.0f, _time.maximumDeltaTime);
    ++_time.frameCount;
    _time.deltaTime = dt;
    _time.time += dt;
    _time.realtimeSinceStartup =
        _clock ? _clock->Now() - _startRealtime : _time.realtimeSinceStartup + deltaTime;

    for (size_t si = 0; si < _systems.size(); ++si) {
        // By index and by pointer: a hook may add a system.
        SceneSystem* system = _systems[si].system.get();
        Guard("BeginFrame", "scene system", [&] { system->BeginFrame(*this); });
    }

    _accumulator += dt;
    const double frameTime = _time.time;
    // Takes as many whole steps as fit and carries the rest over. With a step of 0.02, a frame of
    // 0.05 runs two and keeps 0.01; the next 0.05 makes 0.06 and runs three. The tiny margin keeps
    // rounding from delaying a step that is due. A step length of 0 turns fixed steps off.
    while (_time.fixedDeltaTime > 0 && _accumulator + 1e-9 >= _time.fixedDeltaTime) {
        _accumulator -= _time.fixedDeltaTime;
        _time.fixedTime += _time.fixedDeltaTime;
        _time.inFixedStep = true;
        // During a step, time and deltaTime show the fixed values, so hooks read the same fields
        // in either kind of update. The frame's values are put back after each step.
        _time.time = _time.fixedTime;
        _time.deltaTime = _time.fixedDeltaTime;
        // New components get Start before their first FixedUpdate. The call after the loop is
        // still needed, as a frame may have no fixed step.
        RunStarts();
        CallHook(2, "FixedUpdate");
        for (size_t si = 0; si < _systems.size(); ++si) {
            // By index and by pointer: a hook may add a system.
            SceneSystem* system = _systems[si].system.get();
            Guard("FixedStep", "scene system",
                  [&] { system->FixedStep(*this, _time.fixedDeltaTime); });
        }
        _time.inFixedStep = false;
        _time.time = frameTime;
        _time.deltaTime = dt;
    }

    RunStarts();
    CallHook(0, "Update");
    // Between the two passes, so LateUpdate sees what both Update and the sequences did.
    _sequences.ResumeFrame();
    CallHook(1, "LateUpdate");
    for (size_t si = 0; si < _systems.size(); ++si) {
        // By index and by pointer: a hook may add a system.
        SceneSystem* system = _systems[si].system.get();
        Guard("Render", "scene system", [&] { system->Render(*this); });
    }
    _sequences.ResumeEndOfFrame();
    // Last of the frame's work, once no pass depends on slots or objects staying put.
    ProcessDestroys();

    if (_reloadPending) {
        // Cleared first, so a Reload called while the old scene is torn down or the new one
        // composed takes effect next frame.
        _reloadPending = false;
        ++_reloadCount;
        _sequences.StopAll();
        DestroyAllObjects();
        // Drops starts queued by the old scene before the new one is composed.
        _startQueue.clear();
        for (size_t si = 0; si < _systems.size(); ++si) {
            // By index and by pointer: a hook may add a system.
            SceneSystem* system = _systems[si].system.get();
            Guard("SceneCleared", "scene system", [&] { system->SceneCleared(*this); });
        }
        Compose();
    }
}

void Scene::RunFrames(int count, float deltaTime) {
    for (int i = 0; i < count; ++i) Frame(deltaTime);
}

void Scene::SetComposition(std::function<void(Scene&)> composition) {
    _composition = std::move(composition);
}

void Scene::Compose() {
    if (!_composition) return;
    // One scope around the whole composition: no Awake runs until all its objects exist. If it
    // throws, what was built stays and is woken.
    ConstructionScope scope(*this);
    Guard("composition", "scene", [&] { _composition(*this); });
}

// Only sets a flag that Frame reads at its end, so a hook may call it, and several calls in one
// frame cause one reload.
void Scene::Reload() {
    _reloadPending = true;
}

}  // namespace tessellon
