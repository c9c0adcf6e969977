#pragma once

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"

namespace tessellon {

class BrickAttach;
class GameObject;
class MeshRenderer;

// What a chunk keeps of one placed brick: its object (which tells whether the brick still
// exists), the renderer switched by distance and the brick behaviour whose connectors are
// switched by range (as records or as objects, see BrickAttach::SetConnectorsOutOfRenderDistance).
// The renderer and the behaviour belong to the brick's object tree; they are used only while
// the object exists.
struct ChunkedBrick {
    Handle<GameObject> BrickObject;
    MeshRenderer* BrickRenderer = nullptr;
    BrickAttach* Attach = nullptr;

    bool Exists() const { return BrickObject.Get() != nullptr; }
};

}  // namespace tessellon
