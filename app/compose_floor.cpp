#include "app/compose_floor.h"

#include <memory>

#include <glm/vec3.hpp>

#include "app/scene_building.h"
#include "assets/brick_dimensions.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_shapes.h"

namespace tessellon {
namespace {

// Wide enough to reach the horizon from anywhere a player builds, short of the tutorial area
// (60 m along x), which has a floor of its own.
constexpr glm::vec3 FloorSize{100.0f, 0.02f, 100.0f};
// A light grey, apart from the sky and from the menu board's slate.
constexpr float FloorGrey = 0.62f;

}  // namespace

GameObject* ComposeFloor(Scene& scene) {
    GameObject* floor =
        MakeAt(scene, "BuildingFloor", {0.0f, brick::FloorSurfaceY - FloorSize.y / 2, 0.0f});
    floor->AddComponent<MeshFilter>()->sharedMesh = std::make_shared<Mesh>(MakeBoxMesh(FloorSize));
    floor->AddComponent<MeshRenderer>()->material().SetColor(
        Color(FloorGrey, FloorGrey, FloorGrey, 1));
    return floor;
}

}  // namespace tessellon
