/*
 * Finds faults in triangle meshes for the asset tests and returns them as text. One check looks at
 * each triangle by itself, against its area and its vertex normals. The other joins corners by
 * position, matches the directed edges between them and then measures the volume of each connected
 * shell. That order matters, since a signed volume says which way a shell faces only once its
 * edges are known to close.
 */
#include "mesh_checks.h"

#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <sstream>

#include <glm/geometric.hpp>

namespace tessellon::testing {
namespace {

using Key = std::array<float, 3>;

// The array supplies the ordering that std::map needs. Positions must be equal to share a key,
// with no tolerance, so corners meant to meet must be computed to identical values.
Key KeyOf(const glm::vec3& p) {
    return {p.x, p.y, p.z};
}

std::string Describe(const glm::vec3& p) {
    std::ostringstream out;
    out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return out.str();
}

}  // namespace

std::string MeshFaults::Text() const {
    std::string text;
    for (const std::string& f : faults) text += f + "\n";
    return text;
}

MeshFaults CheckSurface(const Mesh& mesh, float minTriangleArea) {
    MeshFaults result;
    // Returns at once, because the loops below use the mesh's indices without range checks.
    if (!mesh.IsWellFormed()) {
        result.faults.push_back(mesh.name + ": malformed streams or sub-meshes");
        return result;
    }
    for (std::size_t i = 0; i < mesh.normals.size(); ++i) {
        if (std::abs(glm::length(mesh.normals[i]) - 1.0f) > 1e-4f) {
            result.faults.push_back(mesh.name + ": normal of vertex " + std::to_string(i) +
                                    " is not unit length");
            break;
        }
    }
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const glm::vec3& a = mesh.positions[mesh.indices[t]];
        const glm::vec3& b = mesh.positions[mesh.indices[t + 1]];
        const glm::vec3& c = mesh.positions[mesh.indices[t + 2]];
        const glm::vec3 cross = glm::cross(b - a, c - a);
        const float area = 0.5f * glm::length(cross);
        // Written as a negated comparison so that a NaN area is reported too.
        if (!(area > minTriangleArea)) {
            result.faults.push_back(mesh.name + ": degenerate triangle at " + Describe(a));
            break;
        }
        const glm::vec3 faceNormal = cross / (2.0f * area);
        bool agrees = true;
        for (int k = 0; k < 3; ++k) {
            // A dot product above 0.5 allows up to 60 degrees between face and vertex normal,
            // which leaves room for smooth shading.
            agrees = agrees && glm::dot(faceNormal, mesh.normals[mesh.indices[t + k]]) > 0.5f;
        }
        if (!agrees) {
            result.faults.push_back(mesh.name + ": triangle at " + Describe(a) +
                                    " is wound against its normals");
            break;
        }
    }
    return result;
}

MeshFaults CheckClosedOutward(const Mesh& mesh) {
    MeshFaults result;
    std::map<Key, int> ids;
    auto id = [&](std::uint32_t index) {
        // A new position gets the current map size as its number, giving 0, 1, 2 and so on; a
        // known one keeps its first number, as emplace does not overwrite.
        return ids.emplace(KeyOf(mesh.positions[index]), static_cast<int>(ids.size()))
            .first->second;
    };
    std::vector<int> corner(mesh.indices.size());
    for (std::size_t i = 0; i < mesh.indices.size(); ++i) corner[i] = id(mesh.indices[i]);
    std::map<std::pair<int, int>, int> directed;
    for (std::size_t t = 0; t + 2 < corner.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
            ++directed[{corner[t + k], corner[t + (k + 1) % 3]}];
        }
    }
    std::vector<glm::vec3> position(ids.size());
    for (const auto& [key, index] : ids) position[index] = {key[0], key[1], key[2]};
    for (const auto& [edge, count] : directed) {
        auto back = directed.find({edge.second, edge.first});
        const int reverse = back == directed.end() ? 0 : back->second;
        // The counts have to match but need not be 1, so an edge where two shells touch, walked
        // twice each way, passes.
        if (reverse != count) {
            result.faults.push_back(mesh.name + ": open or misoriented edge from " +
                                    Describe(position[edge.first]) + " to " +
                                    Describe(position[edge.second]));
            return result;
        }
    }
    // Shells: triangles joined through shared vertices.
    std::vector<int> parent(ids.size());
    std::iota(parent.begin(), parent.end(), 0);
    // Follows parents to the shell's root, pointing nodes at their grandparents on the way to
    // shorten later searches.
    auto find = [&](int x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    for (std::size_t t = 0; t + 2 < corner.size(); t += 3) {
        parent[find(corner[t + 1])] = find(corner[t]);
        parent[find(corner[t + 2])] = find(corner[t]);
    }
    std::map<int, double> volume;
    for (std::size_t t = 0; t + 2 < corner.size(); t += 3) {
        const glm::dvec3 a = position[corner[t]];
        const glm::dvec3 b = position[corner[t + 1]];
        const glm::dvec3 c = position[corner[t + 2]];
        // Adds the signed volume of the tetrahedron from the origin to the triangle. Corners
        // (1,0,0), (0,1,0), (0,0,1) give 1/6, and reversing the winding gives -1/6. Over a closed
        // shell the sum does not depend on where the origin lies.
        volume[find(corner[t])] += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    for (const auto& [shell, v] : volume) {
        if (!(v > 0.0)) {
            result.faults.push_back(mesh.name + ": a shell near " + Describe(position[shell]) +
                                    " faces inward (volume " + std::to_string(v) + ")");
        }
    }
    return result;
}

}  // namespace tessellon::testing
