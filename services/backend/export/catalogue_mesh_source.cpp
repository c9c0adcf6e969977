#include "services/backend/export/catalogue_mesh_source.h"

#include "assets/brick_dimensions.h"
#include "assets/brick_meshes.h"

namespace tessellon {

std::shared_ptr<const ExportMesh> CatalogueMeshSource::MeshFor(std::string_view prefabName) {
    std::lock_guard lock(_mutex);
    if (auto found = _meshes.find(prefabName); found != _meshes.end()) {
        return found->second;
    }
    std::shared_ptr<const ExportMesh> result;
    if (std::shared_ptr<const Mesh> mesh = CompleteBrickMesh(prefabName)) {
        auto converted = std::make_shared<ExportMesh>();
        converted->positions.reserve(mesh->positions.size());
        for (const glm::vec3& p : mesh->positions) {
            converted->positions.push_back(p * brick::ModelScale);
        }
        converted->normals = mesh->normals;
        converted->normals.resize(mesh->positions.size(), glm::vec3(0, 1, 0));
        converted->indices = mesh->indices;
        result = std::move(converted);
    }
    _meshes.emplace(std::string(prefabName), result);
    return result;
}

}  // namespace tessellon
