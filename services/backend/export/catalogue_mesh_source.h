#pragma once

#include <map>
#include <mutex>
#include <string>

#include "services/backend/export/brick_mesh_source.h"

namespace tessellon {

// The brick-geometry meshes: each catalogue type's complete mesh (studs, tubes, body), scaled
// from model units to metres. Built once per type; thread-safe.
class CatalogueMeshSource final : public BrickMeshSource {
public:
    std::shared_ptr<const ExportMesh> MeshFor(std::string_view prefabName) override;
    // The studs and any leaves or relief on the closed body.
    std::shared_ptr<const ExportMesh> SolidMeshFor(std::string_view prefabName) override;

private:
    std::mutex _mutex;
    std::map<std::string, std::shared_ptr<const ExportMesh>, std::less<>> _meshes;
    std::map<std::string, std::shared_ptr<const ExportMesh>, std::less<>> _solidMeshes;
};

}  // namespace tessellon
