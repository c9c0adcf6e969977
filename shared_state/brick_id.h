#pragma once

#include <string>

namespace tessellon {

// Makes brick uuids: random (version 4) GUIDs in their 36-character lower-case form
// ("8-4-4-4-12" hexadecimal digits). Uniqueness rests on randomness alone: no counter, prefix or
// client id, no check against the bricks already in the room. Safe to call any number of times
// per frame and from any thread.
class BrickId {
public:
    BrickId() = delete;
    static std::string FetchNewBrickID();
};

}  // namespace tessellon
