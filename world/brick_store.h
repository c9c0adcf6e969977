#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "snapping/brick_world_services.h"

namespace tessellon {

class GameObject;
class Text;

// The registry of bricks by uuid: placed bricks and, while a brick is held, the held brick. It
// refers to the objects and never destroys one when an entry is replaced or deleted, except in
// ClearAndRemoveFromWorld. An entry whose object was destroyed without a Delete reads as
// absent. The count text shows the number of entries after every change. One per scene, found
// by type. Main thread only.
class BrickStore final : public BrickRegistry {
public:
    using Map = std::unordered_map<std::string, Handle<GameObject>>;

    bool _debug = false;  // scene setting: log every put and delete
    Handle<Text> brickCountText;

    static BrickStore* GetInstance();
    // Registers itself.
    void Awake() override;

    void Put(const std::string& key, GameObject* brick) override;
    // Null when the key is absent or its object is gone.
    GameObject* Get(std::string_view key) const override;
    void Delete(const std::string& key) override;
    // Live views of the map: entries may hold objects that are gone.
    const Map& Values() const { return _dict; }
    const Map& Keys() const { return _dict; }
    std::size_t Count() const { return _dict.size(); }
    // Room for that many more bricks without a rehash (a room download knows its size).
    void Reserve(std::size_t more) { _dict.reserve(_dict.size() + more); }

    // Starts the delayed removal of every stored brick that still exists and has a brick
    // behaviour, then empties the store; the count reads "0" at once.
    void ClearAndRemoveFromWorld();
    void UpdateTableText();

private:
    Map _dict;
};

}  // namespace tessellon
