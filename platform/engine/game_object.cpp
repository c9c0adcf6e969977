#include "platform/engine/game_object.h"

#include "platform/engine/scene.h"

namespace tessellon {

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
    for (size_t i = 0; i < _transform.children().size(); ++i) {
        _transform.children()[i]->gameObject().UpdateActiveInHierarchy();
    }
}

}  // namespace tessellon
