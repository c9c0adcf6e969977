// Downloads and creates a large room from the real local backend service, frame by frame as
// the game does, and prints where the time goes.
//
//   backend_client_bench [BRICKS] [--plain] [--multiplier N]     (default 50000)
//
// By default the bricks are real placed bricks (templates, connectors, colliders, meshes); with
// --plain they are bare scene objects, which shows the download's own cost. The batch multiplier
// is the desktop's unless given.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/placed_brick_world_adapter.h"
#include "assets/brick_mesh_registry.h"
#include "backend/backend_client_settings.h"
#include "backend/brick_server_interface.h"
#include "backend/download_bricks_on_load.h"
#include "backend/placed_brick_world.h"
#include "backend/user_id.h"
#include "catalogue/brick_mesh_cache.h"
#include "catalogue/brick_prefab_cache.h"
#include "catalogue/brick_world_settings.h"
#include "common/project_layers.h"
#include "common/release_version.h"
#include "platform/engine/game_object.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/http/http_client.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render_system.h"
#include "platform/ui/widgets.h"
#include "session/pc_quality_settings.h"
#include "tests/backend/backend_process.h"
#include "world/brick_destroyer.h"
#include "world/brick_mesh_recalculator.h"
#include "world/brick_store.h"
#include "world/brick_templates.h"

namespace tessellon {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes the heap has handed out and not taken back, and the resident set, now.
struct MemoryNow {
    double heapBytes = 0;
    double residentBytes = 0;
    static MemoryNow Take() {
        MemoryNow m;
        // uordblks leaves out blocks that malloc maps directly, as it does for large buffers;
        // hblkhd adds them.
        m.heapBytes =
            static_cast<double>(mallinfo2().uordblks) + static_cast<double>(mallinfo2().hblkhd);
        // The second field of statm is the resident set in pages, taken here as 4096 bytes each.
        // If the file cannot be opened or read, residentBytes stays 0.
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            long pages = 0, resident = 0;
            if (std::fscanf(f, "%ld %ld", &pages, &resident) == 2)
                m.residentBytes = static_cast<double>(resident) * 4096.0;
            std::fclose(f);
        }
        return m;
    }
};

// Where the bytes of the placed bricks go: objects, components by type, colliders.
void PrintMemoryBreakdown(Scene& scene, int bricks, const MemoryNow& before) {
    // Taken first, so that the map and the component list built below do not count as brick
    // memory.
    const MemoryNow after = MemoryNow::Take();
    // The object, component and collider averages divide totals for the whole scene, so the few
    // objects that are not placed bricks are spread over them too. With few bricks this shows.
    const double perBrick = 1.0 / bricks;
    std::printf(
        "  memory: heap %.0f MB (%.0f bytes a brick), resident %.0f MB (%.0f bytes a "
        "brick beyond the room before the download)\n",
        after.heapBytes / 1e6, (after.heapBytes - before.heapBytes) * perBrick,
        after.residentBytes / 1e6, (after.residentBytes - before.residentBytes) * perBrick);
    std::map<std::string, size_t> byType;
    size_t components = 0;
    for (Component* c : scene.FindObjectsOfType<Component>(true)) {
        ++byType[c->TypeName()];
        ++components;
    }
    std::printf(
        "  per brick: %.1f objects (GameObject %zu bytes with its Transform %zu), %.1f "
        "components, %.1f colliders\n",
        static_cast<double>(scene.objectCount()) * perBrick, sizeof(GameObject), sizeof(Transform),
        static_cast<double>(components) * perBrick,
        static_cast<double>(PhysicsWorld::Of(scene).stats().colliders) * perBrick);
    for (const auto& [type, count] : byType) {
        // Lists types that average at least 0.1 a brick: with 50000 bricks a type needs 5000
        // components. Multiplying the count keeps the test in integers.
        if (count * 10 >= static_cast<size_t>(bricks))
            std::printf("    %-28s %6.2f a brick\n", type.c_str(),
                        static_cast<double>(count) * perBrick);
    }
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Placed bricks as plain scene objects at their pose; the two recalculations touch the object.
class BenchBrick final : public Component {
public:
    int recalculations = 0;
};

// The world used with --plain. It does the least a PlacedBrickWorld can do and still give the
// download a component per record, so the frame times are mostly the download's own.
class BenchWorld final : public PlacedBrickWorld {
public:
    Component* CreateFromBrickObject(const Brick& record, bool) override {
        // The interface passes no scene, so the object goes into the current one.
        Scene& scene = *Scene::Current();
        GameObject* object = scene.CreateGameObject(record.type + " - Placed");
        object->transform().SetPositionAndRotation(record.pos, record.rot);
        return object->AddComponent<BenchBrick>();
    }
    void RecalculateEnabledConnectors(Component& brick) override {
        // The cast relies on the download handing back only components that CreateFromBrickObject
        // above returned.
        ++static_cast<BenchBrick&>(brick).recalculations;
    }
    void RecalculateRenderedGeometry(Component& brick) override {
        ++static_cast<BenchBrick&>(brick).recalculations;
    }
};

// The placed-brick world as the game scene has it.
std::shared_ptr<PlacedBrickWorld> MakeRealWorld(Scene& scene) {
    // Layers, meshes and templates are registered before anything is instantiated, since
    // Instantiate finds its object by name. The services come last, and the adapter returned at
    // the end is what the download calls.
    ConfigureProjectLayers();
    PhysicsWorld::Of(scene);
    RenderSystem::Of(scene);
    RegisterBrickMeshes(scene.resources());
    RegisterBrickTemplates(scene.resources());
    scene.CreateGameObject("BrickWorldSettings")->AddComponent<BrickWorldSettings>();
    scene.Instantiate("ModularBrickObjects");
    GameObject* services = scene.CreateGameObject("BrickServices");
    services->AddComponent<BrickMeshCache>();
    services->AddComponent<BrickPrefabCache>();
    services->AddComponent<BrickStore>();
    services->AddComponent<BrickDestroyer>();
    services->AddComponent<BrickMeshRecalculator>();
    return std::make_shared<PlacedBrickWorldAdapter>();
}

// Added after the HTTP client: notes when the client's BeginFrame has finished.
class BeginFrameMark final : public SceneSystem {
public:
    Clock::time_point at{};
    // Overwritten in every frame, so it describes only the latest one; Main reads it straight
    // after the answer frame.
    void BeginFrame(Scene&) override { at = Clock::now(); }
};

// The frame times of one phase, in milliseconds and in the order they ran.
struct PassFigures {
    std::vector<double> frames;
    void Print(const char* name) const {
        // Without this, an empty phase would divide by zero and read past the end of the sorted
        // list.
        if (frames.empty()) {
            std::printf("  %-22s no frames\n", name);
            return;
        }
        // Sorts a copy, so the recorded order is kept.
        std::vector<double> sorted = frames;
        std::sort(sorted.begin(), sorted.end());
        double total = 0;
        for (double f : frames) total += f;
        // Percentiles are picked by index without interpolation: of 200 frames, p50 is entry 100,
        // p99 entry 198 and the maximum entry 199. A single frame gives the same value for all of
        // them.
        std::printf(
            "  %-22s %6zu frames  %8.1f ms total  per frame: mean %.3f  p50 %.3f  p99 %.3f  "
            "max %.3f ms\n",
            name, frames.size(), total, total / static_cast<double>(frames.size()),
            sorted[sorted.size() / 2], sorted[sorted.size() * 99 / 100], sorted.back());
    }
};

// Steps the scene with real frame times until the condition holds or the time is up.
bool Run(Scene& scene, double seconds, const std::function<bool()>& done) {
    const auto limit = Clock::now() + std::chrono::duration<double>(seconds);
    auto last = Clock::now();
    // The condition is tested before the clock, so a result that arrives in the last frame still
    // counts as success after the limit has passed.
    while (!done()) {
        if (Clock::now() > limit) return false;
        const auto now = Clock::now();
        // The step runs from the start of the previous frame to the start of this one, so it
        // includes the time that frame took. The first step is close to zero.
        scene.Frame(std::chrono::duration<float>(now - last).count());
        last = now;
    }
    return true;
}

int Main(int bricks, bool plain, std::int32_t multiplier) {
    Log::SetConsoleLevel(LogLevel::Warning);
    // Declared before the scene and so destroyed after it: the service outlives the HTTP client
    // that talks to it.
    testing::BackendProcess service(TESSELLON_BACKEND_EXE, 5);
    if (service.url().empty()) {
        std::fprintf(stderr, "tessellon-backend did not start\n");
        return 1;
    }
    Scene scene;
    scene.SetMaximumDeltaTime(1.0f);
    HttpClient& http = HttpClient::For(scene);
    BeginFrameMark& mark = scene.AddSystem<BeginFrameMark>();

    // A room of its own.
    HttpRequest create = http.PostForm(BackendHosts::Url(service.url(), "create-room"),
                                       {{"name", "Bench Room"},
                                        {"userid", UserId::Get()},
                                        {"minorversion", ReleaseVersion::MinorString()}},
                                       15);
    // The result of the wait is not looked at; an answer that does not parse or carries no code
    // ends the run below.
    Run(scene, 15, [&] { return create.isDone(); });
    auto created = FromJson<CreateRoomResponse>(create.text());
    if (!created || !created->code) {
        std::fprintf(stderr, "create-room failed: %s\n", create.text().c_str());
        return 1;
    }
    // Submits, download and the later fetch must all use this same name. A minor version of 12 and
    // the code ABCD would give v12-ABCD.
    const std::string roomName = "v" + ReleaseVersion::MinorString() + "-" + *created->code;

    // Seed the room through the submit path, many submits in flight.
    const auto seedStart = Clock::now();
    int sent = 0;
    int refused = 0;
    std::vector<HttpRequest> inFlight;
    // Goes on after the last submit until each request in flight has been answered, so the room is
    // complete before the download starts.
    while (sent < bricks || !inFlight.empty()) {
        while (sent < bricks && inFlight.size() < 64) {
            // Bricks fill layers of 100 by 100. Brick 12345 is in column 45, row 23 of layer 1, at
            // x 0.72, y 0.0192, z 0.368.
            const int i = sent++;
            const float x = static_cast<float>(i % 100) * 0.016f;
            const float y = static_cast<float>(i / 10000) * 0.0192f;
            const float z = static_cast<float>((i / 100) % 100) * 0.016f;
            char uuid[40];
            // The index padded to 12 digits makes each id unique. The text is 36 characters and a
            // terminator, within the 40 bytes.
            std::snprintf(uuid, sizeof(uuid), "00000000-0000-4000-8000-%012d", i);
            // Every third brick is a 2x2 and the rest are 4x2, and the timestamps rise by one from
            // brick to brick.
            HttpForm form{{"posx", BrickServerInterface::FormText(x)},
                          {"posy", BrickServerInterface::FormText(y)},
                          {"posz", BrickServerInterface::FormText(z)},
                          {"rotx", "0"},
                          {"roty", "0"},
                          {"rotz", "0"},
                          {"rotw", "1"},
                          {"type", i % 3 ? "4x2" : "2x2"},
                          {"matId", "0"},
                          {"color", "-14902533"},
                          {"room", roomName},
                          {"brickid", uuid},
                          {"userid", UserId::Get()},
                          {"headClientId", "-1"},
                          {"timestamp", BrickServerInterface::FormText(1.0e9 + i)}};
            inFlight.push_back(
                http.PostForm(BackendHosts::Url(service.url(), "brick-submit2"), form));
        }
        // Requests make progress through the scene's frames, so this loop has to keep stepping it.
        scene.Frame(0.001f);
        // The predicate also counts: a finished request is tallied once, as it leaves the list.
        // Any answer other than exactly "done" is a refusal.
        std::erase_if(inFlight, [&](const HttpRequest& r) {
            if (!r.isDone()) return false;
            if (r.text() != "done") ++refused;
            return true;
        });
        if (Clock::now() - seedStart > std::chrono::minutes(5)) {
            std::fprintf(stderr, "seeding took too long\n");
            return 1;
        }
    }
    const double seedMs = Milliseconds(Clock::now() - seedStart);
    std::printf("seeded %d bricks in %.0f ms (%.0f submits/s), %d refused\n", bricks, seedMs,
                bricks / (seedMs / 1000.0), refused);

    // The download, frame by frame.
    GameObject* service_object = scene.CreateGameObject("RoomService");
    // Hosts, multiplier and world are all set before StartLoading is called.
    auto* download = service_object->AddComponent<DownloadBricksOnLoad>();
    download->hosts.functionsHost = service.url();
    download->SetDownloadSpeedMultiplier(multiplier);
    download->world = plain ? std::shared_ptr<PlacedBrickWorld>(std::make_shared<BenchWorld>())
                            : MakeRealWorld(scene);
    std::printf("bricks: %s, batch multiplier %d\n",
                plain ? "bare scene objects" : "real placed bricks",
                download->downloadSpeedMultiplier());
    auto* status = scene.CreateGameObject("Status")->AddComponent<Text>();
    scene.Frame(0.001f);
    // Taken once the world, its templates and the status text exist and a frame has run, so their
    // memory belongs to the baseline and not to the bricks.
    const MemoryNow beforeDownload = MemoryNow::Take();

    // Each frame of the loop below goes into exactly one of these, chosen by the status text and
    // the state of the HTTP client.
    PassFigures waiting, answer, creation, optimisation;
    const auto start = Clock::now();
    download->Reset();
    download->StartLoading(roomName, status);
    auto last = Clock::now();
    int64_t frames = 0;
    Clock::time_point answered{};
    while (!download->isDoneDownloading) {
        const auto before = Clock::now();
        // Read before the frame, because the frame that handles the answer may already replace the
        // text.
        const bool wasFetching = status->text().starts_with("Status: Fetching");
        scene.Frame(std::chrono::duration<float>(before - last).count());
        last = before;
        ++frames;
        const double ms = Milliseconds(Clock::now() - before);
        const std::string& text = status->text();
        // True once at most: the download was fetching when the frame began, no request is left
        // after it, and no answer was noted before. It is tested ahead of the text, which would
        // file this frame under another phase.
        if (wasFetching && http.inFlight() == 0 && answered == Clock::time_point{}) {
            answered = Clock::now();
            answer.frames.push_back(ms);  // the answer handled, the room read, brick 0 made
            std::printf(
                "  answer frame: %.1f ms receiving in the HTTP client, %.1f ms reading "
                "the room and making the first brick\n",
                Milliseconds(mark.at - before), Milliseconds(answered - mark.at));
        } else if (text.starts_with("Status: Fetching")) {
            waiting.frames.push_back(ms);
        } else if (text.starts_with("Status: Loaded")) {
            creation.frames.push_back(ms);
        } else {
            // Takes any status that begins with neither "Status: Fetching" nor "Status: Loaded".
            optimisation.frames.push_back(ms);
        }
        if (Clock::now() - start > std::chrono::minutes(5)) {
            std::fprintf(stderr, "download took too long\n");
            return 1;
        }
    }
    const double wallMs = Milliseconds(Clock::now() - start);
    std::printf("download of %d bricks: %s\n", bricks, download->Errored() ? "FAILED" : "ok");
    std::printf("  wall time %.0f ms over %lld frames (fetch answered after %.0f ms)\n", wallMs,
                static_cast<long long>(frames), Milliseconds(answered - start));
    // Waiting frames are left out: the loop runs unpaced, so their number says nothing about the
    // game. 720 loading frames would take 10.0 s on the headset.
    const size_t loadingFrames =
        answer.frames.size() + creation.frames.size() + optimisation.frames.size();
    std::printf("  %zu frames from the answer to done; at 72 frames a second they take %.1f s\n",
                loadingFrames, static_cast<double>(loadingFrames) / 72.0);
    waiting.Print("waiting for the answer");
    answer.Print("answer frame");
    creation.Print("creation pass");
    optimisation.Print("optimisation pass");
    std::printf("  objects in the scene: %zu\n", scene.objectCount());
    PrintMemoryBreakdown(scene, bricks, beforeDownload);

    // The room as it stands once joined: frames of a 72 Hz headset with nothing to do, each
    // with its physics step, and the physics step alone.
    PassFigures idle, step;
    // The scene is told 1/72 s has passed, but the loop does not wait that long; only the work of
    // each frame is timed.
    for (int i = 0; i < 200; ++i) {
        const auto before = Clock::now();
        scene.Frame(1.0f / 72.0f);
        idle.frames.push_back(Milliseconds(Clock::now() - before));
    }
    PhysicsWorld& physics = PhysicsWorld::Of(scene);
    for (int i = 0; i < 200; ++i) {
        const auto before = Clock::now();
        physics.FixedStep(scene, 1.0f / 72.0f);
        step.frames.push_back(Milliseconds(Clock::now() - before));
    }
    idle.Print("idle frame at 72 Hz");
    step.Print("physics step alone");

    // What the answer frame spends on reading the room: the same fetch, read once more.
    HttpRequest again = http.Get(BackendHosts::Url(service.url(), "fetch-bricks"),
                                 {{"room", roomName}, {"userid", UserId::Get()}}, 45);
    Run(scene, 45, [&] { return again.isDone(); });
    // Started after the answer has arrived, so the figure is JSON reading alone, without network
    // time or brick creation.
    const auto parseStart = Clock::now();
    auto parsed = FromJson<DownloadBricksOnLoad::FetchAllBricksResponse>(again.text());
    // Megabytes are millions of bytes. An answer that does not parse prints 0 records.
    std::printf("  fetch answer: %.1f MB, read into %zu records in %.1f ms\n",
                static_cast<double>(again.text().size()) / 1.0e6,
                parsed ? parsed->bricks.size() : 0, Milliseconds(Clock::now() - parseStart));
    return download->Errored() ? 1 : 0;
}

}  // namespace
}  // namespace tessellon

int main(int argc, char** argv) {
    int bricks = 50000;
    bool plain = false;
    std::int32_t multiplier = tessellon::PCQualitySettings::DesktopDownloadSpeedMultiplier;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--plain") {
            plain = true;
        } else if (std::string(argv[i]) == "--multiplier" && i + 1 < argc) {
            multiplier = std::atoi(argv[++i]);
        } else {
            // Any other argument is the brick count, and the last one wins. The minimum of 1 keeps
            // the per-brick division valid.
            bricks = std::max(1, std::atoi(argv[i]));
        }
    }
    return tessellon::Main(bricks, plain, multiplier);
}
