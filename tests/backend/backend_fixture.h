#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/compose_brick_world.h"
#include "app/compose_room_service.h"
#include "app/compose_services.h"
#include "app/game_scene.h"
#include "app/placed_brick_world_adapter.h"
#include "backend/avatar_registry_lookup.h"
#include "backend/brick_server_interface.h"
#include "backend/download_bricks_on_load.h"
#include "backend/placed_brick_world.h"
#include "backend/room_rules.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/room/avatar.h"
#include "platform/room/networked_transform.h"
#include "platform/room/room_connection.h"
#include "platform/ui/widgets.h"
#include "services/rooms/room_server_thread.h"
#include "snapping/brick_attach.h"
#include "tests/platform/http/scripted_http_server.h"
#include "world/brick_store.h"

namespace tessellon::testing {

// Stands in for the room rules component: records what the backend side asks of it.
class RecordingRoomRules final : public Component, public RoomRules {
public:
    std::vector<bool> lockCalls;
    std::vector<std::string> ownerPrefixes;
    void SetLocked(bool locked) override { lockCalls.push_back(locked); }
    void SetOwnerIdPrefix(const std::string& prefix) override { ownerPrefixes.push_back(prefix); }
};

// Counts how often it is switched off and on (the chunked renderer's place in the scene).
class SwitchCounter final : public Component {
public:
    int enables = 0;
    int disables = 0;
    void OnEnable() override { ++enables; }
    void OnDisable() override { ++disables; }
};

// The game's placed-brick world (the real creator over the brick world the game composes),
// recording every call with the frame it came in and the record it was given.
class RecordingWorld final : public PlacedBrickWorld {
public:
    struct Call {
        std::string what;  // "create", "connectors", "geometry"
        std::string uuid;
        int64_t frame;
    };
    std::vector<Call> calls;
    // Whether the chunked renderer was enabled at each creation, and the recalculate flag of
    // each.
    std::vector<bool> rendererEnabledAtCreate;
    std::vector<bool> recalculateFlags;
    // The last record handed over for each uuid.
    std::map<std::string, Brick> records;
    Handle<Component> renderer;

    Component* CreateFromBrickObject(const Brick& record, bool recalculateMesh) override {
        calls.push_back({"create", record.uuid, Scene::Current()->time().frameCount});
        if (renderer) rendererEnabledAtCreate.push_back(renderer->enabled());
        recalculateFlags.push_back(recalculateMesh);
        records[record.uuid] = record;
        return _game.CreateFromBrickObject(record, recalculateMesh);
    }
    void RecalculateEnabledConnectors(Component& brick) override {
        Record("connectors", brick);
        _game.RecalculateEnabledConnectors(brick);
    }
    void RecalculateRenderedGeometry(Component& brick) override {
        Record("geometry", brick);
        _game.RecalculateRenderedGeometry(brick);
    }

    std::vector<Call> Of(const std::string& what) const {
        std::vector<Call> matching;
        for (const Call& call : calls)
            if (call.what == what) matching.push_back(call);
        return matching;
    }

private:
    void Record(const char* what, Component& brick) {
        auto* attach = dynamic_cast<BrickAttach*>(&brick);
        calls.push_back({what, attach ? attach->GetUuid() : std::string("not a brick"),
                         Scene::Current()->time().frameCount});
    }

    PlacedBrickWorldAdapter _game;
};

// A world brick record with a recognisable uuid.
inline Brick WorldBrick(int index, std::string type = "4x2") {
    Brick brick;
    brick.uuid = "00000000-0000-4000-8000-" + std::string(12 - std::to_string(index).size(), '0') +
                 std::to_string(index);
    brick.type = std::move(type);
    brick.color = -14902533;
    brick.pos = {0.1f * static_cast<float>(index), 0.0f, -0.5f};
    brick.rot = glm::quat(1, 0, 0, 0);
    brick.usingNewColor = true;
    brick.headClientId = -1;
    brick.usingHeadStuff = true;
    return brick;
}

// A scene as the game composes the backend side: the brick world, the backend client (tagged
// "SendBrickToServer"), the room rules ("RoomOwnershipSync"), the room-service object
// ("RoomService": room connection and room download), a chunked renderer stand-in and a
// status text. Every host is the scripted server.
class BackendSceneTest : public ::testing::Test {
protected:
    static constexpr float FrameTime = 1.0f / 60.0f;

    BackendSceneTest() {
        Log::SetConsoleEnabled(false);
        scene.SetMaximumDeltaTime(5.0f);
        // The game's resources and systems, and its world of placed bricks.
        PrepareGameResources(scene, GameContext{});
        ComposeBrickWorld(scene);
        GameObject* rulesObject = scene.CreateGameObject("RoomOwnershipSync");
        rulesObject->SetTag("RoomOwnershipSync");
        rules = rulesObject->AddComponent<RecordingRoomRules>();
        backend = ComposeBackendClient(scene, Hosts(server.url()));
        backend->roomOwnershipSync = rules;
        renderer = scene.CreateGameObject("ChunkedRenderer")->AddComponent<SwitchCounter>();
        status = scene.CreateGameObject("Status")->AddComponent<Text>();
        // The room-service object as the game composes it.
        RoomServiceOptions options;
        options.hosts = backend->hosts;
        options.world = world;
        options.chunkedRenderer = renderer;
        const RoomServiceParts parts = ComposeRoomService(scene, options);
        connection = parts.connection;
        download = parts.download;
        world->renderer = renderer;
        scene.Frame(FrameTime);  // everything started
    }

    ~BackendSceneTest() override { Log::SetConsoleEnabled(true); }

    static BackendHosts Hosts(const std::string& url) {
        BackendHosts hosts;
        hosts.functionsHost = url;
        hosts.regionHost = url;
        hosts.websiteHost = url;
        return hosts;
    }

    // Steps frames (with a little real time for the servers) until the condition holds; false
    // after 10 s of real time.
    bool StepUntil(const std::function<bool()>& condition, float frameTime = FrameTime) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            scene.Frame(frameTime);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return true;
    }
    bool StepUntilReceived(const std::string& path, size_t count) {
        return StepUntil([&] { return server.ReceivedCount(path) >= count; });
    }
    // Steps a few more frames so that answers already received are handled.
    void Settle(int frames = 30) {
        for (int i = 0; i < frames; ++i) {
            scene.Frame(FrameTime);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Starts a room service on loopback and joins the room with this scene's connection.
    void JoinRoom(const std::string& roomName) {
        if (!rooms) {
            RoomServerSettings settings;
            settings.port = 0;
            rooms = std::make_unique<RoomServerThread>(settings);
            ASSERT_TRUE(rooms->Started());
        }
        connection->serviceAddress.port = rooms->Port();
        connection->Connect(roomName);
        ASSERT_TRUE(StepUntil([&] { return connection->connected(); }));
    }

    // The server goes last, after every client has closed its connections.
    ScriptedHttpServer server;
    std::unique_ptr<RoomServerThread> rooms;
    LogCapture log;
    std::shared_ptr<RecordingWorld> world = std::make_shared<RecordingWorld>();
    Scene scene;
    RecordingRoomRules* rules = nullptr;
    BrickServerInterface* backend = nullptr;
    SwitchCounter* renderer = nullptr;
    Text* status = nullptr;
    RoomConnection* connection = nullptr;
    DownloadBricksOnLoad* download = nullptr;
};

}  // namespace tessellon::testing
