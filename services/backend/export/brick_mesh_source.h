#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

namespace tessellon {

// A brick type's complete mesh for export: triangles in the brick's local space, in metres,
// in the game's axes (y up, left-handed: x right, z forward).
struct ExportMesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;      // one per position
    std::vector<std::uint32_t> indices;  // three per triangle, clockwise seen from outside
};

// Where the export takes brick meshes from. Thread-safe; called from the export worker.
class BrickMeshSource {
public:
    virtual ~BrickMeshSource() = default;
    // The mesh of the type (a catalogue prefab name), or null when the type has none.
    virtual std::shared_ptr<const ExportMesh> MeshFor(std::string_view prefabName) = 0;
    // The type as one solid to print: closed underneath, so without the tubes a printer could
    // not reach. Every shell of it is closed. By default the complete mesh.
    virtual std::shared_ptr<const ExportMesh> SolidMeshFor(std::string_view prefabName) {
        return MeshFor(prefabName);
    }
};

// Stands in for the modelled meshes: a box of the brick's footprint ("4x2" is 4 by 2 studs;
// other names give one stud) and a brick's height, centred on the origin.
class BoxMeshSource final : public BrickMeshSource {
public:
    std::shared_ptr<const ExportMesh> MeshFor(std::string_view prefabName) override;
};

// A box mesh of the given size centred on the origin; for the box source and tests.
std::shared_ptr<const ExportMesh> MakeBoxMesh(glm::vec3 size);

}  // namespace tessellon
