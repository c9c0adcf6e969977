#pragma once

#include <cstdint>
#include <string>

#include "common/brick.h"

namespace tessellon {

class GameObject;

// Turns a brick record into a placed brick: a copy of the type's placed-brick template at the
// record's pose (a child of the avatar's head for a head-parented record), coloured, registered
// in the brick store under its uuid, queued for its geometry, with a click unless a room is
// loading, and with its neighbours queued when recalculateMesh is set.
//
// A record that cannot be made is refused before anything exists: an unknown type, a legacy
// material id outside 0..14, or a head client with no avatar logs an error and yields null,
// with nothing created or registered. Main thread only.
class PlacedBrickCreator {
public:
    PlacedBrickCreator() = delete;

    // Takes the record's fields, with the head client only when usingHeadStuff is set. Any
    // record with the fields of Brick will do (the room download keeps its own copy of
    // the record type).
    template <class Record = Brick>
    static GameObject* CreateFromBrickObject(const Record& brick, bool recalculateMesh) {
        return CreateFromAttributes(
            brick.matId, brick.type, brick.pos.x, brick.pos.y, brick.pos.z, brick.rot.x,
            brick.rot.y, brick.rot.z, brick.rot.w, brick.uuid, brick.color, brick.usingNewColor,
            brick.usingHeadStuff ? brick.headClientId : -1, recalculateMesh);
    }
    static GameObject* CreateFromAttributes(std::int32_t matId, const std::string& type, float x,
                                            float y, float z, float rotX, float rotY, float rotZ,
                                            float rotW, const std::string& uuid, std::int32_t color,
                                            bool usingNewColor, std::int32_t headClientId,
                                            bool recalculateMesh);
};

}  // namespace tessellon
