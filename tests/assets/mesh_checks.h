#pragma once

#include <string>
#include <vector>

#include "platform/render/mesh.h"

namespace tessellon::testing {

// Faults found in a mesh; empty when it is sound. Each check names the first offender.
struct MeshFaults {
    std::vector<std::string> faults;
    bool Ok() const { return faults.empty(); }
    std::string Text() const;
};

// Streams and sub-meshes agree, no triangle is degenerate, normals are unit length and agree
// with the winding of their triangles.
MeshFaults CheckSurface(const Mesh& mesh, float minTriangleArea);

// Every edge (by exact vertex position) is walked once in each direction, so that the mesh is
// made of closed, consistently wound shells; each shell encloses positive volume (faces out).
MeshFaults CheckClosedOutward(const Mesh& mesh);

}  // namespace tessellon::testing
