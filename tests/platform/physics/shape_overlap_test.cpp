/*
 * Checks the overlap tests for oriented boxes and spheres and the bounds of a turned box.
 * Hand-placed cases sit just either side of contact, and thousands of random box pairs are
 * compared with a slower separating-axis test that works from the corners. Boxes come from one
 * helper that turns Euler angles into axes. Throughout, contact without depth counts as no
 * overlap.
 */
#include "platform/physics/shape_overlap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/math.h"

namespace tessellon {
namespace {

// Angles are in degrees. The columns of the rotation matrix become the box's axes, which is how
// the corner projection below reads them too.
OrientedBox MakeBox(glm::vec3 center, glm::vec3 half, glm::vec3 eulerDegrees = glm::vec3(0.0f)) {
    return {center, half, glm::mat3_cast(math::Euler(eulerDegrees))};
}

struct BoxCase {
    const char* name;
    OrientedBox a;
    OrientedBox b;
    bool overlaps;
};

// Every pair runs in both orders, because a separating-axis test treats its two boxes differently
// and a slip in one role could otherwise go unnoticed.
TEST(ShapeOverlap, BoxAgainstBox) {
    const glm::vec3 unit(0.5f);
    // Half of a unit square's diagonal is 0.707, so the diamond at 1.2 reaches x = 0.493, inside
    // the face at 0.5, and at 1.22 stops at 0.513. The crossed edges each reach 0.707 towards the
    // other and meet at a distance of 1.414, which 1.45 and 1.38 bracket.
    const BoxCase cases[] = {
        {"apart along x", MakeBox({0, 0, 0}, unit), MakeBox({1.01f, 0, 0}, unit), false},
        {"faces touching do not overlap", MakeBox({0, 0, 0}, unit), MakeBox({1, 0, 0}, unit),
         false},
        {"stacked exactly do not overlap", MakeBox({0, 0, 0}, unit), MakeBox({0, 1, 0}, unit),
         false},
        {"sunk a millimetre", MakeBox({0, 0, 0}, unit), MakeBox({0.999f, 0, 0}, unit), true},
        {"inside", MakeBox({0, 0, 0}, unit), MakeBox({0.1f, 0.1f, 0}, glm::vec3(0.1f)), true},
        {"diamond corner reaches into face", MakeBox({0, 0, 0}, unit),
         MakeBox({1.2f, 0, 0}, unit, {0, 0, 45}), true},
        {"diamond corner short of face", MakeBox({0, 0, 0}, unit),
         MakeBox({1.22f, 0, 0}, unit, {0, 0, 45}), false},
        // Bounds overlap and no face axis separates them: only an edge-against-edge axis does.
        {"crossed edges apart", MakeBox({0, 0, 0}, unit, {45, 0, 0}),
         MakeBox({0, 1.45f, 0}, unit, {0, 0, 45}), false},
        {"crossed edges crossing", MakeBox({0, 0, 0}, unit, {45, 0, 0}),
         MakeBox({0, 1.38f, 0}, unit, {0, 0, 45}), true},
        {"flat query box inside", MakeBox({0, 0, 0}, unit), MakeBox({0, 0, 0}, {0.2f, 0.0f, 0.2f}),
         true},
        {"NaN never overlaps", MakeBox({0, 0, 0}, unit), MakeBox({NAN, 0, 0}, unit), false},
    };
    for (const BoxCase& c : cases) {
        EXPECT_EQ(Overlaps(c.a, c.b), c.overlaps) << c.name;
        EXPECT_EQ(Overlaps(c.b, c.a), c.overlaps) << c.name << " (swapped)";
    }
}

TEST(ShapeOverlap, BoxAgainstSphere) {
    const OrientedBox box = MakeBox({0, 0, 0}, glm::vec3(0.5f), {0, 45, 0});
    const float corner = 0.5f * std::sqrt(2.0f);  // the box's corner along x after the turn
    // The corner lies at 0.707. For the empty corner, the centre (0.55, 0.55) is 0.778 out along
    // the diagonal and the turned face is at 0.5, leaving a gap of 0.278 that a radius of 0.1
    // cannot bridge.
    struct Case {
        const char* name;
        Sphere sphere;
        bool overlaps;
    } cases[] = {
        {"touching the turned corner", {{corner + 0.1f, 0, 0}, 0.1f}, false},
        {"past the turned corner", {{corner + 0.09f, 0, 0}, 0.1f}, true},
        // Within the box's bounds but off the corner edge of the rotated box.
        {"in the bounds' empty corner", {{0.55f, 0, 0.55f}, 0.1f}, false},
        {"centre inside", {{0.1f, 0.1f, 0}, 0.01f}, true},
        {"a point inside", {{0.1f, 0.1f, 0}, 0.0f}, true},
        {"negative radius", {{0, 0, 0}, -1.0f}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Overlaps(box, c.sphere), c.overlaps) << c.name;
}

// The comparison is strict: a distance equal to the sum of the radii is no overlap, so two
// zero-radius spheres at one point do not overlap either (0 is not less than 0).
TEST(ShapeOverlap, SphereAgainstSphere) {
    EXPECT_TRUE(Overlaps(Sphere{{0, 0, 0}, 0.5f}, Sphere{{0.99f, 0, 0}, 0.5f}));
    EXPECT_FALSE(Overlaps(Sphere{{0, 0, 0}, 0.5f}, Sphere{{1.0f, 0, 0}, 0.5f}));
    EXPECT_FALSE(Overlaps(Sphere{{0, 0, 0}, 0.0f}, Sphere{{0, 0, 0}, 0.0f}));
}

// A plainer separating-axis test that projects the eight corners of each box onto each of the
// 15 axes, to check the closed-form test against.
float SeparationByCorners(const OrientedBox& a, const OrientedBox& b) {
    auto corners = [](const OrientedBox& box) {
        std::array<glm::vec3, 8> out;
        for (int i = 0; i < 8; ++i) {
            glm::vec3 p = box.center;
            // Bit k of i picks the side along axis k: i = 5 (binary 101) gives plus, minus, plus.
            for (int k = 0; k < 3; ++k)
                p += box.axes[k] * box.halfExtents[k] * ((i >> k) & 1 ? 1.0f : -1.0f);
            out[i] = p;
        }
        return out;
    };
    const auto ca = corners(a);
    const auto cb = corners(b);
    std::vector<glm::vec3> axes;
    for (int i = 0; i < 3; ++i) {
        axes.push_back(a.axes[i]);
        axes.push_back(b.axes[i]);
        for (int j = 0; j < 3; ++j) {
            const glm::vec3 c = glm::cross(a.axes[i], b.axes[j]);
            // Parallel edges have a cross product near zero, and normalising that would give a
            // meaningless direction. The face axes already cover such pairs. Unit length keeps
            // every gap in the same distance units.
            if (glm::length(c) > 1e-3f) axes.push_back(glm::normalize(c));
        }
    }
    float best = -1e9f;  // the largest gap (positive: separated)
    for (const glm::vec3& axis : axes) {
        float minA = 1e9f, maxA = -1e9f, minB = 1e9f, maxB = -1e9f;
        for (const auto& p : ca) {
            minA = std::min(minA, glm::dot(p, axis));
            maxA = std::max(maxA, glm::dot(p, axis));
        }
        for (const auto& p : cb) {
            minB = std::min(minB, glm::dot(p, axis));
            maxB = std::max(maxB, glm::dot(p, axis));
        }
        // At most one of the two differences is positive. With A over -0.5 to 0.5 and B over 0.7
        // to 1.7 they are 0.2 and -2.2, so the gap is 0.2. One positive axis proves separation,
        // hence the maximum.
        best = std::max(best, std::max(minB - maxA, minA - maxB));
    }
    return best;
}

TEST(ShapeOverlap, RandomBoxPairsAgreeWithCornerProjection) {
    // The fixed seed makes a failure repeatable with the same build. Another compiler or standard
    // library may draw other boxes from it, as argument order and the distributions' algorithms
    // are not fixed by the standard.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-1.0f, 1.0f);
    std::uniform_real_distribution<float> size(0.05f, 0.6f);
    std::uniform_real_distribution<float> angle(0.0f, 360.0f);
    int checked = 0;
    int overlapping = 0;
    for (int i = 0; i < 20000; ++i) {
        const OrientedBox a = MakeBox({0, 0, 0}, {size(random), size(random), size(random)},
                                      {angle(random), angle(random), angle(random)});
        const OrientedBox b = MakeBox({position(random), position(random), position(random)},
                                      {size(random), size(random), size(random)},
                                      {angle(random), angle(random), angle(random)});
        const float gap = SeparationByCorners(a, b);
        if (std::abs(gap) < 1e-3f) continue;  // too close to touching for float rounding
        ++checked;
        if (gap < 0) ++overlapping;
        ASSERT_EQ(Overlaps(a, b), gap < 0) << "case " << i << " gap " << gap;
    }
    // Both outcomes must be well represented for the comparison to mean something.
    EXPECT_GT(overlapping, checked / 10);
    // For 18000 checked pairs, the overlapping ones must number more than 1800 and fewer than
    // 16200.
    EXPECT_LT(overlapping, checked * 9 / 10);
}

TEST(ShapeOverlap, BoundsOfTurnedBox) {
    // A 45 degree turn about y widens x and z to 0.707 and leaves y at 0.5, so max.x is 1.707,
    // min.z is 2.293 and max.y is 2.5.
    const Aabb bounds = BoundsOf(MakeBox({1, 2, 3}, {0.5f, 0.5f, 0.5f}, {0, 45, 0}));
    const float reach = 0.5f * std::sqrt(2.0f);
    EXPECT_NEAR(bounds.max.x, 1 + reach, 1e-5f);
    EXPECT_NEAR(bounds.min.z, 3 - reach, 1e-5f);
    EXPECT_NEAR(bounds.max.y, 2.5f, 1e-5f);
}

}  // namespace
}  // namespace tessellon
