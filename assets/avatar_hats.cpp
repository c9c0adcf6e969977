/*
 * Builds the hat meshes and hands them out. Each builder opens a sub-mesh, revolves a profile of
 * (radius, height) points around the y axis and passes the result through Finish, which names it
 * and freezes it behind a shared pointer. AvatarHats::All gathers the results in one static list,
 * built on the first call, and AddTo hands the same shared pointers to the resources.
 */
#include "assets/avatar_hats.h"

#include <array>
#include <cmath>

#include "assets/lathe_builder.h"
#include "assets/solid_builder.h"
#include "platform/engine/resources.h"

namespace tessellon {
namespace {

constexpr float Pi = 3.14159265358979f;
constexpr int Segments = 32;

void Add(std::vector<lathe::Strip>& to, const std::vector<lathe::Strip>& more) {
    to.insert(to.end(), more.begin(), more.end());
}
std::vector<lathe::Strip> Line(std::initializer_list<glm::vec2> points) {
    return lathe::Polyline(std::vector<glm::vec2>(points));
}
// A ball of `radius` around `centre` on the axis.
std::vector<lathe::Strip> Ball(float y, float radius) {
    return lathe::Arc({0, y}, radius, -Pi / 2, Pi / 2, 8);
}

std::shared_ptr<const Mesh> Finish(Mesh mesh, const char* name) {
    mesh.name = name;
    return std::make_shared<const Mesh>(std::move(mesh));
}

AvatarHat TopHat() {
    Mesh mesh;
    mesh.BeginSubMesh();
    const auto profile =
        Line({{0, 0}, {0.15f, 0}, {0.15f, 0.012f}, {0.085f, 0.012f}, {0.085f, 0.16f}, {0, 0.16f}});
    lathe::Revolve(mesh, profile, Segments);
    return {"TopHat", Finish(std::move(mesh), "TopHat"), 0, {}};
}

AvatarHat Cap() {
    Mesh mesh;
    mesh.BeginSubMesh();
    // The base disc runs from the axis to the rim at 0.12 and the quarter arc continues from that
    // rim up to the axis, so the revolved dome has no open underside.
    std::vector<lathe::Strip> dome = Line({{0, 0}, {0.12f, 0}});
    Add(dome, lathe::Arc({0, 0}, 0.12f, 0, Pi / 2, 10));
    lathe::Revolve(mesh, dome, Segments, {0, 0, 0}, {1.0f, 1.0f});
    // The visor: a flat half-oval reaching forward.
    std::vector<glm::vec2> outline;
    for (int i = 0; i <= 12; ++i) {
        const float a = Pi * float(i) / 12.0f;
        outline.push_back({0.11f * std::cos(a), 0.06f + 0.12f * std::sin(a)});
    }
    solid::SolidBuilder(mesh, 0.1f).PrismY(outline, 0.004f, 0.014f, false);
    return {"Cap", Finish(std::move(mesh), "Cap"), 0, {}};
}

AvatarHat PartyHat() {
    Mesh mesh;
    mesh.BeginSubMesh();
    std::vector<lathe::Strip> cone = Line({{0, 0}, {0.08f, 0}, {0, 0.22f}});
    // The ball spans heights 0.205 to 0.245 and so swallows the cone's tip at 0.22, leaving no
    // gap.
    Add(cone, Ball(0.225f, 0.02f));
    lathe::Revolve(mesh, cone, Segments);
    return {"PartyHat", Finish(std::move(mesh), "PartyHat"), 0, {}};
}

AvatarHat Bob() {
    Mesh mesh;
    mesh.BeginSubMesh();  // 0: cuff and bobble, white
    lathe::Revolve(mesh, Line({{0, 0}, {0.125f, 0}, {0.125f, 0.045f}, {0, 0.045f}}), Segments);
    // The bobble reaches down to 0.135 while the body's dome tops out at 0.16, so the two overlap.
    lathe::Revolve(mesh, Ball(0.175f, 0.04f), Segments);
    mesh.BeginSubMesh();  // 1: the knitted body, in the hat colour
    lathe::Revolve(mesh, lathe::Arc({0, 0.045f}, 0.115f, 0, Pi / 2, 10), Segments);
    // Index 1 must match the order of the BeginSubMesh calls above.
    return {"Bob", Finish(std::move(mesh), "Bob"), 1, {Color::White(), Color::White()}};
}

}  // namespace

const std::vector<AvatarHat>& AvatarHats::All() {
    static const std::vector<AvatarHat> hats = {TopHat(), Cap(), PartyHat(), Bob()};
    return hats;
}

std::string AvatarHats::MeshPath(const std::string& name) {
    return "AvatarModels/Hats/" + name;
}

void AvatarHats::AddTo(Resources& resources) {
    for (const AvatarHat& hat : All()) resources.Add<Mesh>(MeshPath(hat.name), hat.mesh);
}

}  // namespace tessellon
