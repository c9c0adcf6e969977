/*
 * Turns the catalogue's brick geometry into export meshes and caches them by prefab name. The
 * complete and the solid variant have separate maps under one mutex, and both go through the same
 * conversion to metres. Entries are never replaced or removed, so later calls for a name share the
 * first call's mesh.
 */
#include "services/backend/export/catalogue_mesh_source.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "assets/brick_dimensions.h"
#include "assets/brick_meshes.h"

namespace tessellon {
namespace {

std::shared_ptr<const ExportMesh> Converted(const Mesh& mesh) {
    auto converted = std::make_shared<ExportMesh>();
    converted->positions.reserve(mesh.positions.size());
    for (const glm::vec3& p : mesh.positions) {
        converted->positions.push_back(p * brick::ModelScale);
    }
    converted->normals = mesh.normals;
    // Keeps one normal per position whatever the source holds: missing ones point up, surplus ones
    // are cut off.
    converted->normals.resize(mesh.positions.size(), glm::vec3(0, 1, 0));
    converted->indices = mesh.indices;
    return converted;
}

std::optional<Mesh> SolidMesh(std::string_view prefabName) {
    const std::optional<ModularBrickModel> model = BuildModularBrickModel(prefabName);
    if (!model) return std::nullopt;
    Mesh solid;
    for (const ModularBrickPart& part : model->parts) {
        // Parts of these two groups are left out; the others are merged into a single mesh.
        if (part.group == BodyGroup || part.group == TubesGroup) continue;
        // The rotation applies first, about the part's own origin, and then the translation moves
        // it into place.
        const glm::mat4 transform = glm::translate(glm::mat4(1.0f), part.localPosition) *
                                    glm::mat4_cast(part.localRotation);
        solid.Append(*part.mesh, transform, Mesh::SubMeshMode::Merge);
    }
    return solid;
}

}  // namespace

std::shared_ptr<const ExportMesh> CatalogueMeshSource::MeshFor(std::string_view prefabName) {
    // Held while the mesh is built too, so two threads asking for a new type cannot both build it.
    std::lock_guard lock(_mutex);
    if (auto found = _meshes.find(prefabName); found != _meshes.end()) {
        return found->second;
    }
    std::shared_ptr<const ExportMesh> result;
    if (std::shared_ptr<const Mesh> mesh = CompleteBrickMesh(prefabName)) {
        result = Converted(*mesh);
    }
    // A null result is stored as well, so an unknown name is looked up in the catalogue only once.
    _meshes.emplace(std::string(prefabName), result);
    return result;
}

std::shared_ptr<const ExportMesh> CatalogueMeshSource::SolidMeshFor(std::string_view prefabName) {
    std::lock_guard lock(_mutex);
    if (auto found = _solidMeshes.find(prefabName); found != _solidMeshes.end()) {
        return found->second;
    }
    std::shared_ptr<const ExportMesh> result;
    if (std::optional<Mesh> mesh = SolidMesh(prefabName)) {
        result = Converted(*mesh);
    }
    _solidMeshes.emplace(std::string(prefabName), result);
    return result;
}

}  // namespace tessellon
