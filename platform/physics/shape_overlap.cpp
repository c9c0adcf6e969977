#include "platform/physics/shape_overlap.h"

#include <cmath>

#include <glm/geometric.hpp>

namespace tessellon {

bool Overlaps(const OrientedBox& a, const OrientedBox& b) {
    // Rotation of b in a's frame and the centre offset in a's frame (Gottschalk's formulation).
    float r[3][3];
    float absR[3][3];
    // Cross-product axes of nearly parallel edges degenerate to zero; the epsilon keeps them from
    // reporting a separation that is only rounding.
    constexpr float ParallelEpsilon = 1e-6f;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = glm::dot(a.axes[i], b.axes[j]);
            absR[i][j] = std::abs(r[i][j]) + ParallelEpsilon;
        }
    }
    const glm::vec3 d = b.center - a.center;
    const float t[3] = {glm::dot(d, a.axes[0]), glm::dot(d, a.axes[1]), glm::dot(d, a.axes[2])};
    if (!std::isfinite(t[0] + t[1] + t[2])) return false;
    const glm::vec3& ea = a.halfExtents;
    const glm::vec3& eb = b.halfExtents;
    // The intervals on an axis of length L must overlap by more than the tolerance (scaled by L,
    // since the cross axes are not unit length).
    auto separated = [](float distance, float ra, float rb, float axisLength) {
        return distance >= ra + rb - OverlapTolerance * axisLength;
    };

    for (int i = 0; i < 3; ++i) {
        const float rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
        if (separated(std::abs(t[i]), ea[i], rb, 1.0f)) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
        const float dist = std::abs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]);
        if (separated(dist, ra, eb[j], 1.0f)) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            // Axis a_i x b_j; its length is the sine of the angle between the two axes.
            const float lengthSquared = std::max(0.0f, 1.0f - r[i][j] * r[i][j]);
            if (lengthSquared < 1e-8f) continue;  // parallel edges: the face axes already decided
            const float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
            const float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
            const float dist = std::abs(t[i2] * r[i1][j] - t[i1] * r[i2][j]);
            // The length only matters within the tolerance of touching (it is at most 1), so
            // the square root is taken only there.
            if (dist >= ra + rb) return false;
            if (dist < ra + rb - OverlapTolerance) continue;
            if (separated(dist, ra, rb, std::sqrt(lengthSquared))) return false;
        }
    }
    return true;
}

bool Overlaps(const OrientedBox& box, const Sphere& sphere) {
    if (!(sphere.radius >= 0.0f)) return false;
    const glm::vec3 d = sphere.center - box.center;
    float distanceSquared = 0.0f;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const float outside = std::abs(glm::dot(d, box.axes[i])) - box.halfExtents[i];
        if (outside > -OverlapTolerance) inside = false;
        if (outside > 0.0f) distanceSquared += outside * outside;
    }
    if (!std::isfinite(distanceSquared)) return false;
    if (inside) return true;
    const float reach = sphere.radius - OverlapTolerance;
    return reach > 0.0f && distanceSquared < reach * reach;
}

bool Overlaps(const Sphere& a, const Sphere& b) {
    const glm::vec3 d = b.center - a.center;
    const float reach = a.radius + b.radius - OverlapTolerance;
    if (!(reach >= 0.0f)) return false;
    return glm::dot(d, d) < reach * reach;
}

Aabb BoundsOf(const OrientedBox& box) {
    glm::vec3 extent;
    for (int i = 0; i < 3; ++i) {
        extent[i] = std::abs(box.axes[0][i]) * box.halfExtents.x +
                    std::abs(box.axes[1][i]) * box.halfExtents.y +
                    std::abs(box.axes[2][i]) * box.halfExtents.z;
    }
    return {box.center - extent, box.center + extent};
}

Aabb BoundsOf(const Sphere& sphere) {
    const glm::vec3 r(sphere.radius);
    return {sphere.center - r, sphere.center + r};
}

}  // namespace tessellon
