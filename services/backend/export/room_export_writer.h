#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "services/backend/export/brick_mesh_source.h"
#include "services/backend/storage/storage_types.h"

namespace tessellon {

// The files one export writes, in the order the download page lists them.
std::vector<std::string> ExportFileNames(const std::string& roomCode);

// Writes a room as <code>.gltf (glTF 2.0, buffers embedded; one node per brick, one material
// per colour), <code>.obj and <code>.mtl, <code>.ldr (LDraw, see ldraw_writer.h) and <code>.stl
// (a solid to print, see stl_writer.h) into directory, which must not exist yet. The
// game's left-handed axes become the files' right-handed ones by mirroring z, so the model
// looks the same (y up, metres). Files are written to a sibling temporary directory first
// and renamed into place, so the directory appears complete or not at all. Bricks whose type
// has no mesh are left out. Throws std::runtime_error when a file cannot be written.
void WriteRoomExport(const std::filesystem::path& directory, const std::string& roomCode,
                     const std::vector<BrickValues>& bricks, BrickMeshSource& meshes);

}  // namespace tessellon
