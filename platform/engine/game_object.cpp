/*
 * Keeps a game object's tag, layer, components and active state, and passes changes on to its
 * scene. An object is active in the hierarchy when its own flag is set and its parent, if any, is
 * active. That result is cached and pushed down the tree by SetActive and HierarchyChanged,
 * activating or deactivating components on the way.
 */
#include "platform/engine/game_object.h"

#include <functional>
#include <mutex>
#include <unordered_set>

#include "platform/engine/scene.h"

namespace tessellon {

namespace {

// Lets the set be searched by string_view, so looking up a known tag builds no string.
struct TagHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view tag) const {
        return std::hash<std::string_view>{}(tag);
    }
};

// Made once and never destroyed: objects may outlive every static object. Scenes of other
// threads (tests, tools) may tag at the same time.
const std::string* InternTag(std::string_view tag) {
    static std::mutex* mutex = new std::mutex;
    static auto* tags = new std::unordered_set<std::string, TagHash, std::equal_to<>>;
    std::lock_guard lock(*mutex);
    auto it = tags->find(tag);
    if (it == tags->end()) it = tags->emplace(tag).first;
    // Set elements keep their address when the table grows and none is erased, so the pointer
    // stays good.
    return &*it;
}

}  // namespace

const std::string& GameObject::UntaggedTag() {
    static const std::string* untagged = InternTag("Untagged");
    return *untagged;
}

void GameObject::SetTag(std::string_view tag) {
    if (*_tag != tag) _tag = InternTag(tag);
}

GameObject::GameObject(Scene& scene, std::string name)
    : _scene(&scene), _name(std::move(name)), _transform(*this) {}

GameObject::~GameObject() = default;

void GameObject::SetLayer(int layer) {
    if (_layer == layer) return;
    _layer = layer;
    _scene->NotifyLayerChanged(*this);
}

void GameObject::SetLayerRecursively(int layer) {
    VisitSubtree(true, [layer](GameObject& go) {
        go.SetLayer(layer);
        return true;
    });
}

void GameObject::Attach(std::unique_ptr<Component> component, const detail::HookRuns& runs) {
    Component& c = *component;
    // Set before Register, because a hook run from there may already ask for its object.
    c._gameObject = this;
    _components.push_back(std::move(component));
    _scene->Register(c, runs);
}

void GameObject::SetActive(bool active) {
    if (_activeSelf == active) return;
    _activeSelf = active;
    UpdateActiveInHierarchy();
}

void GameObject::HierarchyChanged() {
    UpdateActiveInHierarchy();
}

void GameObject::UpdateActiveInHierarchy() {
    const Transform* parent = _transform.parent();
    const bool active = _activeSelf && (!parent || parent->gameObject()._activeInHierarchy);
    // Descendants depend on this object only through this value, so an unchanged result ends the
    // walk: setting a child active under an inactive parent stops here.
    if (active == _activeInHierarchy) return;
    _activeInHierarchy = active;
    // Index loops: a hook may add components or children.
    for (size_t i = 0; i < _components.size(); ++i) {
        Component& c = *_components[i];
        if (c._destroyPending) continue;
        if (active) {
            if (c._awoken || _scene->_constructionDepth == 0) _scene->ActivateComponent(c);
        } else {
            _scene->DeactivateComponent(c);
            _scene->sequences().StopOwnedBy(c);
        }
    }
    // Children come last because each reads the flag cached above.
    for (size_t i = 0; i < _transform.children().size(); ++i) {
        _transform.children()[i]->gameObject().UpdateActiveInHierarchy();
    }
}

}  // namespace tessellon
