// The snap arithmetic, replayed on the shapes alone: for every held type and every target
// type, at every yaw, a brick lowered onto studs or raised under stud holes must land face to
// face, on the target's grid, without its collision boxes overlapping the target's.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "assets/brick_dimensions.h"
#include "assets/brick_shape.h"

namespace tessellon {
namespace {

using namespace brick;

constexpr float Exact = 1e-5f;

// A rigid transform without scale: a local point is turned first and moved afterwards, so lengths
// and box sizes carry over to the world unchanged.
struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 operator*(const glm::vec3& local) const { return position + rotation * local; }
};

glm::quat Yaw(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0));
}

// Rotation from Euler degrees applied z, then x, then y.
glm::quat Euler(const glm::vec3& d) {
    return Yaw(d.y) * glm::angleAxis(glm::radians(d.x), glm::vec3(1, 0, 0)) *
           glm::angleAxis(glm::radians(d.z), glm::vec3(0, 0, 1));
}

// A box with free orientation. The three axes are unit vectors at right angles and half[i] is the
// extent along axis[i]; Overlap projects on that assumption and does not normalise them.
struct Obb {
    glm::vec3 centre;
    glm::vec3 axis[3];
    glm::vec3 half;
};

std::vector<Obb> WorldBoxes(const BrickShape& shape, const Pose& pose) {
    std::vector<Obb> boxes;
    for (const CollisionBoxShape& box : shape.colliders) {
        Obb obb;
        obb.centre = pose * box.center;
        for (int i = 0; i < 3; ++i) {
            glm::vec3 e(0.0f);
            e[i] = 1.0f;
            obb.axis[i] = pose.rotation * e;
        }
        obb.half = box.size * 0.5f;
        boxes.push_back(obb);
    }
    return boxes;
}

// The box a connector's covering test uses: half its volume, turned with the connector.
Obb CoveringBox(const glm::vec3& centre, const glm::quat& rotation) {
    Obb obb;
    obb.centre = centre;
    for (int i = 0; i < 3; ++i) {
        glm::vec3 e(0.0f);
        e[i] = 1.0f;
        obb.axis[i] = rotation * e;
    }
    // The test box has edges half as long as the connector's volume, and half extents are half of
    // that again, hence a quarter.
    obb.half = glm::vec3(ConnectorVolumeWidth, ConnectorVolumeHeight, ConnectorVolumeWidth) / 4.0f;
    return obb;
}

// Separating-axis test; touching is not overlapping.
bool Overlap(const Obb& a, const Obb& b) {
    // Two boxes are apart exactly when some axis separates their projections. The candidates are
    // the three face directions of each box and the nine cross products of their edges, 15 at the
    // most.
    std::vector<glm::vec3> axes;
    for (int i = 0; i < 3; ++i) {
        axes.push_back(a.axis[i]);
        axes.push_back(b.axis[i]);
        for (int j = 0; j < 3; ++j) {
            const glm::vec3 c = glm::cross(a.axis[i], b.axis[j]);
            // Parallel edges give a cross product near zero that cannot be normalised. Dropping it
            // loses nothing, because the face directions already decide that case.
            if (glm::length(c) > 1e-5f) axes.push_back(glm::normalize(c));
        }
    }
    const glm::vec3 d = b.centre - a.centre;
    for (const glm::vec3& axis : axes) {
        // ra and rb are the half lengths of the two shadows on this axis. A unit cube seen along
        // its own axis gives 0.5, and seen along a face diagonal about 0.707.
        float ra = 0, rb = 0;
        for (int i = 0; i < 3; ++i) {
            ra += a.half[i] * std::abs(glm::dot(a.axis[i], axis));
            rb += b.half[i] * std::abs(glm::dot(b.axis[i], axis));
        }
        // One separating axis is enough to answer. The small slack lets faces that meet exactly
        // count as apart when rounding pushes them together by less than 1e-7; bricks that land
        // face to face depend on it.
        if (std::abs(glm::dot(d, axis)) >= ra + rb - 1e-7f) return false;
    }
    return true;
}

bool AnyOverlap(const std::vector<Obb>& a, const std::vector<Obb>& b) {
    for (const Obb& x : a) {
        for (const Obb& y : b) {
            if (Overlap(x, y)) return true;
        }
    }
    return false;
}

bool OverlapsAny(const Obb& box, const std::vector<Obb>& others) {
    for (const Obb& o : others) {
        if (Overlap(box, o)) return true;
    }
    return false;
}

glm::vec3 FemaleLocal(const BrickShape& s, std::size_t i) {
    return s.femaleConnectors[i].position;
}

// Distance of a point from the lattice of pitch StudPitch through `origin` along two axes.
float OffLattice(const glm::vec3& point, const glm::vec3& origin, const glm::vec3& u,
                 const glm::vec3& v) {
    float worst = 0.0f;
    for (const glm::vec3& axis : {u, v}) {
        // The distance is counted in cells and compared with the nearest whole number: 2.9 cells
        // lie 0.1 of a pitch off, not 0.9. The axes must be unit vectors, and an offset at right
        // angles to both, such as height, goes unnoticed.
        const float cells = glm::dot(point - origin, axis) / StudPitch;
        worst = std::max(worst, std::abs(cells - std::round(cells)) * StudPitch);
    }
    return worst;
}

// The snap of a held brick H whose connector `ownLocal` pairs with the target connector at
// world pose `target`, for the k-th quarter turn: where H ends up before any levelling is
// undone. dy is the vertical offset of the chosen direction.
Pose Snap(const glm::vec3& ownLocal, const Pose& target, int k, float dy) {
    // The quarter turn here and the half turn below are both about the vertical. The half turn
    // negates x and z of ownLocal, so in result * ownLocal the added `turned` cancels and the
    // connector comes down on the target's x and z. With ownLocal.x = 0.1 and no other turn, the
    // origin goes to target + 0.1 and the connector back to the target. This holds only while
    // target.rotation keeps the vertical upright.
    const glm::quat q = target.rotation * Yaw(90.0f * static_cast<float>(k));
    const glm::vec3 turned = q * ownLocal;
    Pose result;
    // The height is the target's plus dy; ownLocal.y plays no part, so the offset must already
    // account for where the connector sits in the brick.
    result.position = {target.position.x + turned.x, target.position.y + dy,
                       target.position.z + turned.z};
    result.rotation = q * Yaw(180.0f);
    return result;
}

// Added to the height of the stud connector, this gives the height of the held brick's origin;
// taller bricks end up higher.
float DownOffset(const BrickShape& held) {
    return held.Height() - 0.06f;
}
float UpOffset(const BrickShape& held) {
    // The opposite direction: a taller brick has its origin further below the hole, and a brick
    // with a window sits 0.001 higher than its height alone would put it.
    return 0.0478f - held.Height() + (held.window ? 0.001f : 0.0f);
}

// First and last index, without naming the same connector twice when there is only one; an empty
// list makes the caller's loop do nothing.
std::vector<std::size_t> Ends(std::size_t count) {
    if (count == 0) return {};
    if (count == 1) return {0};
    return {0, count - 1};
}

// Counts the snaps and the failures of one test. GoogleTest builds a new fixture for each test, so
// both counters start at zero.
class Stacking : public ::testing::Test {
protected:
    void Fail(const std::string& what) {
        // Only the first 20 failures are reported in full, since a single wrong offset can break
        // thousands of snaps. The rest are still counted, and the tests that call this compare the
        // count with zero at the end.
        if (++failures <= 20) ADD_FAILURE() << what;
    }
    int failures = 0;
    int checked = 0;
};

const float TargetYaws[] = {0.0f, 90.0f, 180.0f, 270.0f};

TEST_F(Stacking, LoweredOntoStudsLandsExactlyWithoutOverlap) {
    // Away from the origin on every axis, so a calculation that forgets the target's position
    // cannot pass by chance.
    const glm::vec3 at(0.31f, 0.52f, -0.27f);
    for (const BrickShape& target : BrickShapes()) {
        for (const BrickShape& held : BrickShapes()) {
            for (float yaw : TargetYaws) {
                const Pose t{at, Yaw(yaw)};
                const auto targetBoxes = WorldBoxes(target, t);
                for (std::size_t si : Ends(target.maleConnectors.size())) {
                    const MaleConnectorShape& stud = target.maleConnectors[si];
                    // Side studs need the target levelled first and have a test of their own.
                    if (stud.side) continue;
                    const Pose studPose{t * stud.position, t.rotation};
                    for (std::size_t fi : Ends(held.femaleConnectors.size())) {
                        for (int k = 0; k < 4; ++k) {
                            ++checked;
                            const std::string name = held.prefabName + " onto " +
                                                     target.prefabName + " stud " + stud.name +
                                                     " yaw " + std::to_string(yaw) + " turn " +
                                                     std::to_string(k);
                            const Pose h =
                                Snap(FemaleLocal(held, fi), studPose, k, DownOffset(held));
                            // The checks take a brick's origin as the middle of its body, so the
                            // underside is half a bodyHeight below it and the target's top half a
                            // bodyHeight above.
                            const float underside = h.position.y - held.bodyHeight * 0.5f;
                            if (std::abs(underside - (at.y + target.bodyHeight * 0.5f)) > Exact) {
                                Fail(name + ": underside off the target's top by " +
                                     std::to_string(underside - at.y - target.bodyHeight * 0.5f));
                            }
                            const glm::vec3 landed = h * FemaleLocal(held, fi);
                            if (glm::distance(glm::vec2(landed.x, landed.z),
                                              glm::vec2(studPose.position.x, studPose.position.z)) >
                                Exact) {
                                Fail(name + ": its connector misses the stud");
                            }
                            // The paired hole was checked just above, so the other holes are what
                            // this adds: a wrong spacing or turn shows up there. The lattice axes
                            // turn with the target. Stopping at the first miss keeps it to one
                            // such failure per snap.
                            for (std::size_t j = 0; j < held.femaleConnectors.size(); ++j) {
                                if (OffLattice(h * FemaleLocal(held, j), studPose.position,
                                               t.rotation * glm::vec3(1, 0, 0),
                                               t.rotation * glm::vec3(0, 0, 1)) > Exact) {
                                    Fail(name + ": off the target's grid");
                                    break;
                                }
                            }
                            const auto heldBoxes = WorldBoxes(held, h);
                            if (AnyOverlap(heldBoxes, targetBoxes)) {
                                Fail(name + ": collision boxes overlap, the snap would be refused");
                            }
                            // Pushed 5 mm into the target, the same brick must collide.
                            Pose pushed = h;
                            pushed.position.y -= 0.005f;
                            // The counterpart of the overlap check above, which would also pass if
                            // a brick had no boxes or had them in the wrong place.
                            if (!AnyOverlap(WorldBoxes(held, pushed), targetBoxes)) {
                                Fail(name + ": pushed into the target and nothing collides");
                            }
                            // Both connectors of the landed pair see the other brick as covering.
                            if (!OverlapsAny(CoveringBox(landed, h.rotation), targetBoxes)) {
                                Fail(name + ": the landed stud hole is not covered by the target");
                            }
                            if (!OverlapsAny(CoveringBox(studPose.position, t.rotation),
                                             heldBoxes)) {
                                Fail(name + ": the stud under the brick is not covered");
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0) << "of " << checked << " snaps";
    // A lower limit of 62,400 snaps; with empty shape or connector lists the loops would do
    // nothing and report no failure.
    EXPECT_GT(checked, 65 * 60 * 4 * 4);
}

TEST_F(Stacking, RaisedUnderStudHolesLandsExactlyWithoutOverlap) {
    const glm::vec3 at(-0.2f, 0.4f, 0.13f);
    for (const BrickShape& target : BrickShapes()) {
        for (const BrickShape& held : BrickShapes()) {
            // Without a stud there is nothing to pair, and maleConnectors[0] below would read past
            // the end.
            if (held.maleConnectors.empty()) continue;
            for (float yaw : TargetYaws) {
                const Pose t{at, Yaw(yaw)};
                const auto targetBoxes = WorldBoxes(target, t);
                for (std::size_t hi : Ends(target.femaleConnectors.size())) {
                    const Pose holePose{t * FemaleLocal(target, hi), t.rotation};
                    // The brick's first male connector is the one paired.
                    const MaleConnectorShape& own = held.maleConnectors[0];
                    for (int k = 0; k < 4; ++k) {
                        ++checked;
                        const std::string name = held.prefabName + " under " + target.prefabName +
                                                 " yaw " + std::to_string(yaw) + " turn " +
                                                 std::to_string(k);
                        // The roles are swapped: the held brick's stud is the own connector and
                        // the target's hole is the one it pairs with, so the vertical offset is
                        // UpOffset.
                        const Pose h = Snap(own.position, holePose, k, UpOffset(held));
                        const float top = h.position.y + held.bodyHeight * 0.5f;
                        if (std::abs(top - (at.y - target.bodyHeight * 0.5f)) > Exact) {
                            Fail(name + ": top off the target's underside by " +
                                 std::to_string(top - at.y + target.bodyHeight * 0.5f));
                        }
                        for (const MaleConnectorShape& m : held.maleConnectors) {
                            if (m.side) continue;
                            if (OffLattice(h * m.position, holePose.position,
                                           t.rotation * glm::vec3(1, 0, 0),
                                           t.rotation * glm::vec3(0, 0, 1)) > Exact) {
                                Fail(name + ": off the target's grid");
                                break;
                            }
                        }
                        const auto heldBoxes = WorldBoxes(held, h);
                        if (AnyOverlap(heldBoxes, targetBoxes)) {
                            Fail(name + ": collision boxes overlap, the snap would be refused");
                        }
                        if (!OverlapsAny(CoveringBox(h * own.position, h.rotation), targetBoxes)) {
                            Fail(name + ": the stud under the target is not covered");
                        }
                        if (!OverlapsAny(CoveringBox(holePose.position, t.rotation), heldBoxes)) {
                            Fail(name + ": the target's stud hole is not covered");
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0) << "of " << checked << " snaps";
}

TEST_F(Stacking, SideStudsTakeBricksFlatAgainstTheirFace) {
    const glm::vec3 at(0.05f, 0.3f, 0.6f);
    for (const BrickShape& target : BrickShapes()) {
        for (const MaleConnectorShape& stud : target.maleConnectors) {
            if (!stud.side) continue;
            for (const BrickShape& held : BrickShapes()) {
                for (float yaw : TargetYaws) {
                    const Pose t{at, Yaw(yaw)};
                    // The snap levels the target so that the connector stands upright...
                    const glm::quat level =
                        Euler({-stud.eulerDegrees.x, yaw, -stud.eulerDegrees.z});
                    const Pose levelled{at, level};
                    const Pose studPose{levelled * stud.position, level * Euler(stud.eulerDegrees)};
                    // Snap works only with an upright target connector. For a stud tilted by 90
                    // degrees about x, level is the yaw times a turn of -90, and the stud's own 90
                    // undoes it, leaving the pure yaw. A stud that still leans would make the
                    // later checks meaningless, so the test stops.
                    ASSERT_LT(
                        glm::length(studPose.rotation * glm::vec3(0, 1, 0) - glm::vec3(0, 1, 0)),
                        1e-5f);
                    for (int k = 0; k < 4; ++k) {
                        ++checked;
                        const std::string name = held.prefabName + " on " + target.prefabName +
                                                 " " + stud.name + " yaw " + std::to_string(yaw);
                        const Pose onLevelled =
                            Snap(FemaleLocal(held, 0), studPose, k, DownOffset(held));
                        // ...and turns it back, carrying the held brick along.
                        const glm::quat back = t.rotation * glm::inverse(level);
                        // Levelling turned the target about its own origin `at`, so undoing it has
                        // to turn the held brick about the same point, position as well as
                        // rotation.
                        const Pose h{at + back * (onLevelled.position - at),
                                     back * onLevelled.rotation};
                        const glm::quat toTarget = glm::inverse(t.rotation);
                        // Measured in the target's own frame, where the face with the side studs
                        // lies at +z by half the depth for any yaw. The held underside must lie in
                        // that plane and point into it, towards -z.
                        const glm::vec3 underside =
                            toTarget * (h * glm::vec3(0, -held.bodyHeight * 0.5f, 0) - at);
                        const glm::vec3 down = toTarget * (h.rotation * glm::vec3(0, -1, 0));
                        if (std::abs(underside.z - target.Depth() * 0.5f) > Exact ||
                            glm::length(down - glm::vec3(0, 0, -1)) > Exact) {
                            Fail(name + ": not flat against the face");
                        }
                        const glm::vec3 hole = toTarget * (h * FemaleLocal(held, 0) - at);
                        if (std::abs(hole.x - stud.position.x) > Exact ||
                            std::abs(hole.y - stud.position.y) > Exact) {
                            Fail(name + ": misses the side stud");
                        }
                        if (AnyOverlap(WorldBoxes(held, h), WorldBoxes(target, t))) {
                            Fail(name + ": collision boxes overlap");
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0) << "of " << checked << " snaps";
    EXPECT_GT(checked, 0);
}

TEST_F(Stacking, OntoTheFloorPatchRestsOnTheCarpet) {
    // Floor connectors stand on the floor like studs, on the grid through the world origin.
    const Pose floorStud{{2 * StudPitch, FloorStudY, -3 * StudPitch}, {1, 0, 0, 0}};
    for (const BrickShape& held : BrickShapes()) {
        for (std::size_t fi : Ends(held.femaleConnectors.size())) {
            for (int k = 0; k < 4; ++k) {
                const Pose h = Snap(FemaleLocal(held, fi), floorStud, k, DownOffset(held));
                EXPECT_NEAR(h.position.y - held.bodyHeight * 0.5f, FloorSurfaceY, Exact)
                    << held.prefabName;
                // The placed brick recognises that it stands on the carpet.
                EXPECT_LT(std::abs(h.position.y + held.FemaleGroupY() + 0.065864f), Exact)
                    << held.prefabName;
                // The lattice is taken through the world origin and not through the stud. That
                // fits because the stud stands at 2 and -3 whole pitches.
                for (std::size_t j = 0; j < held.femaleConnectors.size(); ++j) {
                    EXPECT_LT(
                        OffLattice(h * FemaleLocal(held, j), glm::vec3(0.0f), {1, 0, 0}, {0, 0, 1}),
                        Exact)
                        << held.prefabName;
                }
            }
        }
    }
}

TEST_F(Stacking, BricksSideBySideNeitherOverlapNorCoverEachOther) {
    for (const BrickShape& a : BrickShapes()) {
        const auto aBoxes = WorldBoxes(a, {});
        for (const BrickShape& b : BrickShapes()) {
            const glm::vec3 directions[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
            for (const glm::vec3& dir : directions) {
                // b stands on the same floor as a, footprints touching.
                const float gap = std::abs(dir.x) > 0 ? (a.Width() + b.Width()) * 0.5f
                                                      : (a.Depth() + b.Depth()) * 0.5f;
                // Origins are at mid-body, so b is shifted by half the difference in height to
                // bring the undersides level. With bodies 6 high for a and 2 for b the shift is
                // -2, and both undersides are at -3.
                const Pose pb{dir * gap + glm::vec3(0, (b.bodyHeight - a.bodyHeight) * 0.5f, 0),
                              {1, 0, 0, 0}};
                const auto bBoxes = WorldBoxes(b, pb);
                const std::string name = a.prefabName + " beside " + b.prefabName;
                // The footprints touch exactly, so this passes only because Overlap treats
                // touching as apart.
                if (AnyOverlap(aBoxes, bBoxes)) Fail(name + ": boxes overlap");
                for (const MaleConnectorShape& m : a.maleConnectors) {
                    // A brick against the face of a side stud does cover it.
                    if (m.side && dir.z > 0) continue;
                    if (OverlapsAny(CoveringBox(m.position, Euler(m.eulerDegrees)), bBoxes)) {
                        Fail(name + ": " + m.name + " counts as covered");
                    }
                }
                for (const FemaleConnectorShape& f : a.femaleConnectors) {
                    if (OverlapsAny(CoveringBox(f.position, {1, 0, 0, 0}), bBoxes)) {
                        Fail(name + ": " + f.name + " counts as covered");
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace tessellon
