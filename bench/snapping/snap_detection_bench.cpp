// CheckIfCanConnect of a held 2x4 lowered onto the top of a wall, across the joint of two
// bricks, inside a city of 100,000 placed 2x4s (250 walls of 20 x 20 in running bond, 1 m
// apart), as the snap preview runs it every frame; and of the same brick in the air, touching
// nothing. Goal: median under 50 us per call.
//
//   snap_detection_bench [--bricks=N] [benchmark flags]
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/compose_brick_world.h"
#include "app/compose_building.h"
#include "assets/brick_dimensions.h"
#include "assets/brick_shape.h"
#include "catalogue/brick_world_settings.h"
#include "common/project_layers.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "shared_state/room_ownership_sync.h"
#include "snapping/brick_attach_detector.h"
#include "world/placed_brick_creator.h"

namespace tessellon {
namespace {

int CityBricks = 100000;
constexpr int WallLength = 20;
constexpr int Courses = 20;
constexpr float P = brick::StudPitch;
constexpr float Layer = brick::BrickLayer;

struct City {
    Scene scene;
    GameObject* onWall = nullptr;
    GameObject* inAir = nullptr;

    City() {
        Log::SetConsoleEnabled(false);
        ConfigureProjectLayers();
        scene.AddSystem<PhysicsWorld>(scene);
        AddBrickWorldResources(scene.resources());
        AddBuildingResources(scene.resources());
        BrickWorldParts world = ComposeBrickWorld(scene);
        world.settings->loadingRoom = [] { return true; };
        GameObject* rules = scene.CreateGameObject(RoomOwnershipSync::Tag);
        rules->SetTag(RoomOwnershipSync::Tag);
        rules->AddComponent<RoomOwnershipSync>();
        scene.Frame(1.0f / 72.0f);

        const float length = 4 * P;
        int made = 0;
        for (int wall = 0; made < CityBricks; ++wall) {
            for (int course = 0; course < Courses && made < CityBricks; ++course) {
                const float shift = static_cast<float>(course % 2) * 2 * P;
                for (int i = 0; i < WallLength && made < CityBricks; ++i, ++made) {
                    Brick r;
                    r.uuid = "b" + std::to_string(made);
                    r.type = "4x2";
                    r.pos = {static_cast<float>(i) * length + shift +
                                 static_cast<float>(wall % 10) * 2.0f * length * WallLength,
                             brick::FloorSurfaceY + Layer * (0.5f + static_cast<float>(course)),
                             static_cast<float>(wall / 10)};
                    r.rot = {1, 0, 0, 0};
                    r.color = -1;
                    r.usingNewColor = true;
                    r.headClientId = -1;
                    r.usingHeadStuff = true;
                    if (!PlacedBrickCreator::CreateFromBrickObject(r, false)) std::abort();
                }
            }
        }
        scene.Frame(1.0f / 72.0f);  // covered connectors and geometry of every brick

        // Over the joint of bricks 4 and 5 of wall 0's top course (an odd one, shifted by 2P).
        const float top = brick::FloorSurfaceY + Layer * (0.5f + Courses);
        onWall = Held({5 * length + 2 * P + 0.003f, top + 0.006f, 0.002f});
        inAir = Held({-5.0f, 3.0f, -5.0f});
        for (int i = 0; i < 4; ++i) scene.Frame(1.0f / 72.0f);
        if (!Detector(onWall).CheckIfCanConnect().canSnap) {
            std::fprintf(stderr, "the held brick on the wall does not snap\n");
            std::abort();
        }
    }

    GameObject* Held(const glm::vec3& at) {
        GameObject* held = scene.Instantiate("4x2", at, glm::quat(1, 0, 0, 0));
        held->GetComponent<Rigidbody>()->SetIsKinematic(true);
        return held;
    }
    static BrickAttachDetector& Detector(GameObject* held) {
        return *held->GetComponent<BrickAttachDetector>();
    }
};

City& TheCity() {
    static City city;
    return city;
}

void BM_CheckIfCanConnectOnAWall(benchmark::State& state) {
    City& city = TheCity();
    BrickAttachDetector& detector = City::Detector(city.onWall);
    for (auto _ : state) benchmark::DoNotOptimize(detector.CheckIfCanConnect());
    state.counters["bricks"] = static_cast<double>(CityBricks);
}
BENCHMARK(BM_CheckIfCanConnectOnAWall)->Unit(benchmark::kMicrosecond)->Repetitions(9);

void BM_CheckIfCanConnectInTheAir(benchmark::State& state) {
    City& city = TheCity();
    BrickAttachDetector& detector = City::Detector(city.inAir);
    for (auto _ : state) benchmark::DoNotOptimize(detector.CheckIfCanConnect());
}
BENCHMARK(BM_CheckIfCanConnectInTheAir)->Unit(benchmark::kMicrosecond)->Repetitions(9);

}  // namespace
}  // namespace tessellon

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--bricks=", 9) == 0) {
            tessellon::CityBricks = std::atoi(argv[i] + 9);
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
