/*
 * Extracts the view volume's planes from a combined matrix and tests bounding spheres against
 * them, singly or for whole batches. CullBatches gathers the surviving indices of one batch after
 * another in a single array, so the ranges follow each other without gaps.
 */
#include "platform/render/frustum.h"

#include <cmath>

namespace tessellon {

Frustum Frustum::FromViewProjection(const glm::mat4& m) {
    // Rows of the matrix (glm stores columns).
    const auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    Frustum f;
    // A clip-space point is inside when -w <= x <= w, that is w + x >= 0 and w - x >= 0; y and z
    // work alike. Each row sum or difference is one such inequality as a plane.
    f.planes[0] = r3 + r0;  // left
    f.planes[1] = r3 - r0;  // right
    f.planes[2] = r3 + r1;  // bottom
    f.planes[3] = r3 - r1;  // top
    f.planes[4] = r3 + r2;  // near
    f.planes[5] = r3 - r2;  // far
    for (glm::vec4& p : f.planes) {
        const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // Dividing w along with the normal makes the plane value a true distance, comparable with
        // a radius: (0, 0, 2, 4) becomes (0, 0, 1, 2).
        if (length > 0.0f) p /= length;
    }
    return f;
}

bool Frustum::Intersects(const glm::vec4& s) const {
    for (const glm::vec4& p : planes) {
        // Rejects only a sphere wholly behind one plane, so one just outside a corner may still
        // pass.
        if (p.x * s.x + p.y * s.y + p.z * s.z + p.w < -s.w) return false;
    }
    return true;
}

void CullBatches(std::span<const DrawBatch> batches, const Frustum& frustum, VisibleSet& visible) {
    std::size_t total = 0;
    for (const DrawBatch& batch : batches) total += batch.size();
    // Room for every entry is needed because the loop stores an index before knowing whether it is
    // kept.
    visible.indices.resize(total);
    visible.ranges.resize(batches.size());
    std::uint32_t* out = visible.indices.data();
    std::uint32_t written = 0;
    // Plane values in locals: the loop over spheres then reads nothing but the bounds array.
    float px[6], py[6], pz[6], pw[6];
    for (int i = 0; i < 6; ++i) {
        px[i] = frustum.planes[i].x;
        py[i] = frustum.planes[i].y;
        pz[i] = frustum.planes[i].z;
        pw[i] = frustum.planes[i].w;
    }
    for (std::size_t b = 0; b < batches.size(); ++b) {
        const glm::vec4* bounds = batches[b].bounds.data();
        const auto count = static_cast<std::uint32_t>(batches[b].size());
        const std::uint32_t begin = written;
        for (std::uint32_t i = 0; i < count; ++i) {
            const glm::vec4 s = bounds[i];
            bool inside = true;
            for (int k = 0; k < 6; ++k) {
                inside &= px[k] * s.x + py[k] * s.y + pz[k] * s.z + pw[k] >= -s.w;
            }
            // Advancing the count is what keeps an index; a rejected one is overwritten by the
            // next, without a branch. If entry 1 of 0, 1, 2 is rejected, the batch yields 0, 2.
            out[written] = i;
            written += inside ? 1u : 0u;
        }
        visible.ranges[b] = {begin, written - begin};
    }
    visible.indices.resize(written);
}

}  // namespace tessellon
