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
//   - for each, a function that calls the hook of its concrete type directly (no virtual call);
//   - the slots cut into runs: a long run of neighbours of one type has one function that calls
//     the hook on all of them in a loop (an empty hook then costs nothing); the neighbours in
//     between, of mixed types, are called one by one.
// Slots of destroyed components read as not due and are dropped by Compact. Owned by the scene.
class HookList {
public:
    // Calls the hook on the due components in [i, end), all of one type, advancing i. When a
    // hook throws, i is the slot of the component that threw.
    using RunFn = void (*)(HookList& list, size_t& i, size_t end);
    // Calls the hook on one component.
    using OneFn = void (*)(Component& component);
    struct Hook {
        RunFn run = nullptr;
        OneFn one = nullptr;
    };

    // A run of slots: of one type when run is set, else of mixed types.
    struct Run {
        RunFn run;
        uint32_t begin;
        uint32_t end;
    };
    // Neighbours of one type form a run of their own from this many on.
    static constexpr uint32_t LongRun = 8;

    size_t size() const { return _components.size(); }
    Component* component(size_t slot) const { return _components[slot]; }
    bool due(size_t slot) const { return _due[slot] != 0; }
    OneFn one(size_t slot) const { return _hooks[slot].one; }
    const std::vector<Run>& runs() const { return _runs; }
    size_t freeSlots() const { return _free; }

    // Appends a component; returns its slot. It is not due yet.
    size_t Add(Component* component, const Hook& hook) {
        const size_t slot = _components.size();
        _components.push_back(component);
        _due.push_back(0);
        _hooks.push_back(hook);
        Extend(hook.run);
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
        _sameType = 0;
        for (size_t from = 0; from < _components.size(); ++from) {
            Component* c = _components[from];
            if (!c) continue;
            if (to != from) {
                _components[to] = c;
                _due[to] = _due[from];
                _hooks[to] = _hooks[from];
                moved(*c, to);
            }
            ExtendAt(to, _hooks[to].run);
            ++to;
        }
        _components.resize(to);
        _due.resize(to);
        _hooks.resize(to);
        _free = 0;
    }
    void Clear() {
        _components.clear();
        _due.clear();
        _hooks.clear();
        _runs.clear();
        _sameType = 0;
        _free = 0;
    }

    template <class T, void (*Call)(T&)>
    static void RunOf(HookList& list, size_t& i, size_t end) {
        // By index into the vectors: a hook may add components, which may move them.
        for (; i < end; ++i) {
            if (list._due[i]) Call(*static_cast<T*>(list._components[i]));
        }
    }
    template <class T, void (*Call)(T&)>
    static void OneOf(Component& component) {
        Call(static_cast<T&>(component));
    }

private:
    void Extend(RunFn run) { ExtendAt(_components.size() - 1, run); }
    // Adds the slot just appended (or just compacted into place) to the runs; slots before it
    // are in the runs already.
    void ExtendAt(size_t slot, RunFn run) {
        const auto at = static_cast<uint32_t>(slot);
        _sameType = slot > 0 && _hooks[slot - 1].run == run ? _sameType + 1 : 1;
        if (!_runs.empty() && _runs.back().run == run) {
            ++_runs.back().end;  // a long run of this type goes on
            return;
        }
        if (_runs.empty() || _runs.back().run != nullptr) {
            _runs.push_back({nullptr, at, at + 1});
        } else {
            ++_runs.back().end;
        }
        if (_sameType < LongRun) return;
        // The last LongRun slots of the mixed run share a type: they become a run of their own.
        Run& mixed = _runs.back();
        const uint32_t begin = at + 1 - LongRun;
        mixed.end = begin;
        if (mixed.begin == mixed.end) _runs.pop_back();
        _runs.push_back({run, begin, at + 1});
    }

    std::vector<Component*> _components;
    std::vector<uint8_t> _due;
    std::vector<Hook> _hooks;
    std::vector<Run> _runs;
    uint32_t _sameType = 0;  // how many slots at the end share the last one's type
    size_t _free = 0;
};

}  // namespace tessellon
