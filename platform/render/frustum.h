#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "platform/render/render_backend.h"

namespace tessellon {

// The six planes of a camera's view volume, for culling by bounding sphere.
struct Frustum {
    // Each plane as (normal, distance) with the normal pointing inwards and of unit length.
    glm::vec4 planes[6];

    // From a projection * view matrix whose clip-space depth runs from -1 to 1.
    static Frustum FromViewProjection(const glm::mat4& viewProjection);
    // Whether a sphere (centre xyz, radius w) is at least partly inside.
    bool Intersects(const glm::vec4& sphere) const;
};

// The entries of every batch of a frame that one camera can see: for batch b, the entry indices
// indices[ranges[b].begin .. ranges[b].begin + ranges[b].count), in batch order. Reused from
// frame to frame to keep its buffers.
struct VisibleSet {
    struct Range {
        std::uint32_t begin = 0;
        std::uint32_t count = 0;
    };
    std::vector<std::uint32_t> indices;
    std::vector<Range> ranges;

    std::span<const std::uint32_t> Of(std::size_t batch) const {
        const Range& r = ranges[batch];
        return {indices.data() + r.begin, r.count};
    }
};

void CullBatches(std::span<const DrawBatch> batches, const Frustum& frustum, VisibleSet& visible);

}  // namespace tessellon
