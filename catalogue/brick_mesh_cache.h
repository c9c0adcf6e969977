#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/render/mesh.h"

namespace tessellon {

// The assembled placed-brick meshes by key (type name plus the covering pattern, or plus
// "perfmode"), shared by every brick with the same key. The meshes were built for one
// performance mode; a change of the mode empties the cache and rebuilds every stored brick.
// One per scene: registers itself when created, else found by type. Main thread only.
class BrickMeshCache final : public Component {
public:
    static BrickMeshCache* GetInstance();

    // Registers itself and takes the current performance mode.
    void Awake() override;

    // The mesh under the key, or null.
    std::shared_ptr<const Mesh> Get(std::string_view key) const;
    // Stores (or replaces) the mesh under the key.
    void Put(std::string key, std::shared_ptr<const Mesh> mesh);
    void Clear() { _meshCache.clear(); }

    // The handler of a performance-mode change: with the mode the meshes were built for,
    // nothing; otherwise the mode is taken, the cache emptied and the geometry of every stored
    // brick rebuilt at once.
    void ClearCacheAndRecalculateMeshes(bool perfModeEnabled);

    bool perfMode() const { return _perfMode; }
    const std::map<std::string, std::shared_ptr<const Mesh>, std::less<>>& meshes() const {
        return _meshCache;
    }

private:
    std::map<std::string, std::shared_ptr<const Mesh>, std::less<>> _meshCache;
    bool _perfMode = false;
};

}  // namespace tessellon
