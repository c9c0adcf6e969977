#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/render/mesh.h"

namespace tessellon {

class GameObject;

// The translucent preview of a brick at its snap position: a copy of the template "BrickGhost"
// whose first mesh holder shows the brick type's complete mesh. Meshes are loaded from the
// current scene's resources once per type and kept for the program's life. Main thread only.
class BrickGhosts {
public:
    static constexpr std::string_view GhostTemplateName = "BrickGhost";

    BrickGhosts() = delete;

    // Whether the current scene's resources have the ghost template (looked up on first use).
    static bool GetGhostPrefab();
    // The complete mesh of the type, cached by name; an unknown name caches (and yields) null.
    static std::shared_ptr<const Mesh> GetBrickMesh(std::string_view prefabName);
    // A new ghost showing the type's mesh; the caller owns and destroys it. Null (logged) when
    // there is no ghost template or no current scene.
    static GameObject* GhostForBrick(std::string_view prefabName);

    static inline std::map<std::string, std::shared_ptr<const Mesh>, std::less<>> MeshCache;

private:
    static inline bool _ghostPrefabLooked = false;
    static inline bool _ghostPrefab = false;
};

}  // namespace tessellon
