/*
 * Keeps the uuid-to-object map that other brick code looks bricks up in. Put, Delete and
 * ClearAndRemoveFromWorld change the map and then refresh the count text, while Get filters out
 * objects that are gone or going.
 */
#include "world/brick_store.h"

#include "common/scene_singleton.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/ui/widgets.h"
#include "snapping/brick_attach.h"
#include "world/brick_destroyer.h"

namespace tessellon {

BrickStore* BrickStore::GetInstance() {
    return SceneSingleton<BrickStore>::ByType(SceneSingleton<BrickStore>::Policy::FindOnce);
}

void BrickStore::Awake() {
    SceneSingleton<BrickStore>::Register(this);
}

void BrickStore::Put(const std::string& key, GameObject* brick) {
    // An existing key gets the new handle, so the count stays the same.
    _dict.insert_or_assign(key, Handle<GameObject>(brick));
    if (_debug) {
        Log::Info("Putting " + key);
        Log::Info("Dict size: " + std::to_string(_dict.size()));
    }
    UpdateTableText();
}

GameObject* BrickStore::Get(std::string_view key) const {
    // The map is keyed by std::string, so the view is copied for the lookup.
    auto it = _dict.find(std::string(key));
    if (it == _dict.end()) return nullptr;
    GameObject* object = it->second.Get();
    // An object already marked for destruction counts as absent, even while its handle still
    // resolves.
    return object && !object->destroyPending() ? object : nullptr;
}

void BrickStore::Delete(const std::string& key) {
    if (_debug) Log::Info("Deleting " + key);
    // Erasing an unknown key does nothing.
    _dict.erase(key);
    UpdateTableText();
}

void BrickStore::ClearAndRemoveFromWorld() {
    BrickDestroyer* destroyer = BrickDestroyer::GetInstance();
    for (const auto& [key, handle] : _dict) {
        GameObject* brick = handle.Get();
        if (!brick || !brick->GetComponent<BrickAttach>()) continue;
        if (destroyer) {
            destroyer->DelayedDestroy(brick);
        } else {
            brick->scene().Destroy(brick);
        }
    }
    // Drops skipped entries too: of three entries, one dead and one without a BrickAttach, one
    // brick is removed and the count still goes to 0.
    _dict.clear();
    UpdateTableText();
}

void BrickStore::UpdateTableText() {
    if (Text* text = brickCountText.Get()) text->SetText(std::to_string(_dict.size()));
}

}  // namespace tessellon
