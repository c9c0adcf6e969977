#pragma once

#include <cstddef>

#include "platform/render/mesh.h"

namespace tessellon {

// Makes a mesh cheaper to draw without changing what it shows: vertices identical in position,
// normal and UV are welded into one, vertices no triangle uses are dropped, each sub-mesh's
// triangles are reordered for the vertex cache and against overdraw, and the vertex stream is
// reordered for fetch. Every sub-mesh keeps exactly its set of triangles (each with its winding)
// and its place in the index list. A mesh that is not well formed is left unchanged and false
// is returned (with a logged error).
bool OptimizeMesh(Mesh& mesh);

// The bytes the mesh's vertex and index data take in memory (streams, indices, sub-mesh list).
std::size_t MeshMemoryBytes(const Mesh& mesh);

}  // namespace tessellon
