/*
 * Walks the brick catalogue and registers each type's cached complete mesh under its resource
 * path, passing over a type for which CompleteBrickMesh finds no shape.
 */
#include "assets/brick_mesh_registry.h"

#include <string>

#include "assets/brick_meshes.h"
#include "catalogue/brick_catalogue_table.h"
#include "platform/engine/resources.h"

namespace tessellon {

void RegisterBrickMeshes(Resources& resources) {
    for (const BrickCatalogueEntry& entry : BrickCatalogueTable()) {
        std::shared_ptr<const Mesh> mesh = CompleteBrickMesh(entry.prefabName);
        if (mesh == nullptr) continue;
        resources.Add<Mesh>("BrickModels/" + std::string(entry.completeMeshPath), std::move(mesh));
    }
}

}  // namespace tessellon
