/*
 * Ties a component to its object and scene, and handles its enabled switch, its sequences and a
 * readable type name. Everything is reached through the owning game object, so the accessors and
 * sequence calls need an attached component. The switch only decides when to ask the scene for
 * activation or deactivation.
 */
#include "platform/engine/component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace tessellon {

Component::~Component() = default;

Transform& Component::transform() const {
    return _gameObject->transform();
}
Scene& Component::scene() const {
    return _gameObject->scene();
}
const Time& Component::time() const {
    return _gameObject->scene().time();
}

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) return;
    _enabled = enabled;
    if (_destroyPending || !_gameObject) return;
    Scene& s = scene();
    if (enabled) {
        // While a tree is under construction, a component that has not awoken is left alone here;
        // one already awoken is activated at once.
        if (_gameObject->activeInHierarchy() && (_awoken || s._constructionDepth == 0)) {
            s.ActivateComponent(*this);
        }
    } else {
        s.DeactivateComponent(*this);
    }
}

bool Component::isActiveAndEnabled() const {
    return _enabled && !_destroyPending && _gameObject && _gameObject->activeInHierarchy();
}

SequenceHandle Component::StartSequence(Sequence sequence) {
    return scene().sequences().Start(*this, std::move(sequence));
}

void Component::StopSequence(const SequenceHandle& sequence) {
    if (sequence) scene().sequences().Stop(sequence.state());
}

void Component::StopAllSequences() {
    scene().sequences().StopOwnedBy(*this);
}

std::string Component::TypeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // The prefix is 11 characters long, so tessellon::Collider reads as Collider.
    if (name.rfind("tessellon::", 0) == 0) name.erase(0, 11);
    return name;
}

}  // namespace tessellon
