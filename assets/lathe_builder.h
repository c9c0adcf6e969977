#pragma once

#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/render/mesh.h"

namespace tessellon::lathe {

// Surfaces of revolution about +y: a profile in the (radius, height) plane turned full circle.
// A profile is a list of strips, each from one profile point to the next with the normals at
// its ends (in the same plane, radial and vertical parts), so a strip may be flat (a corner
// between two) or part of a smooth curve. Triangles face the way their normals point.
struct Strip {
    glm::vec2 from, to;              // (radius, height)
    glm::vec2 fromNormal, toNormal;  // (radial, vertical), unit
};

// Flat strips through consecutive points; the outward side is on the right when going from one
// point to the next with radius to the right and height up (counter-clockwise around the solid).
std::vector<Strip> Polyline(std::span<const glm::vec2> points);
// `steps` smooth strips along a circle around `centre` from angle a0 to a1 (radians, 0 along
// +radius, growing toward +height), normals pointing away from the centre.
std::vector<Strip> Arc(glm::vec2 centre, float radius, float a0, float a1, int steps);

// Adds the surface to the mesh's last sub-mesh, turned in `segments` steps about the vertical
// axis through `offset`; `radialScale` stretches x and z (an oval crown).
void Revolve(Mesh& mesh, std::span<const Strip> strips, int segments,
             const glm::vec3& offset = glm::vec3(0.0f), const glm::vec2& radialScale = {1, 1});

}  // namespace tessellon::lathe
