#pragma once

namespace tessellon {

class Resources;

// Adds the complete mesh of every catalogue type to the resources under
// "BrickModels/" + its CompleteMeshPath (a shared, immutable Mesh), so that the catalogue can
// load each by path. Calling it again replaces the entries with the same shared meshes.
void RegisterBrickMeshes(Resources& resources);

}  // namespace tessellon
