#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/component_pool.h"
#include "platform/engine/hook_list.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"

namespace tessellon {

class Scene;

namespace detail {
// The direct calls of a concrete component type's per-frame hooks, for the scene's hook lists;
// empty for a hook the type does not override (the scene never visits it for that hook). The
// dynamic type of a component is the type AddComponent was given, so a qualified call reaches
// the same override a virtual call would.
struct HookRuns {
    HookList::Hook update;
    HookList::Hook lateUpdate;
    HookList::Hook fixedUpdate;
};
template <class T>
void CallUpdate(T& component) {
    component.T::Update();
}
template <class T>
void CallLateUpdate(T& component) {
    component.T::LateUpdate();
}
template <class T>
void CallFixedUpdate(T& component) {
    component.T::FixedUpdate();
}
template <class T, void (*Call)(T&)>
constexpr HookList::Hook HookOf() {
    return {&HookList::RunOf<T, Call>, &HookList::OneOf<T, Call>};
}
template <class T>
HookRuns HookRunsOf() {
    // A type that names a hook itself (or through a base below Component) overrides it.
    HookRuns runs;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>)
        runs.update = HookOf<T, &CallUpdate<T>>();
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>)
        runs.lateUpdate = HookOf<T, &CallLateUpdate<T>>();
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>)
        runs.fixedUpdate = HookOf<T, &CallFixedUpdate<T>>();
    return runs;
}
}  // namespace detail

// A scene object: name, tag, layer, active flag, a transform and components. Made and owned by
// the Scene (Scene::CreateGameObject, templates); destroyed with Scene::Destroy at the end of
// the frame, together with its children.
class GameObject final : public Object {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject() override;

    // From the component pools, like components: a brick's objects and its components lie
    // together, without a heap block's bookkeeping each.
    static void* operator new(std::size_t size) { return detail::AllocateComponent(size); }
    static void operator delete(void* block, std::size_t size) noexcept {
        detail::FreeComponent(block, size);
    }

    Scene& scene() const { return *_scene; }
    Transform& transform() { return _transform; }
    const Transform& transform() const { return _transform; }

    const std::string& name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    const std::string& tag() const { return *_tag; }
    // Tags are few and shared by many objects (every connector has one): each distinct tag is
    // kept once for the life of the program, and an object points to it.
    void SetTag(std::string_view tag);
    bool CompareTag(std::string_view tag) const { return *_tag == tag; }
    int layer() const { return _layer; }
    // Announced through Scene::layerChanged when it changes.
    void SetLayer(int layer);
    // Sets the layer of this object and every descendant.
    void SetLayerRecursively(int layer);

    bool activeSelf() const { return _activeSelf; }
    bool activeInHierarchy() const { return _activeInHierarchy; }
    void SetActive(bool active);
    // True from Scene::Destroy until the object is gone at the end of the frame.
    bool destroyPending() const { return _destroyPending; }

    // Adds a component; it is awoken at once unless the object is inactive or a template copy is
    // being built (then when the copy is complete).
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        Attach(std::move(component), detail::HookRunsOf<T>());
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (const auto& c : _components) {
            if (c->_destroyPending) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }

    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> result;
        for (const auto& c : _components) {
            if (c->_destroyPending) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) result.push_back(t);
        }
        return result;
    }

    // This object first, then its descendants depth first in hierarchy order. Inactive objects
    // are skipped unless includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) {
        T* found = nullptr;
        VisitSubtree(includeInactive, [&](GameObject& go) {
            found = go.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }

    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> result;
        VisitSubtree(includeInactive, [&](GameObject& go) {
            for (T* t : go.GetComponents<T>()) result.push_back(t);
            return true;
        });
        return result;
    }

    // This object first, then its ancestors.
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &_transform; t; t = t->parent()) {
            if (T* found = t->gameObject().GetComponent<T>()) return found;
        }
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return _components; }

    // Calls visit(object) for this object and its descendants depth first in hierarchy order,
    // stopping when visit returns false. Returns false when stopped.
    template <class F>
    bool VisitSubtree(bool includeInactive, F&& visit) {
        if (!includeInactive && !_activeInHierarchy) return true;
        if (!visit(*this)) return false;
        for (Transform* child : _transform.children()) {
            if (!child->gameObject().VisitSubtree(includeInactive, visit)) return false;
        }
        return true;
    }

private:
    friend class Scene;
    friend class Transform;
    friend class Component;

    static const std::string& UntaggedTag();
    void Attach(std::unique_ptr<Component> component, const detail::HookRuns& runs);
    void HierarchyChanged();
    void UpdateActiveInHierarchy();

    Scene* _scene;
    std::string _name;
    const std::string* _tag = &UntaggedTag();
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = true;
    bool _destroyPending = false;
    size_t _sceneIndex = 0;
    Transform _transform;
    std::vector<std::unique_ptr<Component>> _components;
};

template <class T>
T* Component::GetComponent() const {
    return _gameObject->GetComponent<T>();
}

}  // namespace tessellon
