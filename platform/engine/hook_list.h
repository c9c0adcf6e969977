#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessellon {

class Component;

// The components of one per-frame hook (Update, LateUpdate or FixedUpdate) in the order they
// were added, and what a pass over them needs kept beside them, so that the pass reads small
// contiguous arrays and touches a component only to call it:
//   - whether each is due now (started, enabled and active), kept current by the scene;
//   - runs of neighbours of one concrete type, each with a function that calls the hook on them
//     directly (no virtual call; an empty hook costs nothing).
// Slots of destroyed components read as not due and are dropped by Compact. Owned by the scene.
class HookList {
public:
    // Calls the hook on the due components in [i, end), advancing i. When a hook throws, i is the
    // slot of the component that threw.
    using RunFn = void (*)(HookList& list, size_t& i, size_t end);

    struct Run {
        size_t begin;
        size_t end;
        RunFn fn;
    };

    size_t size() const { return _components.size(); }
    Component* component(size_t slot) const { return _components[slot]; }
    bool due(size_t slot) const { return _due[slot] != 0; }
    const std::vector<Run>& runs() const { return _runs; }
    size_t freeSlots() const { return _free; }

    // Appends a component; returns its slot. It is not due yet.
    size_t Add(Component* component, RunFn fn) {
        const size_t slot = _components.size();
        _components.push_back(component);
        _due.push_back(0);
        _fns.push_back(fn);
        if (!_runs.empty() && _runs.back().fn == fn && _runs.back().end == slot)
            ++_runs.back().end;
        else
            _runs.push_back({slot, slot + 1, fn});
        return slot;
    }
    void SetDue(size_t slot, bool due) { _due[slot] = due ? 1 : 0; }
    void Remove(size_t slot) {
        _components[slot] = nullptr;
        _due[slot] = 0;
        ++_free;
    }
    // Drops the slots of removed components. Calls moved(component, newSlot) for each component
    // whose slot changed.
    template <class Moved>
    void Compact(Moved&& moved) {
        size_t to = 0;
        _runs.clear();
        for (size_t from = 0; from < _components.size(); ++from) {
            Component* c = _components[from];
            if (!c) continue;
            if (to != from) {
                _components[to] = c;
                _due[to] = _due[from];
                _fns[to] = _fns[from];
                moved(*c, to);
            }
            if (!_runs.empty() && _runs.back().fn == _fns[to])
                ++_runs.back().end;
            else
                _runs.push_back({to, to + 1, _fns[to]});
            ++to;
        }
        _components.resize(to);
        _due.resize(to);
        _fns.resize(to);
        _free = 0;
    }
    void Clear() {
        _components.clear();
        _due.clear();
        _fns.clear();
        _runs.clear();
        _free = 0;
    }

    // The run function of a concrete component type T for the hook Call names.
    template <class T, void (*Call)(T&)>
    static void RunOf(HookList& list, size_t& i, size_t end) {
        // By index into the vectors: a hook may add components, which may move them.
        for (; i < end; ++i) {
            if (list._due[i]) Call(*static_cast<T*>(list._components[i]));
        }
    }

private:
    std::vector<Component*> _components;
    std::vector<uint8_t> _due;
    std::vector<RunFn> _fns;
    std::vector<Run> _runs;
    size_t _free = 0;
};

}  // namespace tessellon
