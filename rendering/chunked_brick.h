#pragma once

#include <memory>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"

namespace tessellon {

class GameObject;
class LegoConnectorScript;
class MeshRenderer;

// What a chunk keeps of one placed brick: its object (which tells whether the brick still
// exists), the renderer switched by distance and the connectors switched by range: all male
// connectors, then all female ones, in the brick's order (shared by the copies that the
// connector tasks hold). The renderer and connectors belong to the brick's object tree; they
// are used only while the object exists.
struct ChunkedBrick {
    Handle<GameObject> BrickObject;
    MeshRenderer* BrickRenderer = nullptr;
    std::shared_ptr<const std::vector<LegoConnectorScript*>> ConnectorScripts;

    bool Exists() const { return BrickObject.Get() != nullptr; }
};

}  // namespace tessellon
