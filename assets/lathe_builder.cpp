/*
 * Makes profiles of strips and turns them into triangles around a vertical axis. Polyline gives
 * strips with flat normals and Arc strips with smooth ones; Revolve takes either, or a mix, and
 * appends to the mesh it is given. Strips share no vertices, so the normals at each strip's ends
 * alone decide whether a join looks sharp or smooth.
 */
#include "assets/lathe_builder.h"

#include <cmath>

#include <glm/geometric.hpp>

namespace tessellon::lathe {

// Going up from (1, 0) to (1, 2) gives d = (0, 2) and the normal (1, 0), away from the axis. Fewer
// than two points give no strips.
std::vector<Strip> Polyline(std::span<const glm::vec2> points) {
    std::vector<Strip> strips;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const glm::vec2 d = points[i + 1] - points[i];
        // A repeated point has no direction, and normalising it would give NaN.
        if (glm::length(d) <= 0.0f) continue;
        const glm::vec2 n = glm::normalize(glm::vec2(d.y, -d.x));
        strips.push_back({points[i], points[i + 1], n, n});
    }
    return strips;
}

std::vector<Strip> Arc(glm::vec2 centre, float radius, float a0, float a1, int steps) {
    std::vector<Strip> strips;
    for (int i = 0; i < steps; ++i) {
        const float t0 = a0 + (a1 - a0) * float(i) / float(steps);
        const float t1 = a0 + (a1 - a0) * float(i + 1) / float(steps);
        const glm::vec2 n0(std::cos(t0), std::sin(t0)), n1(std::cos(t1), std::sin(t1));
        // The normals point away from the centre whichever way the arc runs.
        strips.push_back({centre + radius * n0, centre + radius * n1, n0, n1});
    }
    return strips;
}

void Revolve(Mesh& mesh, std::span<const Strip> strips, int segments, const glm::vec3& offset,
             const glm::vec2& radialScale) {
    constexpr float TwoPi = 6.28318530717958647692f;
    for (const Strip& strip : strips) {
        const auto base = static_cast<std::uint32_t>(mesh.VertexCount());
        // The last column repeats the first at a full turn, so that u can reach 1 there instead of
        // jumping back to 0.
        for (int s = 0; s <= segments; ++s) {
            const float angle = TwoPi * float(s) / float(segments);
            const float c = std::cos(angle), sn = std::sin(angle);
            for (int end = 0; end < 2; ++end) {
                const glm::vec2 p = end == 0 ? strip.from : strip.to;
                const glm::vec2 n = end == 0 ? strip.fromNormal : strip.toNormal;
                const glm::vec3 position =
                    offset + glm::vec3(p.x * c * radialScale.x, p.y, p.x * sn * radialScale.y);
                // Normals are divided by the scale that positions are multiplied by, which keeps
                // them perpendicular to the stretched surface.
                glm::vec3 normal(n.x * c / radialScale.x, n.y, n.x * sn / radialScale.y);
                normal = glm::length(normal) > 0.0f ? glm::normalize(normal) : glm::vec3(0, 1, 0);
                mesh.AddVertex(position, normal, {float(s) / float(segments), p.y});
            }
        }
        for (int s = 0; s < segments; ++s) {
            // Each column holds two vertices, from and to: for s = 3, a is base + 6 and c is base
            // + 8.
            const std::uint32_t a = base + std::uint32_t(2 * s), b = a + 1, c = a + 2, d = a + 3;
            // Faces toward the normals: flip a triangle whose geometric normal disagrees.
            auto triangle = [&](std::uint32_t i, std::uint32_t j, std::uint32_t k) {
                const glm::vec3 g = glm::cross(mesh.positions[j] - mesh.positions[i],
                                               mesh.positions[k] - mesh.positions[i]);
                // Where a strip touches the axis, one triangle of the quad shrinks to nothing and
                // is left out.
                if (glm::length(g) <= 1e-12f) return;
                const glm::vec3 n = mesh.normals[i] + mesh.normals[j] + mesh.normals[k];
                if (glm::dot(g, n) < 0.0f) std::swap(j, k);
                mesh.AddTriangle(i, j, k);
            };
            triangle(a, b, c);
            triangle(b, d, c);
        }
    }
}

}  // namespace tessellon::lathe
