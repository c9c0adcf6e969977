#pragma once

#include <string>
#include <string_view>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace tessellon {

// The kept reference of a scene-wide service: found in the current scene on first use (by tag,
// object name or type), kept, and found again once the kept one has been destroyed or the
// current scene is another one or has been reloaded.
//
// With FindOnce the result of the first search is kept even when nothing was found, until the
// scene changes or reloads; that is how services that search "once" behave. A reload keeps the
// scene and its id but composes every object anew, so it counts as a change: otherwise a
// service found before it would be "searched already" and gone for the rest of the process.
template <class T>
class SceneSingleton {
public:
    enum class Policy { FindAgainWhenGone, FindOnce };

    static T* ByTag(std::string_view tag, Policy policy = Policy::FindAgainWhenGone) {
        return Lookup(policy, [tag](Scene& scene) -> T* {
            GameObject* go = scene.FindWithTag(tag);
            return go ? go->GetComponent<T>() : nullptr;
        });
    }

    static T* ByName(std::string_view name, Policy policy = Policy::FindAgainWhenGone) {
        return Lookup(policy, [name](Scene& scene) -> T* {
            GameObject* go = scene.Find(name);
            return go ? go->GetComponent<T>() : nullptr;
        });
    }

    static T* ByType(Policy policy = Policy::FindAgainWhenGone) {
        return Lookup(policy, [](Scene& scene) { return scene.FindObjectOfType<T>(); });
    }

    // An instance that registers itself when it is created.
    static void Register(T* instance) {
        _instance = Handle<T>(instance);
        _sceneId = instance ? instance->scene().id() : 0;
        _reloads = instance ? instance->scene().reloadCount() : 0;
        _searched = instance != nullptr;
    }

    static void Forget() {
        _instance.Reset();
        _searched = false;
        _sceneId = 0;
        _reloads = 0;
    }

private:
    template <class Finder>
    static T* Lookup(Policy policy, Finder&& find) {
        Scene* scene = Scene::Current();
        if (!scene) return nullptr;
        if (_sceneId != scene->id() || _reloads != scene->reloadCount()) {
            _instance.Reset();
            _searched = false;
            _sceneId = scene->id();
            _reloads = scene->reloadCount();
        }
        if (T* kept = _instance.Get()) return kept;
        if (policy == Policy::FindOnce && _searched) return nullptr;
        _searched = true;
        _instance = Handle<T>(find(*scene));
        return _instance.Get();
    }

    static inline Handle<T> _instance;
    static inline uint64_t _sceneId = 0;
    static inline int _reloads = 0;
    static inline bool _searched = false;
};

}  // namespace tessellon
