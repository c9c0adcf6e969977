/*
 * Composes the brick world first, then creates bricks one at a time in wall, course and position
 * order until the requested number exists, so the last wall can be partial. The settings and
 * services get one frame before the first brick is made, and a second frame follows the last
 * brick. The height helper repeats the course formula of the placement loop. The flag helper edits
 * argc and argv in place, so it has to run before another parser reads them.
 */
#include "bench/snapping/brick_city.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/compose_brick_world.h"
#include "app/compose_building.h"
#include "assets/brick_dimensions.h"
#include "catalogue/brick_world_settings.h"
#include "common/project_layers.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/physics_world.h"
#include "shared_state/room_ownership_sync.h"
#include "world/placed_brick_creator.h"

namespace tessellon {

namespace {
constexpr float P = brick::StudPitch;
constexpr float Layer = brick::BrickLayer;
constexpr float Length = 4 * P;
}  // namespace

std::vector<GameObject*> BuildBrickCity(Scene& scene, int bricks) {
    Log::SetConsoleEnabled(false);
    ConfigureProjectLayers();
    scene.AddSystem<PhysicsWorld>(scene);
    AddBrickWorldResources(scene.resources());
    AddBuildingResources(scene.resources());
    BrickWorldParts world = ComposeBrickWorld(scene);
    // Nothing here resets this, so the scene counts as loading a room during later frames too.
    world.settings->loadingRoom = [] { return true; };
    GameObject* rules = scene.CreateGameObject(RoomOwnershipSync::Tag);
    rules->SetTag(RoomOwnershipSync::Tag);
    rules->AddComponent<RoomOwnershipSync>();
    scene.Frame(1.0f / 72.0f);

    std::vector<GameObject*> wallTop;
    int made = 0;
    // The three loops share `made`, which ends them all; zero or a negative count places nothing.
    for (int wall = 0; made < bricks; ++wall) {
        for (int course = 0; course < CityCourses && made < bricks; ++course) {
            const float shift = static_cast<float>(course % 2) * 2 * P;
            for (int i = 0; i < CityWallLength && made < bricks; ++i, ++made) {
                Brick r;
                r.uuid = "b" + std::to_string(made);
                r.type = "4x2";
                // Brick 8421 is position 1 in course 1 of wall 21, so x is 41.5 lengths, y is 1.5
                // layers above the floor and z is 2.
                r.pos = {static_cast<float>(i) * Length + shift +
                             static_cast<float>(wall % 10) * 2.0f * Length * CityWallLength,
                         brick::FloorSurfaceY + Layer * (0.5f + static_cast<float>(course)),
                         static_cast<float>(wall / 10)};
                r.rot = {1, 0, 0, 0};
                r.color = -1;
                r.usingNewColor = true;
                r.headClientId = -1;
                r.usingHeadStuff = true;
                GameObject* b = PlacedBrickCreator::CreateFromBrickObject(r, false);
                if (!b) std::abort();
                // Course 19 starts at brick 380, so a city of 380 bricks or fewer returns an empty
                // list and a full row needs 400.
                if (wall == 0 && course == CityCourses - 1) wallTop.push_back(b);
            }
        }
    }
    scene.Frame(1.0f / 72.0f);  // covered connectors and geometry of every brick
    return wallTop;
}

float CityWallTop() {
    // This is 20.5 layers above the floor, the y that the placement formula would give one more
    // course resting on the wall.
    return brick::FloorSurfaceY + Layer * (0.5f + CityCourses);
}

void TakeBricksFlag(int& argc, char** argv, int& bricks) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--bricks=", 9) == 0) {
            bricks = std::atoi(argv[i] + 9);
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            // The next argument has moved into this slot, so the index steps back to test it as
            // well; with repeated flags the last one wins.
            --i;
        }
    }
}

}  // namespace tessellon
