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

#include "assets/brick_dimensions.h"
#include "assets/brick_shape.h"
#include "bench/snapping/brick_city.h"
#include "platform/engine/scene.h"
#include "platform/physics/rigidbody.h"
#include "snapping/brick_attach_detector.h"

namespace tessellon {
namespace {

int CityBricks = 100000;
constexpr float P = brick::StudPitch;

struct City {
    Scene scene;
    GameObject* onWall = nullptr;
    GameObject* inAir = nullptr;

    City() {
        BuildBrickCity(scene, CityBricks);

        const float length = 4 * P;

        // Over the joint of bricks 4 and 5 of wall 0's top course (an odd one, shifted by 2P).
        const float top = CityWallTop();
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
    tessellon::TakeBricksFlag(argc, argv, tessellon::CityBricks);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
