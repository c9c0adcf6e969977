/*
 * Turns a brick's shape description into meshes. BuildModularBrickModel looks the shape up,
 * BuildWorldParts fills a WorldParts through the routine for the shape's kind, at world size with
 * the origin half-way up the body, and ToModel then shrinks each mesh to model scale and freezes
 * it. Studs are added there, one part per male connector, all sharing one mesh.
 * BuildCompleteBrickMesh merges the parts, except the flat body, into a single mesh, and
 * CompleteBrickMesh keeps that in a cache behind a mutex. A position given to a finished part must
 * itself be divided by ModelScale.
 */
#include "assets/brick_meshes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "assets/brick_dimensions.h"
#include "assets/brick_proportions.h"
#include "assets/brick_shape.h"
#include "assets/solid_builder.h"
#include "catalogue/brick_catalogue_table.h"

namespace tessellon {
namespace {

using namespace brick;
using solid::Plane;
using solid::SolidBuilder;

constexpr int RoundSegments = 24;
constexpr float UvScale = StudPitch;

// The parts of one type in the brick frame at world size.
struct WorldParts {
    Mesh tubes;
    Mesh body;
    // The same body filled solid instead of hollow, kept as a part of its own.
    Mesh flatBody;
    Mesh extra;
    std::string extraGroup;
};

float Bottom(const BrickShape& s) {
    return -s.bodyHeight * 0.5f;
}
float Top(const BrickShape& s) {
    return s.bodyHeight * 0.5f;
}

std::vector<glm::vec2> Footprint(const BrickShape& s, float inset) {
    return solid::Rectangle({-s.Width() * 0.5f + inset, -s.Depth() * 0.5f + inset},
                            {s.Width() * 0.5f - inset, s.Depth() * 0.5f - inset});
}

// Moves every corner of an outline whose edges meet at right angles inward by `amount`.
std::vector<glm::vec2> InsetOrthogonal(std::span<const glm::vec2> outline, float amount) {
    // Twice the signed area; only its sign is used, to tell which way the outline winds and so on
    // which side of an edge the inside lies.
    double area = 0.0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const glm::vec2& a = outline[i];
        const glm::vec2& b = outline[(i + 1) % outline.size()];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    auto inward = [&](const glm::vec2& from, const glm::vec2& to) {
        const glm::vec2 e = glm::normalize(to - from);
        return area > 0 ? glm::vec2(-e.y, e.x) : glm::vec2(e.y, -e.x);
    };
    std::vector<glm::vec2> result;
    const std::size_t n = outline.size();
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec2& prev = outline[(i + n - 1) % n];
        const glm::vec2& here = outline[i];
        const glm::vec2& next = outline[(i + 1) % n];
        // Two unit normals at a right angle add up to the diagonal step, so a corner at (0, 0) of
        // a counterclockwise square goes to (amount, amount). A point in the middle of a straight
        // edge would move by 2 * amount, so the outline must have none.
        result.push_back(here + amount * (inward(prev, here) + inward(here, next)));
    }
    return result;
}

// Tubes between four studs, or bars between two along a single row, standing on the bottom
// and reaching the cavity ceiling given by `ceiling(x, z)`.
template <typename Ceiling>
void Supports(Mesh& mesh, const BrickShape& s, Ceiling ceiling) {
    SolidBuilder b(mesh, UvScale);
    auto grid = [](int index, int count) {
        return (static_cast<float>(index) - static_cast<float>(count - 1) * 0.5f) * StudPitch;
    };
    auto standUp = [&](float x, float z, float radius, bool tube) {
        const float reach = radius;
        // Under a sloping roof the ceiling differs across the support, so the lowest of the four
        // corners around it is taken; the centre's height alone would let an edge poke through.
        const float top = std::min({ceiling(x - reach, z - reach), ceiling(x + reach, z - reach),
                                    ceiling(x - reach, z + reach), ceiling(x + reach, z + reach)});
        if (top - Bottom(s) < 0.3f * PlateLayer) return;
        const auto outer = solid::Circle({x, z}, radius, TubeSegments);
        if (tube) {
            const auto inner = solid::Circle({x, z}, TubeInnerRadius, TubeSegments);
            b.RingY(outer, inner, Bottom(s), top, true);
        } else {
            b.PrismY(outer, Bottom(s), top, true);
        }
    };
    // A 2 x 4 shape gets 1 x 3 tubes and a 1 x 4 shape 3 bars; a single stud gets nothing.
    if (s.studsX >= 2 && s.studsZ >= 2) {
        for (int j = 0; j + 1 < s.studsZ; ++j) {
            for (int i = 0; i + 1 < s.studsX; ++i) {
                standUp(grid(i, s.studsX) + StudPitch * 0.5f, grid(j, s.studsZ) + StudPitch * 0.5f,
                        TubeOuterRadius, true);
            }
        }
    } else if (s.studsX >= 2) {
        for (int i = 0; i + 1 < s.studsX; ++i) {
            standUp(grid(i, s.studsX) + StudPitch * 0.5f, 0.0f, BarRadius, false);
        }
    } else if (s.studsZ >= 2) {
        for (int j = 0; j + 1 < s.studsZ; ++j) {
            standUp(0.0f, grid(j, s.studsZ) + StudPitch * 0.5f, BarRadius, false);
        }
    }
}

// Fills body with a hollow cup and flatBody with a solid prism of the same outline and height.
// With `smooth` the cavity is a circle sized from StudPitch, whatever the outline's own size, so a
// smooth outline must be the round one-stud footprint centred on the origin.
void CupParts(WorldParts& parts, const BrickShape& s, std::span<const glm::vec2> outline,
              bool smooth, bool supports) {
    const auto inner = smooth ? solid::Circle({0, 0}, StudPitch * 0.5f - WallThickness,
                                              static_cast<int>(outline.size()))
                              : InsetOrthogonal(outline, WallThickness);
    SolidBuilder(parts.body, UvScale).CupY(outline, inner, Bottom(s), Top(s), TopThickness, smooth);
    SolidBuilder(parts.flatBody, UvScale).PrismY(outline, Bottom(s), Top(s), smooth);
    if (supports) {
        const float ceiling = Top(s) - TopThickness;
        Supports(parts.tubes, s, [ceiling](float, float) { return ceiling; });
    }
}

// The box planes of the footprint and body.
std::vector<Plane> BoxPlanes(const BrickShape& s) {
    return {{{1, 0, 0}, s.Width() * 0.5f}, {{-1, 0, 0}, s.Width() * 0.5f},
            {{0, 1, 0}, Top(s)},           {{0, -1, 0}, -Bottom(s)},
            {{0, 0, 1}, s.Depth() * 0.5f}, {{0, 0, -1}, s.Depth() * 0.5f}};
}

// The plane with outward normal `n` (not yet unit) through point p.
Plane PlaneThrough(const glm::vec3& n, const glm::vec3& p) {
    const glm::vec3 unit = glm::normalize(n);
    return {unit, glm::dot(unit, p)};
}

void ConvexParts(WorldParts& parts, const BrickShape& s, const std::vector<Plane>& planes,
                 bool supports) {
    // One entry per plane in the same order. Planes close to vertical are walls; all others, the
    // underside included, get TopThickness.
    std::vector<float> inset;
    for (const Plane& p : planes) {
        inset.push_back(std::abs(p.normal.y) < 0.05f ? WallThickness : TopThickness);
    }
    SolidBuilder(parts.body, UvScale).HollowConvex(planes, inset);
    SolidBuilder(parts.flatBody, UvScale).Convex(planes);
    if (!supports) return;
    // The cavity ceiling is the lowest of the inner roof planes above (x, z).
    std::vector<Plane> roofs;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        // Leaving out the walls also keeps the division by normal.y below away from zero.
        if (planes[i].normal.y > 0.05f)
            roofs.push_back({planes[i].normal, planes[i].offset - inset[i]});
    }
    Supports(parts.tubes, s, [roofs](float x, float z) {
        float y = 1e9f;
        for (const Plane& r : roofs) {
            y = std::min(y, (r.offset - r.normal.x * x - r.normal.z * z) / r.normal.y);
        }
        return y;
    });
}

void SlopeParts(WorldParts& parts, const BrickShape& s) {
    std::vector<Plane> planes = BoxPlanes(s);
    const float rise = s.bodyHeight - SlopeLip;
    const float run = s.Depth() - StudPitch;
    // The cut rises from SlopeLip above the bottom at the front (-z) and meets the top after
    // `run`, at z = Depth / 2 - StudPitch, so a flat strip one stud deep stays at the back. The
    // depth must exceed one pitch for there to be a slope.
    planes.push_back(PlaneThrough({0, run, -rise}, {0, Bottom(s) + SlopeLip, -s.Depth() * 0.5f}));
    ConvexParts(parts, s, planes, true);
}

void CornerSlopeParts(WorldParts& parts, const BrickShape& s) {
    std::vector<Plane> planes = BoxPlanes(s);
    const float rise = s.bodyHeight - SlopeLip;
    const float runZ = s.Depth() - StudPitch;
    const float runX = s.Width() - StudPitch;
    // The front cut of the plain slope and a second one falling toward +x. What stays flat is one
    // stud square, in the back corner at -x.
    planes.push_back(PlaneThrough({0, runZ, -rise}, {0, Bottom(s) + SlopeLip, -s.Depth() * 0.5f}));
    planes.push_back(PlaneThrough({rise, runX, 0}, {s.Width() * 0.5f, Bottom(s) + SlopeLip, 0}));
    ConvexParts(parts, s, planes, true);
}

void InvertedSlopeParts(WorldParts& parts, const BrickShape& s) {
    std::vector<Plane> planes = BoxPlanes(s);
    const float rise = s.bodyHeight - SlopeLip;
    const float run = s.Depth() - StudPitch;
    // This normal points down and forward, so the cut takes the lower front away. It starts at the
    // bottom one stud from the back and reaches Top(s) - SlopeLip at the front face.
    planes.push_back(PlaneThrough({0, -run, -rise}, {0, Bottom(s), s.Depth() * 0.5f - StudPitch}));
    ConvexParts(parts, s, planes, false);
}

void CheeseSlopeParts(WorldParts& parts, const BrickShape& s) {
    std::vector<Plane> planes = BoxPlanes(s);
    const float rise = s.bodyHeight - CheeseLip;
    // With Width() as the run, the cut climbs from the lip at -x to the top edge at +x, leaving no
    // flat top.
    planes.push_back(
        PlaneThrough({-rise, s.Width(), 0}, {-s.Width() * 0.5f, Bottom(s) + CheeseLip, 0}));
    ConvexParts(parts, s, planes, false);
}

void PyramidParts(WorldParts& parts, const BrickShape& s) {
    std::vector<Plane> planes = BoxPlanes(s);
    const float collar = Bottom(s) + 0.15f * s.bodyHeight;
    // Half the width of the flat tip: each side plane starts at the collar on the outer wall and
    // reaches the top `tip` from the axis, so the tip is 0.16 pitches across.
    const float tip = 0.08f * StudPitch;
    const float rise = Top(s) - collar;
    const float runX = s.Width() * 0.5f - tip;
    const float runZ = s.Depth() * 0.5f - tip;
    planes.push_back(PlaneThrough({rise, runX, 0}, {s.Width() * 0.5f, collar, 0}));
    planes.push_back(PlaneThrough({-rise, runX, 0}, {-s.Width() * 0.5f, collar, 0}));
    planes.push_back(PlaneThrough({0, runZ, rise}, {0, collar, s.Depth() * 0.5f}));
    planes.push_back(PlaneThrough({0, runZ, -rise}, {0, collar, -s.Depth() * 0.5f}));
    ConvexParts(parts, s, planes, false);
}

void CornerParts(WorldParts& parts, const BrickShape& s) {
    const float w = s.Width() * 0.5f;
    const float d = s.Depth() * 0.5f;
    // The front right cell is left out, as in the shape's connectors.
    const std::vector<glm::vec2> outline = {{-w, -d}, {0, -d}, {0, 0}, {w, 0}, {w, d}, {-w, d}};
    // Supports stay off: on a 2 x 2 grid the tube would stand at (0, 0), the inner corner of the
    // L, and part of it would stick out into the empty cell.
    CupParts(parts, s, outline, false, false);
}

void WindowParts(WorldParts& parts, const BrickShape& s) {
    const float sill = PlateLayer;
    const float lintel = PlateLayer;
    const float post = 0.22f * StudPitch;
    const float w = s.Width() * 0.5f;
    const float d = s.Depth() * 0.5f;
    const auto outline = Footprint(s, 0.0f);
    SolidBuilder body(parts.body, UvScale);
    SolidBuilder flat(parts.flatBody, UvScale);
    body.CupY(outline, InsetOrthogonal(outline, WallThickness), Bottom(s), Bottom(s) + sill,
              TopThickness * 0.5f, false);
    flat.PrismY(outline, Bottom(s), Bottom(s) + sill, false);
    for (SolidBuilder* b : {&body, &flat}) {
        b->Box({-w, Bottom(s) + sill, -d}, {-w + post, Top(s) - lintel, d});
        b->Box({w - post, Bottom(s) + sill, -d}, {w, Top(s) - lintel, d});
        b->Box({-w, Top(s) - lintel, -d}, {w, Top(s), d});
    }
    BrickShape sillShape = s;
    // The copy makes Supports see a body one plate high, so that its bottom is at -sill / 2. For a
    // body of 6 plates the shift below is -3 + 0.5 = -2.5 plates.
    sillShape.bodyHeight = sill;
    const float ceiling = Bottom(sillShape) + sill - TopThickness * 0.5f;
    Supports(parts.tubes, sillShape, [&](float, float) { return ceiling; });
    // Supports() measures from the sill's own bottom; move the bars to the window's bottom.
    for (glm::vec3& p : parts.tubes.positions) p.y += Bottom(s) - Bottom(sillShape);
}

void MasonryParts(WorldParts& parts, const BrickShape& s) {
    const float relief = 0.6f * MmX;
    const float mortar = 0.8f * MmY;
    const float w = s.Width() * 0.5f;
    const float d = s.Depth() * 0.5f;
    const auto outline = solid::Rectangle({-w, -d + relief}, {w, d});
    CupParts(parts, s, outline, false, true);
    parts.extraGroup = "Relief";
    SolidBuilder b(parts.extra, UvScale);
    // Two rows and three mortar joints (below, between, above) add up to the body height.
    const float rowHeight = (s.bodyHeight - 3.0f * mortar) * 0.5f;
    for (int row = 0; row < 2; ++row) {
        const float y0 = Bottom(s) + mortar + static_cast<float>(row) * (rowHeight + mortar);
        const float shift = row == 0 ? 0.0f : StudPitch * 0.5f;
        // The upper row starts half a stud earlier and is clipped to the face: on a 2 stud width
        // it gives a half, a whole and a half brick. The 1e-6 keeps rounding from adding one more
        // at the right edge.
        for (float x = -w - shift; x < w - 1e-6f; x += StudPitch) {
            const float x0 = std::max(x + mortar * 0.5f, -w + mortar * 0.5f);
            const float x1 = std::min(x + StudPitch - mortar * 0.5f, w - mortar * 0.5f);
            if (x1 - x0 < mortar) continue;
            b.Box({x0, y0, -d}, {x1, y0 + rowHeight, -d + relief});
        }
    }
}

void ArchParts(WorldParts& parts, const BrickShape& s) {
    const float w = s.Width() * 0.5f;
    const float d = s.Depth() * 0.5f;
    const float a = w - StudPitch;
    for (float side : {-1.0f, 1.0f}) {
        const float x0 = side < 0 ? -w : a;
        const float x1 = side < 0 ? -a : w;
        const auto leg = solid::Rectangle({x0, -d}, {x1, d});
        SolidBuilder(parts.body, UvScale)
            .CupY(leg, InsetOrthogonal(leg, WallThickness), Bottom(s), Top(s), TopThickness, false);
        SolidBuilder(parts.flatBody, UvScale).PrismY(leg, Bottom(s), Top(s), false);
    }
    const float apex = ArchApex(s.bodyHeight);
    constexpr int Steps = 16;
    std::vector<glm::vec2> profile = {{-a, Bottom(s)}};
    for (int k = 1; k < Steps; ++k) {
        // t runs from near Pi down to near 0, so the points go from left to right along half an
        // ellipse; k = 8 is the top of the opening at x = 0. The end points are added separately,
        // exactly on the legs' inner edges.
        const double t = std::numbers::pi * (1.0 - static_cast<double>(k) / Steps);
        profile.push_back({static_cast<float>(a * std::cos(t)),
                           Bottom(s) + static_cast<float>(apex * std::sin(t))});
    }
    profile.push_back({a, Bottom(s)});
    profile.push_back({a, Top(s)});
    profile.push_back({-a, Top(s)});
    for (Mesh* m : {&parts.body, &parts.flatBody}) {
        SolidBuilder(*m, UvScale)
            .PrismAlong(profile, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, -d, d, {0, 0, 0});
    }
}

// A leaf as a thin pointed blade from `base`, turned `yaw` degrees about y from +x and
// raised `pitch` degrees.
void Leaf(SolidBuilder& b, const glm::vec3& base, float yaw, float pitch, float length,
          float width) {
    const float y = glm::radians(yaw);
    const float p = glm::radians(pitch);
    // The three axes are perpendicular and of unit length, so the flat outline keeps its size in
    // space. Yaw 90 turns the blade from +x to -z.
    const glm::vec3 along{std::cos(p) * std::cos(y), std::sin(p), -std::cos(p) * std::sin(y)};
    const glm::vec3 across = glm::normalize(glm::vec3(std::sin(y), 0.0f, std::cos(y)));
    const glm::vec3 thick = glm::normalize(glm::cross(along, across));
    constexpr int Steps = 6;
    std::vector<glm::vec2> outline = {{0.0f, 0.0f}};
    for (int k = 1; k < Steps; ++k) {
        const float t = static_cast<float>(k) / Steps;
        // Half the width follows a sine: full width in the middle, nothing at the base and tip,
        // which is why those two points are added once each and not in the loops.
        outline.push_back({t * length, -0.5f * width * std::sin(std::numbers::pi_v<float> * t)});
    }
    outline.push_back({length, 0.0f});
    for (int k = Steps - 1; k >= 1; --k) {
        const float t = static_cast<float>(k) / Steps;
        outline.push_back({t * length, 0.5f * width * std::sin(std::numbers::pi_v<float> * t)});
    }
    const float half = 0.3f * MmY;
    b.PrismAlong(outline, along, across, thick, -half, half, base);
}

void PlantParts(WorldParts& parts, const BrickShape& s) {
    const auto base = solid::Circle({0, 0}, StudPitch * 0.5f, RoundSegments);
    CupParts(parts, s, base, true, false);
    parts.extraGroup = "Leaves";
    SolidBuilder b(parts.extra, UvScale);
    const float top = Top(s);
    if (s.kind == BrickShapeKind::FlatPlant) {
        b.PrismY(solid::Circle({0, 0}, 0.25f * StudPitch, RoundSegments), top,
                 top + 0.3f * PlateLayer, true);
        const glm::vec3 root{0, top + 0.4f * MmY, 0};
        // Four long leaves at quarter turns with four shorter, steeper ones between them; the
        // early return skips the stem.
        for (int k = 0; k < 4; ++k) {
            Leaf(b, root, 90.0f * static_cast<float>(k), 8.0f, 1.45f * StudPitch,
                 0.35f * StudPitch);
            Leaf(b, root, 90.0f * static_cast<float>(k) + 45.0f, 12.0f, 1.1f * StudPitch,
                 0.3f * StudPitch);
        }
        return;
    }
    const float stemTop = top + 2.0f * BrickLayer;
    b.PrismY(solid::Circle({0, 0}, 0.1f * StudPitch, 12), top, stemTop, true);
    const float heights[3] = {0.6f, 1.1f, 1.6f};
    for (int k = 0; k < 3; ++k) {
        Leaf(b, {0, top + heights[k] * BrickLayer, 0}, 120.0f * static_cast<float>(k), 35.0f,
             1.2f * StudPitch, 0.45f * StudPitch);
    }
    Leaf(b, {0, stemTop, 0}, 90.0f, 60.0f, 0.6f * StudPitch, 0.3f * StudPitch);
}

WorldParts BuildWorldParts(const BrickShape& s) {
    WorldParts parts;
    // A new kind needs a case here, or all its meshes stay empty.
    switch (s.kind) {
        case BrickShapeKind::Brick:
        case BrickShapeKind::Jumper:
        case BrickShapeKind::SideStud:
            CupParts(parts, s, Footprint(s, 0.0f), false, true);
            break;
        case BrickShapeKind::Round:
            CupParts(parts, s, solid::Circle({0, 0}, StudPitch * 0.5f, RoundSegments), true, false);
            break;
        case BrickShapeKind::Corner:
            CornerParts(parts, s);
            break;
        case BrickShapeKind::Slope:
            SlopeParts(parts, s);
            break;
        case BrickShapeKind::CornerSlope:
            CornerSlopeParts(parts, s);
            break;
        case BrickShapeKind::InvertedSlope:
            InvertedSlopeParts(parts, s);
            break;
        case BrickShapeKind::CheeseSlope:
            CheeseSlopeParts(parts, s);
            break;
        case BrickShapeKind::Window:
            WindowParts(parts, s);
            break;
        case BrickShapeKind::Masonry:
            MasonryParts(parts, s);
            break;
        case BrickShapeKind::Arch:
            ArchParts(parts, s);
            break;
        case BrickShapeKind::Pyramid:
            PyramidParts(parts, s);
            break;
        case BrickShapeKind::FlatPlant:
        case BrickShapeKind::LeafyPlant:
            PlantParts(parts, s);
            break;
    }
    return parts;
}

std::shared_ptr<const Mesh> ToModel(Mesh mesh, std::string name) {
    // One pitch of 0.0560751 becomes about 0.00801, the 8 mm of a real brick. Normals need no
    // change, since the scale is the same on each axis.
    for (glm::vec3& p : mesh.positions) p /= ModelScale;
    mesh.name = std::move(name);
    return std::make_shared<const Mesh>(std::move(mesh));
}

std::shared_ptr<const Mesh> StudMesh() {
    // Built on the first call and shared by all stud parts; its foot is at the origin, so a part's
    // position is where the stud stands.
    static const std::shared_ptr<const Mesh> stud = [] {
        Mesh mesh;
        SolidBuilder(mesh, UvScale)
            .PrismY(solid::Circle({0, 0}, StudRadius, StudSegments), 0.0f, StudHeight, true);
        return ToModel(std::move(mesh), "Stud");
    }();
    return stud;
}

glm::quat EulerToQuat(const glm::vec3& degrees) {
    // z first, then x, then y.
    const glm::quat x = glm::angleAxis(glm::radians(degrees.x), glm::vec3(1, 0, 0));
    const glm::quat y = glm::angleAxis(glm::radians(degrees.y), glm::vec3(0, 1, 0));
    const glm::quat z = glm::angleAxis(glm::radians(degrees.z), glm::vec3(0, 0, 1));
    // The rightmost factor acts first. Degrees (90, 0, 0) turn a stud's up from +y to +z.
    return y * x * z;
}

}  // namespace

// The pointers lead into `parts`: they are good only while the model lives and its parts are not
// added to or removed.
std::vector<const ModularBrickPart*> ModularBrickModel::Group(std::string_view group) const {
    std::vector<const ModularBrickPart*> result;
    for (const ModularBrickPart& part : parts) {
        if (part.group == group) result.push_back(&part);
    }
    return result;
}

std::optional<ModularBrickModel> BuildModularBrickModel(std::string_view prefabName) {
    const BrickShape* shape = FindBrickShape(prefabName);
    if (shape == nullptr) return std::nullopt;
    WorldParts world = BuildWorldParts(*shape);
    ModularBrickModel model;
    model.prefabName = shape->prefabName;
    const auto stud = StudMesh();
    for (const MaleConnectorShape& connector : shape->maleConnectors) {
        const glm::quat rotation = EulerToQuat(connector.eulerDegrees);
        // The stud stands on its surface, StudConnectorRise below the connector along its up.
        const glm::vec3 foot = connector.position - rotation * glm::vec3(0, StudConnectorRise, 0);
        model.parts.push_back(
            {std::string(StudsGroup), connector.name, foot / ModelScale, rotation, stud});
    }
    // Shapes without supports have no tubes part, so callers must expect an empty group; body and
    // flat body parts are added for every shape.
    if (!world.tubes.EmptyGeometry()) {
        model.parts.push_back({std::string(TubesGroup), "Tubes", glm::vec3(0.0f),
                               glm::quat(1, 0, 0, 0), ToModel(std::move(world.tubes), "Tubes")});
    }
    model.parts.push_back({std::string(BodyGroup), "Body", glm::vec3(0.0f), glm::quat(1, 0, 0, 0),
                           ToModel(std::move(world.body), "Body")});
    model.parts.push_back({std::string(FlatBodyGroup), "FlatBody", glm::vec3(0.0f),
                           glm::quat(1, 0, 0, 0), ToModel(std::move(world.flatBody), "FlatBody")});
    if (!world.extra.EmptyGeometry()) {
        model.parts.push_back({world.extraGroup, world.extraGroup, glm::vec3(0.0f),
                               glm::quat(1, 0, 0, 0),
                               ToModel(std::move(world.extra), world.extraGroup)});
    }
    return model;
}

std::optional<Mesh> BuildCompleteBrickMesh(std::string_view prefabName) {
    const std::optional<ModularBrickModel> model = BuildModularBrickModel(prefabName);
    if (!model) return std::nullopt;
    Mesh complete;
    const auto path = CompleteBrickMeshResourcePath(prefabName);
    complete.name = path ? *path : std::string(prefabName);
    complete.BeginSubMesh();
    for (const ModularBrickPart& part : model->parts) {
        // The flat body fills the same space as the hollow one and would cover it with doubled
        // faces.
        if (part.group == FlatBodyGroup) continue;
        // Rotates first, then moves. Positions and meshes are both at model scale, so there is no
        // scaling here.
        const glm::mat4 transform = glm::translate(glm::mat4(1.0f), part.localPosition) *
                                    glm::mat4_cast(part.localRotation);
        complete.Append(*part.mesh, transform, Mesh::SubMeshMode::Merge);
    }
    return complete;
}

std::shared_ptr<const Mesh> CompleteBrickMesh(std::string_view prefabName) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Mesh>, std::less<>> cache;
    // Held while building too, so that two threads asking for the same brick get one mesh. The
    // mutex is not recursive, so nothing below may call back into this method.
    std::lock_guard lock(mutex);
    if (auto it = cache.find(prefabName); it != cache.end()) return it->second;
    std::optional<Mesh> mesh = BuildCompleteBrickMesh(prefabName);
    // A failed lookup is not stored; an unknown name is searched for again on each call.
    if (!mesh) return nullptr;
    auto shared = std::make_shared<const Mesh>(std::move(*mesh));
    cache.emplace(std::string(prefabName), shared);
    return shared;
}

std::optional<std::string> CompleteBrickMeshResourcePath(std::string_view prefabName) {
    const BrickCatalogueEntry* entry = FindCatalogueEntry(prefabName);
    if (entry == nullptr) return std::nullopt;
    // Must stay the same path as RegisterBrickMeshes builds, or lookups by this path miss.
    return "BrickModels/" + std::string(entry->completeMeshPath);
}

}  // namespace tessellon
