// A city of placed bricks with their connector volumes, as the physics world sees it: how long
// it takes to build, what overlap queries cost in it, and what one physics step costs while a
// held brick moves through it. Prints its figures for 10,000 and 100,000 bricks (or the counts
// given on the command line).
//
// The covering test is measured at random bricks across the city and, as a placed brick makes
// it, at one brick's 16 connectors in turn.
//
// Each brick is a 2x4 brick: one solid box on the "placed" layer and 16 small trigger volumes
// (8 studs on top, 8 tube places below) in two child groups, half of them disabled as covered
// connectors are. Bricks stand in walls ten courses high, 3.2 m long, 0.4 m apart.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace tessellon {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int PlacedLayer = 8;
constexpr int HeldLayer = 9;
const glm::vec3 BrickSize{0.0318f, 0.0192f, 0.0158f};
const glm::vec3 Pitch{0.032f, 0.0192f, 0.016f};
constexpr int BricksPerCourse = 100;
constexpr int Courses = 10;
constexpr float WallGap = 0.4f;
constexpr float ConnectorSize = 0.0048f;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

glm::vec3 BrickPosition(int index) {
    const int inCourse = index % BricksPerCourse;
    const int course = (index / BricksPerCourse) % Courses;
    const int wall = index / (BricksPerCourse * Courses);
    // Courses are staggered by half a brick, as a bonded wall is.
    const float stagger = (course % 2) * Pitch.x * 0.5f;
    return {static_cast<float>(inCourse) * Pitch.x + stagger, static_cast<float>(course) * Pitch.y,
            static_cast<float>(wall) * WallGap};
}

// A brick's 16 connectors: 8 studs on top and 8 tube places below, in 2 x 4 rows.
void AddConnectors(Scene& scene, GameObject& brick, bool trigger, bool disableHalf,
                   bool topCourse) {
    GameObject* male = scene.CreateGameObject("male", &brick.transform());
    GameObject* female = scene.CreateGameObject("female", &brick.transform());
    for (int group = 0; group < 2; ++group) {
        GameObject* parent = group == 0 ? male : female;
        const float y = group == 0 ? BrickSize.y * 0.5f + 0.0017f : -BrickSize.y * 0.5f + 0.0017f;
        for (int i = 0; i < 8; ++i) {
            GameObject* connector = scene.CreateGameObject("c", &parent->transform());
            connector->SetTag(group == 0 ? "Connector-Male" : "Connector-Female");
            connector->transform().SetLocalPosition({(static_cast<float>(i % 4) - 1.5f) * 0.008f, y,
                                                     (static_cast<float>(i / 4) - 0.5f) * 0.008f});
            connector->transform().SetLocalScale(glm::vec3(ConnectorSize));
            auto* box = connector->AddComponent<BoxCollider>();
            box->SetIsTrigger(trigger);
            // Covered: the studs of every brick below the top course, the tubes of the top one.
            const bool covered = group == 0 ? !topCourse : topCourse;
            if (disableHalf && covered) box->SetEnabled(false);
        }
    }
}

GameObject* MakePlacedBrick(Scene& scene, int index) {
    GameObject* brick = scene.CreateGameObject("brick");
    brick->SetLayer(PlacedLayer);
    brick->transform().SetPosition(BrickPosition(index));
    brick->AddComponent<BoxCollider>()->SetSize(BrickSize);
    const bool top = (index / BricksPerCourse) % Courses == Courses - 1;
    AddConnectors(scene, *brick, true, true, top);
    return brick;
}

struct Figures {
    double median = 0;
    double p90 = 0;
    double meanResults = 0;
};

template <class F>
Figures Measure(int count, F&& query) {
    std::vector<double> times(count);
    long results = 0;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        results += query(i);
        times[i] = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
    std::sort(times.begin(), times.end());
    return {times[count / 2], times[count * 9 / 10], static_cast<double>(results) / count};
}

void Run(int brickCount) {
    Scene scene;
    PhysicsWorld& world = scene.AddSystem<PhysicsWorld>(scene);
    scene.SetFixedDeltaTime(1.0f / 72.0f);

    auto start = Clock::now();
    for (int i = 0; i < brickCount; ++i) MakePlacedBrick(scene, i);
    const double sceneSeconds = Seconds(start);
    start = Clock::now();
    world.CheckSphere({-100, -100, -100}, 0.01f);  // brings the world up to date
    const double physicsSeconds = Seconds(start);
    const PhysicsWorld::Stats stats = world.stats();

    const int walls = (brickCount + BricksPerCourse * Courses - 1) / (BricksPerCourse * Courses);
    const glm::vec3 cityMin{0, 0, -0.1f};
    const glm::vec3 cityMax{BricksPerCourse * Pitch.x, Courses * Pitch.y,
                            static_cast<float>(walls - 1) * WallGap + 0.1f};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> pickBrick(0, brickCount - 1);
    std::uniform_real_distribution<float> angle(0.0f, 360.0f);
    constexpr int Queries = 20000;
    std::vector<glm::vec3> brickPoints(Queries);
    std::vector<glm::vec3> cityPoints(Queries);
    std::vector<glm::quat> turns(Queries);
    for (int i = 0; i < Queries; ++i) {
        brickPoints[i] = BrickPosition(pickBrick(random)) + glm::vec3(0, BrickSize.y * 0.5f, 0);
        cityPoints[i] =
            cityMin + (cityMax - cityMin) * glm::vec3(unit(random), unit(random), unit(random));
        turns[i] = math::Euler(0, angle(random), 0);
    }
    Collider* four[4];
    std::vector<Collider*> many(500);
    const uint32_t placed = Layers::Bit(PlacedLayer);

    // The covering test of a connector: a tiny box at a stud, solids only, 4 slots.
    const Figures coverBox = Measure(Queries, [&](int i) {
        return world.OverlapBox(brickPoints[i], glm::vec3(ConnectorSize / 4), turns[i], four,
                                placed, QueryTriggers::Ignore);
    });
    // The same test as a placed brick makes it: for each of its 16 connectors in turn, so that
    // the queries of one brick share the part of the city they touch.
    std::vector<glm::vec3> connectorPoints(Queries);
    for (int i = 0; i < Queries; ++i) {
        const int c = i % 16;
        const float y = c < 8 ? BrickSize.y * 0.5f + 0.0017f : -BrickSize.y * 0.5f + 0.0017f;
        const glm::vec3 brick =
            brickPoints[static_cast<size_t>(i / 16)] - glm::vec3(0, BrickSize.y * 0.5f, 0);
        connectorPoints[i] = brick + glm::vec3((static_cast<float>(c % 4) - 1.5f) * 0.008f, y,
                                               (static_cast<float>(c / 4 % 2) - 0.5f) * 0.008f);
    }
    const Figures coverOneBrick = Measure(Queries, [&](int i) {
        return world.OverlapBox(connectorPoints[i], glm::vec3(ConnectorSize / 4), math::Identity,
                                four, placed, QueryTriggers::Ignore);
    });
    // Snap collision: a brick-sized box at a brick's place.
    const Figures brickBox = Measure(Queries, [&](int i) {
        return world.CheckBox(brickPoints[i], BrickSize * 0.5f, turns[i],
                              placed | Layers::Bit(HeldLayer), QueryTriggers::Ignore)
                   ? 1
                   : 0;
    });
    // Neighbour recalculation: everything near a connector, triggers included, 20 slots.
    const Figures nearBox = Measure(Queries, [&](int i) {
        return world.OverlapSphere(brickPoints[i], 0.02f, std::span<Collider*>(many.data(), 20));
    });
    const Figures sphereCheck = Measure(Queries, [&](int i) {
        return world.CheckSphere(cityPoints[i], 0.3f, placed, QueryTriggers::Ignore) ? 1 : 0;
    });
    const Figures sphere20 = Measure(Queries, [&](int i) {
        return world.OverlapSphere(cityPoints[i], 0.3f, std::span<Collider*>(many.data(), 20),
                                   placed, QueryTriggers::Ignore);
    });
    const Figures sphere500 = Measure(Queries, [&](int i) {
        return world.OverlapSphere(cityPoints[i], 0.3f, many, placed, QueryTriggers::Ignore);
    });

    // A held brick: a body with its four boxes as triggers and 16 trigger connectors, carried
    // along a wall through the studs of the top course and across the walls.
    GameObject* held = scene.CreateGameObject("held");
    held->SetLayer(HeldLayer);
    auto* body = held->AddComponent<Rigidbody>();
    body->SetUseGravity(false);
    for (int i = 0; i < 4; ++i) {
        GameObject* part = scene.CreateGameObject("box", &held->transform());
        part->SetLayer(HeldLayer);
        part->transform().SetLocalPosition({(static_cast<float>(i) - 1.5f) * 0.008f, 0, 0});
        auto* box = part->AddComponent<BoxCollider>();
        box->SetSize({0.008f, BrickSize.y, BrickSize.z});
        box->SetIsTrigger(true);
    }
    AddConnectors(scene, *held, true, false, false);
    scene.Frame(0.0f);  // the engine's first Start pass over every component of the city
    const int steps = 2000;
    std::vector<double> stepTimes(steps);
    int pairsSeen = 0;
    for (int s = 0; s < steps; ++s) {
        const float t = static_cast<float>(s) / steps;
        const float wallZ =
            static_cast<float>(s % 200) / 200.0f * (cityMax.z - cityMin.z) + cityMin.z;
        const glm::vec3 position = s < steps / 2 ? glm::vec3(t * 2 * BricksPerCourse * Pitch.x,
                                                             Courses * Pitch.y - 0.002f, 0.0f)
                                                 : glm::vec3(1.0f, Courses * Pitch.y * 0.5f, wallZ);
        held->transform().SetPositionAndRotation(position,
                                                 math::Euler(0, static_cast<float>(s) * 0.5f, 0));
        const auto begin = Clock::now();
        scene.Frame(1.0f / 72.0f);
        stepTimes[s] = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
        pairsSeen += world.stats().triggerPairs;
    }
    std::sort(stepTimes.begin(), stepTimes.end());

    // Loose bricks dropped onto the top course: the statics Bullet needs come in around them.
    std::vector<Rigidbody*> loose;
    for (int i = 0; i < 20; ++i) {
        GameObject* brick = scene.CreateGameObject("loose");
        brick->SetLayer(HeldLayer);
        brick->transform().SetPosition(
            {0.2f + static_cast<float>(i) * 0.1f, Courses * Pitch.y + 0.05f, 0.0f});
        brick->AddComponent<BoxCollider>()->SetSize(BrickSize);
        AddConnectors(scene, *brick, true, false, false);
        loose.push_back(brick->AddComponent<Rigidbody>());
    }
    std::vector<double> looseTimes(300);
    for (double& time : looseTimes) {
        const auto begin = Clock::now();
        scene.Frame(1.0f / 72.0f);
        time = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
    }
    std::sort(looseTimes.begin(), looseTimes.end());
    int resting = 0;
    for (Rigidbody* b : loose) {
        if (std::abs(b->transform().position().y -
                     (Courses * Pitch.y - Pitch.y * 0.5f + BrickSize.y)) < 0.01f)
            ++resting;
    }

    std::printf("\n== %d bricks: %d solid boxes, %d trigger volumes (%d enabled)\n", brickCount,
                brickCount, brickCount * 16, stats.colliders - brickCount);
    std::printf(
        "build: scene objects and components %.2f s, physics world %.3f s, together %.2f s\n",
        sceneSeconds, physicsSeconds, sceneSeconds + physicsSeconds);
    auto row = [](const char* name, const Figures& f) {
        std::printf("  %-58s median %6.2f us  p90 %6.2f us  results %.1f\n", name, f.median, f.p90,
                    f.meanResults);
    };
    row("oriented box, connector covering test (4 slots)", coverBox);
    row("oriented box, covering test, one brick's 16 connectors", coverOneBrick);
    row("oriented box, brick-sized, any overlap", brickBox);
    row("sphere 0.02 m at a connector, triggers too (20 slots)", nearBox);
    row("sphere 0.3 m anywhere, any overlap", sphereCheck);
    row("sphere 0.3 m anywhere (20 slots)", sphere20);
    row("sphere 0.3 m anywhere (500 slots)", sphere500);
    std::printf(
        "  physics step, one held brick moving through: median %.1f us  p90 %.1f us  max %.1f us"
        "  (trigger pairs per step %.1f)\n",
        stepTimes[steps / 2], stepTimes[steps * 9 / 10], stepTimes.back(),
        static_cast<double>(pairsSeen) / steps);
    std::printf(
        "  physics step, held brick + 20 loose bricks landing: median %.1f us  p90 %.1f us"
        "  (%d of 20 resting on the top course, %d statics in Bullet)\n",
        looseTimes[looseTimes.size() / 2], looseTimes[looseTimes.size() * 9 / 10], resting,
        world.stats().bulletStatics);
}

}  // namespace
}  // namespace tessellon

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {10000, 100000};
    for (int count : counts) {
        if (count <= 0) {
            std::fprintf(stderr, "brick counts must be positive\n");
            return 2;
        }
        tessellon::Run(count);
    }
    return 0;
}
