#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "app/building_console_commands.h"
#include "app/compose_brick_world.h"
#include "app/compose_building.h"
#include "app/compose_rig.h"
#include "app/compose_room_service.h"
#include "app/compose_services.h"
#include "app/console_command.h"
#include "assets/brick_dimensions.h"
#include "backend/brick_server_interface.h"
#include "backend/user_id.h"
#include "catalogue/brick_world_settings.h"
#include "catalogue/color_int.h"
#include "common/brick.h"
#include "common/project_layers.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/null_audio_backend.h"
#include "platform/engine/game_object.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"
#include "platform/room/client/room_client.h"
#include "platform/room/networked_object.h"
#include "platform/room/room_connection.h"
#include "platform/xr/xr_direct_interactor.h"
#include "platform/xr/xr_grab_interactable.h"
#include "platform/xr/xr_interaction_manager.h"
#include "services/rooms/room_server_thread.h"
#include "shared_state/building_brick_model.h"
#include "shared_state/building_brick_sync.h"
#include "shared_state/room_ownership_sync.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_uuid.h"
#include "tests/platform/http/scripted_http_server.h"
#include "world/brick_store.h"
#include "world/placed_brick_creator.h"

namespace tessellon::testing {

// One player's scene, composed as the game composes the building parts (brick world, backend
// client, rig, room service, building), on a real room service on loopback, with the backend
// scripted ("done" to every brick change). `peer` is another player of the same room: a bare
// room client driven by the test, which sees what the scene announces and can act on the room
// as a real client (or a modified one) would. The console commands of building drive the
// scene's hands.
class BuildingTest : public ::testing::Test {
public:
    static constexpr float FrameTime = 1.0f / 72.0f;
    static constexpr float P = brick::StudPitch;
    static constexpr float Layer = brick::BrickLayer;
    static constexpr const char* RoomName = "v0.2-424242";

    BuildingTest() {
        Log::SetConsoleEnabled(false);
        ConfigureProjectLayers();
        RoomServerSettings settings;
        settings.port = 0;
        rooms = std::make_unique<RoomServerThread>(settings);

        input = &scene.AddSystem<Input>();
        scene.AddSystem<PhysicsWorld>(scene);
        AudioSystem::Of(scene).SetBackend(std::make_unique<NullAudioBackend>());
        RenderSystem::Of(scene).SetBackend(std::make_unique<NullRenderBackend>());
        AddBrickWorldResources(scene.resources());
        AddBuildingResources(scene.resources());
        AddAvatarTemplate(scene);

        world = ComposeBrickWorld(scene);
        world.settings->superUltraPerformanceMode = [] { return false; };
        world.settings->brickClickSoundsEnabled = [] { return false; };
        world.settings->loadingRoom = [] { return false; };
        for (const char* path : {"/brick-submit2", "/remove-bricks", "/set-locked"}) {
            http.Answer(path, ScriptedAnswer::Text("done"));
        }
        BackendHosts hosts;
        hosts.functionsHost = hosts.regionHost = hosts.websiteHost = http.url();
        backend = ComposeBackendClient(scene, hosts);
        rig = ComposeRig(scene);
        RoomServiceOptions options;
        options.address.port = rooms->Port();
        options.hosts = hosts;
        options.rigHead = &rig.head->transform();
        options.rigLeftHand = &rig.leftController->transform();
        options.rigRightHand = &rig.rightController->transform();
        room = ComposeRoomService(scene, options);
        parts = ComposeBuilding(scene, {&rig, room.connection, &world});
        AddBuildingConsoleCommands(commands);
        Step();
    }

    ~BuildingTest() override {
        peer.reset();
        Log::SetConsoleEnabled(true);
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            scene.Frame(FrameTime);
            if (peer) peer->Update(0);
        }
    }

    // Steps frames (with a little real time for the room service) until the condition holds;
    // false after 10 s of real time.
    bool StepUntil(const std::function<bool()>& condition) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // Gives the room service time to pass on what was sent (a few frames with pauses).
    void Settle(int frames = 20) {
        for (int i = 0; i < frames; ++i) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Joins the room with the scene and with the peer; the scene's player owns the room.
    void Join(bool sceneOwnsRoom = true) {
        parts.roomRules->SetOwnerIdPrefix(sceneOwnsRoom ? UserId::GetShortId() : "someone");
        room.connection->Connect(RoomName);
        RoomClientSettings settings;
        settings.address.port = rooms->Port();
        peer = std::make_unique<RoomClient>(settings);
        peer->messageReceived.Add([this](std::int32_t, std::span<const std::uint8_t> bytes, bool) {
            peerMessages.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        });
        peer->Connect(RoomName);
        ASSERT_TRUE(StepUntil([&] { return room.connection->connected() && peer->Connected(); }));
        Settle(5);
    }

    // Runs a console command and steps frames until it has answered.
    std::string Run(const std::string& line) {
        const auto command = ParseConsoleLine(line);
        if (!command) return {};
        const ConsoleCommandSpec* spec = commands.Find(command->verb);
        if (!spec) return "no such command";
        ConsoleCommandContext context{scene, command->rest};
        ConsoleReply reply = spec->run(context);
        if (!reply.pending()) return *reply.answer();
        std::optional<std::string> answer;
        StepUntil([&] { return (answer = reply.check()()).has_value(); });
        return answer.value_or("no answer");
    }
    template <class T>
    static T Read(const std::string& answer) {
        auto parsed = FromJson<T>(answer);
        EXPECT_TRUE(parsed.Ok()) << answer;
        return parsed.Ok() ? parsed.Value() : T{};
    }

    static Brick Record(const std::string& uuid, const std::string& type, const glm::vec3& pos,
                        const glm::quat& rot = glm::quat(1, 0, 0, 0)) {
        Brick record;
        record.uuid = uuid;
        record.type = type;
        record.pos = pos;
        record.rot = rot;
        record.color = -65536;
        record.usingNewColor = true;
        record.headClientId = -1;
        record.usingHeadStuff = true;
        return record;
    }
    GameObject* Place(const std::string& uuid, const std::string& type, const glm::vec3& pos,
                      const glm::quat& rot = glm::quat(1, 0, 0, 0)) {
        GameObject* brick =
            PlacedBrickCreator::CreateFromBrickObject(Record(uuid, type, pos, rot), true);
        Step();  // connectors and geometry
        return brick;
    }

    GameObject* Stored(const std::string& uuid) const { return world.store->Get(uuid); }
    static bool Networked(const GameObject* brick) {
        return brick && brick->GetComponent<NetworkedObject>() != nullptr;
    }
    XRDirectInteractor& RightHand() const { return *parts.rightHand; }
    XRInteractionManager& manager() const { return *parts.interactionManager; }
    GameObject* Held() const {
        XRBaseInteractable* held = parts.rightHand->firstInteractableSelected();
        return held ? &held->gameObject() : nullptr;
    }

    // The peer's copy of a networked object made by the scene, by template, newest first.
    std::shared_ptr<RoomObject> PeerObject(const std::string& templateName) const {
        std::shared_ptr<RoomObject> found;
        for (const auto& [id, object] : peer->Objects()) {
            if (object->TemplateName() == templateName) found = object;
        }
        return found;
    }

    // The room service goes last (and the backend with it), after the clients.
    ScriptedHttpServer http;
    std::unique_ptr<RoomServerThread> rooms;
    LogCapture log;
    Scene scene;
    Input* input = nullptr;
    BrickWorldParts world;
    BrickServerInterface* backend = nullptr;
    Rig rig;
    RoomServiceParts room;
    BuildingParts parts;
    ConsoleCommandRegistry commands;
    std::unique_ptr<RoomClient> peer;
    std::vector<std::string> peerMessages;
};

}  // namespace tessellon::testing
