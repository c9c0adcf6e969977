// The per-frame work of the two hands while one holds a 2x4 over the top of a wall inside a
// city of 100,000 placed 2x4s (250 walls of 20 x 20 in running bond): each hand's brick hover
// (five bricks in reach) and quick interactor (the grip up), the held brick's snap preview
// (CheckIfCanConnect and the ghost at its pose) and the floor connectors under each hand.
// Goal: median under 0.1 ms per frame.
//
//   hands_frame_bench [--bricks=N] [benchmark flags]
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/compose_brick_world.h"
#include "app/compose_building.h"
#include "assets/brick_dimensions.h"
#include "catalogue/brick_world_settings.h"
#include "common/project_layers.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/input/input.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/xr/xr_direct_interactor.h"
#include "shared_state/room_ownership_sync.h"
#include "snapping/brick_attach_detector.h"
#include "snapping/brick_hover.h"
#include "snapping/position_floor_connectors_under_hand.h"
#include "snapping/quick_interactor.h"
#include "snapping/show_snappable_brick_positions.h"
#include "world/placed_brick_creator.h"

namespace tessellon {
namespace {

int CityBricks = 100000;
constexpr int WallLength = 20;
constexpr int Courses = 20;
constexpr float P = brick::StudPitch;
constexpr float Layer = brick::BrickLayer;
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
    ShowSnappableBrickPositions* preview = nullptr;
    HandUnderTest hands[2];

    City() {
        Log::SetConsoleEnabled(false);
        ConfigureProjectLayers();
        scene.AddSystem<Input>();
        scene.AddSystem<PhysicsWorld>(scene);
        AddBrickWorldResources(scene.resources());
        AddBuildingResources(scene.resources());
        BrickWorldParts world = ComposeBrickWorld(scene);
        world.settings->loadingRoom = [] { return true; };
        GameObject* rules = scene.CreateGameObject(RoomOwnershipSync::Tag);
        rules->SetTag(RoomOwnershipSync::Tag);
        rules->AddComponent<RoomOwnershipSync>();
        scene.Frame(1.0f / 72.0f);

        int made = 0;
        for (int wall = 0; made < CityBricks; ++wall) {
            for (int course = 0; course < Courses && made < CityBricks; ++course) {
                const float shift = static_cast<float>(course % 2) * 2 * P;
                for (int i = 0; i < WallLength && made < CityBricks; ++i, ++made) {
                    Brick r;
                    r.uuid = "b" + std::to_string(made);
                    r.type = "4x2";
                    r.pos = {static_cast<float>(i) * Length + shift +
                                 static_cast<float>(wall % 10) * 2.0f * Length * WallLength,
                             brick::FloorSurfaceY + Layer * (0.5f + static_cast<float>(course)),
                             static_cast<float>(wall / 10)};
                    r.rot = {1, 0, 0, 0};
                    r.color = -1;
                    r.usingNewColor = true;
                    r.headClientId = -1;
                    r.usingHeadStuff = true;
                    GameObject* b = PlacedBrickCreator::CreateFromBrickObject(r, false);
                    if (!b) std::abort();
                    if (wall == 0 && course == Courses - 1) wallTop.push_back(b);
                }
            }
        }
        scene.Frame(1.0f / 72.0f);

        const float top = brick::FloorSurfaceY + Layer * (0.5f + Courses);
        const glm::vec3 over(5 * Length + 2 * P + 0.003f, top + 0.006f, 0.002f);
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
