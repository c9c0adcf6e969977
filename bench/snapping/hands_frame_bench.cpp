// The per-frame work of the two hands while one holds a 2x4 over the top of a wall inside a
// city of 100,000 placed 2x4s (250 walls of 20 x 20 in running bond): each hand's brick hover
// (five bricks in reach) and quick interactor (the grip up), the held brick's snap preview
// (CheckIfCanConnect and the ghost at its pose) and the floor connectors under each hand.
// Goal: median under 0.1 ms per frame. Then whole frames while the held brick sweeps along the
// wall, placed bricks making and dropping their connector objects as it passes.
//
//   hands_frame_bench [--bricks=N] [benchmark flags]
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "assets/brick_dimensions.h"
#include "bench/snapping/brick_city.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/input/input.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/xr/xr_direct_interactor.h"
#include "snapping/brick_attach_detector.h"
#include "snapping/brick_hover.h"
#include "snapping/connector_object_keeper.h"
#include "snapping/position_floor_connectors_under_hand.h"
#include "snapping/quick_interactor.h"
#include "snapping/show_snappable_brick_positions.h"

namespace tessellon {
namespace {

int CityBricks = 100000;
constexpr float P = brick::StudPitch;
constexpr float Length = 4 * P;

struct HandUnderTest {
    BrickHover* hover = nullptr;
    QuickInteractor* quick = nullptr;
    PositionFloorConnectorsUnderHand* floor = nullptr;
};

struct City {
    Scene scene;
    std::vector<GameObject*> wallTop;  // the top course of wall 0
    GameObject* held = nullptr;
    glm::vec3 heldAt{0.0f};  // where it is held over the wall
    ShowSnappableBrickPositions* preview = nullptr;
    HandUnderTest hands[2];

    City() {
        scene.AddSystem<Input>();
        wallTop = BuildBrickCity(scene, CityBricks);

        const float top = CityWallTop();
        const glm::vec3 over(5 * Length + 2 * P + 0.003f, top + 0.006f, 0.002f);
        heldAt = over;
        held = scene.Instantiate("4x2", over, glm::quat(1, 0, 0, 0));
        held->GetComponent<Rigidbody>()->SetIsKinematic(true);
        preview = held->GetComponent<ShowSnappableBrickPositions>();
        if (!preview) std::abort();
        preview->SetEnabled(true);
        MakeHand(0, over + glm::vec3(0, 0.04f, 0), true);
        MakeHand(1, over + glm::vec3(0.15f, 0.0f, 0.08f), false);
        for (int i = 0; i < 4; ++i) scene.Frame(1.0f / 72.0f);
        if (!preview->isGhostVisible()) {
            std::fprintf(stderr, "the held brick on the wall shows no ghost\n");
            std::abort();
        }
    }

    void MakeHand(int index, const glm::vec3& at, bool left) {
        GameObject* hand = scene.CreateGameObject(left ? "LeftHandInteractor" : "RightHand");
        hand->transform().SetPosition(at);
        hand->AddComponent<SphereCollider>()->SetRadius(0.06f);
        auto* grab = hand->AddComponent<XRDirectInteractor>();
        grab->selectFromInput = false;
        HandUnderTest& h = hands[index];
        h.hover = hand->AddComponent<BrickHover>();
        h.hover->left = left;
        h.quick = hand->AddComponent<QuickInteractor>();
        h.quick->leftHand = left;
        h.quick->brickHover = h.hover;
        // Five bricks of the wall's top course within reach, as a hand over a wall has.
        for (int i = 3; i < 8; ++i) {
            GameObject* b = wallTop[static_cast<std::size_t>(i)];
            if (auto* box = b->GetComponentInChildren<BoxCollider>()) h.quick->OnTriggerEnter(*box);
        }
        GameObject* patch = scene.CreateGameObject("FloorConnectors");
        h.floor = patch->AddComponent<PositionFloorConnectorsUnderHand>();
        h.floor->hand = &hand->transform();
    }

    void HandsFrame() {
        for (HandUnderTest& h : hands) {
            h.hover->Update();
            h.quick->Update();
            h.floor->Update();
        }
        preview->Update();
    }
};

City& TheCity() {
    static City city;
    return city;
}

void BM_TwoHandsFrameWithAHeldBrick(benchmark::State& state) {
    City& city = TheCity();
    for (auto _ : state) city.HandsFrame();
    state.counters["bricks"] = static_cast<double>(CityBricks);
    state.counters["hovered"] = static_cast<double>(city.hands[0].hover->hoveredObjects().size());
}
BENCHMARK(BM_TwoHandsFrameWithAHeldBrick)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// Whole frames (physics step included) while the held brick sweeps along the top of wall 0 at
// 1 m/s, back and forth: the placed bricks coming within its reach make their connector
// objects, and those it left about two seconds before drop them again.
void BM_FrameWithTheHeldBrickSweepingAWall(benchmark::State& state) {
    City& city = TheCity();
    Transform& held = city.held->transform();
    const glm::vec3 wallStart = city.heldAt - glm::vec3(5 * Length, 0, 0);
    const float wallLength = static_cast<float>(CityWallLength) * Length;
    constexpr float StepLength = 1.0f / 72.0f;
    float along = 5 * Length;
    float direction = 1.0f;
    for (auto _ : state) {
        along += direction * StepLength;
        if (along > wallLength - Length || along < Length) direction = -direction;
        held.SetPosition(wallStart + glm::vec3(along, 0, 0));
        city.scene.Frame(1.0f / 72.0f);
    }
    state.counters["kept"] = static_cast<double>(ConnectorObjectKeeper::Of(city.scene).keptCount());
}
BENCHMARK(BM_FrameWithTheHeldBrickSweepingAWall)->Unit(benchmark::kMicrosecond)->Repetitions(9);

}  // namespace
}  // namespace tessellon

int main(int argc, char** argv) {
    tessellon::TakeBricksFlag(argc, argv, tessellon::CityBricks);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
