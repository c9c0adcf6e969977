// Creating a room's placed bricks from records as the room download does (no neighbour
// recalculation, no sound), then the second pass over every brick (covered connectors, then
// geometry), and what the mesh cache holds afterwards. Prints microseconds per brick for each
// pass, the distinct meshes and their memory.
//
//   placed_bricks_bench [bricks]      (default 10000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/brick_dimensions.h"
#include "assets/brick_mesh_registry.h"
#include "assets/brick_shape.h"
#include "catalogue/brick_mesh_cache.h"
#include "catalogue/brick_prefab_cache.h"
#include "catalogue/brick_world_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/physics_world.h"
#include "platform/render/mesh_optimize.h"
#include "snapping/brick_attach.h"
#include "world/brick_destroyer.h"
#include "world/brick_mesh_recalculator.h"
#include "world/brick_store.h"
#include "world/brick_templates.h"
#include "world/placed_brick_creator.h"

namespace tessellon {
namespace {

using Clock = std::chrono::steady_clock;

// The floating-point representation keeps fractions of a microsecond, which a cast to whole
// microseconds would drop.
double Microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Walls 20 bricks long and 20 courses high in running bond, one type per wall, cycling
// through `types`, 1 m apart.
std::vector<Brick> Room(const std::vector<std::string>& types, int bricks) {
    std::vector<Brick> records;
    const float p = brick::StudPitch;
    // The list of types must not be empty, because its size is the divisor here, and each name
    // must be known to FindBrickShape, because the result is dereferenced directly.
    for (int wall = 0; static_cast<int>(records.size()) < bricks; ++wall) {
        const BrickShape* shape = FindBrickShape(types[static_cast<size_t>(wall) % types.size()]);
        const float length = static_cast<float>(shape->studsX) * p;
        for (int course = 0; course < 20; ++course) {
            // Integer division rounds the half brick down to whole studs: 4 studs shift by 2, 3 by
            // 1, and a shape 1 stud long is not shifted, so its courses stack straight.
            const float shift = (course % 2) * static_cast<float>(shape->studsX / 2) * p;
            for (int i = 0; i < 20 && static_cast<int>(records.size()) < bricks; ++i) {
                Brick r;
                r.uuid = "b";
                // The position in the list makes the id unique within a run; the next run starts
                // at b0 again, in a scene of its own.
                r.uuid += std::to_string(records.size());
                r.type = shape->prefabName;
                // Five walls share a row. Wall 7 is column 2 of row 1, so it starts 80 lengths of
                // its own shape along x, at z = 1.
                r.pos = {
                    static_cast<float>(i) * length + shift + (wall % 5) * 2.0f * length * 20,
                    brick::FloorSurfaceY + shape->bodyHeight * (0.5f + static_cast<float>(course)),
                    static_cast<float>(wall / 5) * 1.0f};
                r.rot = {1, 0, 0, 0};
                r.color = -1;
                r.usingNewColor = true;
                r.headClientId = -1;
                r.usingHeadStuff = true;
                records.push_back(std::move(r));
            }
        }
    }
    return records;
}

// Each call builds a new scene with its own store and mesh cache, so the counts printed at the end
// belong to this list of types alone.
void Run(const char* title, const std::vector<std::string>& types, int bricks) {
    Scene scene;
    scene.AddSystem<PhysicsWorld>(scene);
    RegisterBrickMeshes(scene.resources());
    RegisterBrickTemplates(scene.resources());
    auto* settings = scene.CreateGameObject("Settings")->AddComponent<BrickWorldSettings>();
    // Stays true through both timed passes, so creation runs under the room-loading setting.
    settings->loadingRoom = [] { return true; };
    scene.Instantiate("ModularBrickObjects");
    GameObject* services = scene.CreateGameObject("BrickServices");
    auto* cache = services->AddComponent<BrickMeshCache>();
    services->AddComponent<BrickPrefabCache>();
    auto* store = services->AddComponent<BrickStore>();
    services->AddComponent<BrickDestroyer>();
    services->AddComponent<BrickMeshRecalculator>();
    // Gives the new components a frame before the clock starts, which keeps that work out of the
    // creation figure.
    scene.Frame(1.0f / 72.0f);

    // The records are built ahead of the first time stamp, so making strings and positions is not
    // measured.
    const std::vector<Brick> records = Room(types, bricks);
    std::vector<BrickAttach*> attaches;
    // Reserving here keeps vector growth out of the timed loop.
    attaches.reserve(records.size());
    const auto t0 = Clock::now();
    for (const Brick& record : records) {
        GameObject* brick = PlacedBrickCreator::CreateFromBrickObject(record, false);
        if (!brick) std::abort();
        // This lookup lies inside the timed loop, so its cost is part of the creation figure.
        attaches.push_back(brick->GetComponent<BrickAttach>());
    }
    const auto t1 = Clock::now();
    // A separate loop, because a brick can only take account of neighbours that already exist;
    // done during creation, the first bricks of a wall would be calculated without the later ones
    // around them.
    for (BrickAttach* attach : attaches) {
        attach->RecalculateEnabledConnectors();
        attach->RecalculateRenderedGeometry();
    }
    const auto t2 = Clock::now();

    std::size_t bytes = 0;
    // Walks the cache and not the bricks, so a mesh shared by many bricks is counted once.
    for (const auto& [key, mesh] : cache->meshes()) bytes += MeshMemoryBytes(*mesh);
    const double n = static_cast<double>(records.size());
    std::printf("%s\n", title);
    // The two numbers should match; a smaller store count would mean that some created bricks were
    // not registered.
    std::printf("  bricks                      %zu (store %zu)\n", records.size(), store->Count());
    std::printf("  creation                    %.1f us per brick (goal < 50)\n",
                Microseconds(t1 - t0) / n);
    std::printf("  connectors + geometry       %.1f us per brick (goal < 100)\n",
                Microseconds(t2 - t1) / n);
    std::printf("  distinct meshes             %zu\n", cache->meshes().size());
    std::printf("  mesh memory                 %.1f KiB\n", static_cast<double>(bytes) / 1024.0);
    // Adds both passes and scales the average: at 100 us per brick in total, the batches print as
    // 0.80 ms and 1.60 ms.
    std::printf("  batch of 8 / 16 per frame   %.2f ms / %.2f ms\n",
                Microseconds(t2 - t0) / n * 8 / 1000.0, Microseconds(t2 - t0) / n * 16 / 1000.0);
}

}  // namespace
}  // namespace tessellon

int main(int argc, char** argv) {
    using namespace tessellon;
    // Set before the first run, so that lesser messages neither mix with the report nor add
    // console output to the timings.
    Log::SetConsoleLevel(LogLevel::Error);
    // Text that is not a number parses as 0 and is raised to 1, so the per-brick averages never
    // divide by zero.
    const int bricks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    // The default 10000 bricks make 25 walls of 400, so the twelve types get two walls each and
    // the first gets a third.
    Run("Mixed room (bricks, plates, tiles, slopes, corners, arches)",
        {"4x2", "2x2", "1x4", "1x2", "2x4Plate", "1x2Tile", "1x2Slope", "2x2Corner", "1x6",
         "1x3Arch", "2x8", "1x1"},
        bricks);
    Run("Room of 20x20 walls of 2x4 bricks", {"4x2"}, bricks);
    return 0;
}
