#pragma once

#include <memory>
#include <typeinfo>

#include "platform/engine/assert.h"

namespace tessellon {

class Object;

// Shared between an object and every handle to it; cleared when the object is destroyed, which
// is how a handle learns that its target is gone.
struct ObjectAnchor {
    Object* target;
};

// Base of everything the scene owns (game objects, transforms, components). Not copyable: the
// scene holds the only owning pointer, everyone else holds a Handle.
class Object {
public:
    Object() = default;
    virtual ~Object() {
        if (_anchor) _anchor->target = nullptr;
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Made when the first handle is: most transforms and many components never get one, and a
    // city of bricks has millions of them. Main thread only, like handles.
    const std::shared_ptr<ObjectAnchor>& Anchor() const {
        if (!_anchor) {
            _anchor = std::make_shared<ObjectAnchor>(ObjectAnchor{const_cast<Object*>(this)});
        }
        return _anchor;
    }

private:
    mutable std::shared_ptr<ObjectAnchor> _anchor;
};

// A weak reference to a scene object or component. Reads as absent (null) once the target has
// been destroyed; never keeps the target alive. Cheap to copy.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* target) : _anchor(target ? static_cast<const Object*>(target)->Anchor() : nullptr) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& other) : Handle(other.Get()) {}

    T* Get() const {
        if (!_anchor || !_anchor->target) return nullptr;
        return static_cast<T*>(_anchor->target);
    }
    // Dereferencing a handle whose target is gone is a programmer error: check it first.
    T* operator->() const {
        T* target = Get();
        TESSELLON_ASSERT(target != nullptr, "a handle whose target is gone was dereferenced");
        return target;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Handle& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    void Reset() { _anchor.reset(); }

private:
    std::shared_ptr<ObjectAnchor> _anchor;
};

// Handle<T> from a pointer to a base when the dynamic type is T, else an empty handle.
template <class T, class U>
Handle<T> HandleCast(U* object) {
    return Handle<T>(dynamic_cast<T*>(object));
}

}  // namespace tessellon
