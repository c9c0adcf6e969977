#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "services/backend/export/brick_mesh_source.h"
#include "services/backend/storage/storage_types.h"

namespace tessellon {

// What an STL file holds: its triangles, and the types whose solid mesh was not closed (each
// once, sorted); their bricks are written all the same, for the slicer to mend.
struct StlSummary {
    std::uint64_t triangles = 0;
    std::vector<std::string> openTypes;
};

// Writes a room as one binary STL for a 3D printer: every brick's solid mesh at real toy size
// in millimetres (a stud pitch 8, a brick 9.6 high), z up, the floor at z = 0, triangles
// counter-clockwise seen from outside with their normals outward. Each type's mesh is welded
// once (vertices in one 0.1 micrometre cell become one), so that its closed shells stay closed
// after the brick's pose; degenerate triangles are dropped. Triangles go to the file as they
// are made, so memory stays at one brick's worth whatever the room's size. Bricks whose type has
// no mesh are left out. Throws std::runtime_error when the file cannot be written or would
// hold more triangles than STL can count.
StlSummary WriteStl(const std::filesystem::path& file, const std::string& roomCode,
                    const std::vector<BrickValues>& bricks, BrickMeshSource& meshes);

}  // namespace tessellon
