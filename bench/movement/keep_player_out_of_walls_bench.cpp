// One frame of the head-in-brick guard in a city of 100,000 placed bricks: walls of 2x4 bricks,
// 100 long and 10 courses high, half a metre apart, as solid boxes on the placed bricks' layer.
// The rig stands with the head (a 0.12 m trigger sphere on a kinematic body, as the game has
// it) inside the dense middle of the city, where its sphere meets a dozen bricks. Each frame is
// a whole scene frame: the physics step with its trigger reports, then the guard.
//
//   BM_HeadBesideWalls   the head in a gap between two walls: one query finds it free
//   BM_HeadInABrick      the head steps into a wall every frame and is pushed back out
//   BM_FreePlaceTaken    someone built where the head was last free: the pushes go on past it
//                        (through the next wall, which is taken too) to the gap beyond
//
// Reported as the median of repetitions; the goal is under 20 µs a frame.
#include <benchmark/benchmark.h>

#include "common/project_layers.h"
#include "movement/keep_player_out_of_walls.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"

namespace tessellon {
namespace {

constexpr float FrameTime = 1.0f / 72.0f;
const glm::vec3 BrickSize{0.224f, 0.067f, 0.112f};  // a 2x4 brick, long side along x
constexpr int BricksPerCourse = 100;
constexpr int Courses = 10;
constexpr int Walls = 100;
constexpr float WallPitch = 0.5f;

glm::vec3 BrickPosition(int inCourse, int course, int wall) {
    // Courses are staggered by half a brick, as a bonded wall is.
    const float stagger = static_cast<float>(course % 2) * BrickSize.x * 0.5f;
    return {static_cast<float>(inCourse) * BrickSize.x + stagger,
            static_cast<float>(course) * BrickSize.y + BrickSize.y * 0.5f,
            static_cast<float>(wall) * WallPitch};
}

struct City {
    Scene scene;
    GameObject* rig = nullptr;
    GameObject* head = nullptr;
    KeepPlayerOutOfWalls* guard = nullptr;
    // The rig where the head is inside the middle wall, and where it is in the gap beside it.
    glm::vec3 inWall{0.0f};
    glm::vec3 inGap{0.0f};

    City() {
        ConfigureProjectLayers();
        PhysicsWorld::Of(scene);
        for (int wall = 0; wall < Walls; ++wall) {
            for (int course = 0; course < Courses; ++course) {
                for (int i = 0; i < BricksPerCourse; ++i) Brick(BrickPosition(i, course, wall));
            }
        }
        rig = scene.CreateGameObject("Rig");
        head = scene.CreateGameObject("Head", &rig->transform());
        head->transform().SetLocalPosition({0, 1.6f, 0});
        auto* sphere = head->AddComponent<SphereCollider>();
        sphere->SetRadius(0.12f);
        sphere->SetIsTrigger(true);
        head->AddComponent<Rigidbody>()->SetIsKinematic(true);
        guard = head->AddComponent<KeepPlayerOutOfWalls>();
        guard->rig = &rig->transform();
        guard->layerMask = 1u << PlacedLegoLayer;
        guard->SetIsAllowedToGoThroughBricks(false);
        const glm::vec3 middle = BrickPosition(BricksPerCourse / 2, Courses / 2, Walls / 2);
        inWall = middle - glm::vec3(0, 1.6f, 0);
        inGap = inWall + glm::vec3(0, 0, WallPitch * 0.5f);
    }

    GameObject* Brick(const glm::vec3& position) {
        GameObject* brick = scene.CreateGameObject("brick");
        brick->SetLayer(PlacedLegoLayer);
        brick->transform().SetPosition(position);
        brick->AddComponent<BoxCollider>()->SetSize(BrickSize);
        return brick;
    }

    // Frames with the head in the gap, so that the guard knows it free there.
    void StandInGap() {
        rig->transform().SetPosition(inGap);
        scene.RunFrames(3, FrameTime);
    }
};

City& TheCity() {
    static City city;
    return city;
}

void BM_HeadBesideWalls(benchmark::State& state) {
    City& city = TheCity();
    city.StandInGap();
    for (auto _ : state) city.scene.Frame(FrameTime);
}

void BM_HeadInABrick(benchmark::State& state) {
    City& city = TheCity();
    city.StandInGap();
    for (auto _ : state) {
        city.rig->transform().SetPosition(city.inWall);
        city.scene.Frame(FrameTime);
    }
    if (glm::distance(city.rig->transform().position(), city.inGap) > 1e-3f) {
        state.SkipWithError("the head was not pushed back into the gap");
    }
}

void BM_FreePlaceTaken(benchmark::State& state) {
    City& city = TheCity();
    city.StandInGap();
    // A brick filling the gap where the head was last free.
    GameObject* filler = city.Brick(city.inGap + glm::vec3(0, 1.6f, 0));
    filler->GetComponent<BoxCollider>()->SetSize({0.3f, 0.3f, WallPitch});
    for (auto _ : state) {
        city.rig->transform().SetPosition(city.inWall);
        city.scene.Frame(FrameTime);
    }
    const glm::vec3 beyond = city.inWall + glm::vec3(0, 0, 1.5f * WallPitch);
    if (glm::distance(city.rig->transform().position(), beyond) > 1e-3f) {
        state.SkipWithError("the head did not land in the gap beyond the next wall");
    }
    city.scene.Destroy(filler);
    city.scene.Frame(FrameTime);
}

BENCHMARK(BM_HeadBesideWalls)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_HeadInABrick)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FreePlaceTaken)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tessellon

BENCHMARK_MAIN();
