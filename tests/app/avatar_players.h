#pragma once

// Two players in one room of a real room service in this process, each a scene of its own
// composed by the game's functions for the parts avatars need: the settings, the rig, the room
// service with the avatar template, the face pictures and the hand reference, the input and a
// sound output that plays by a manual clock.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/compose_avatars.h"
#include "app/compose_brick_world.h"
#include "app/compose_rig.h"
#include "app/compose_room_service.h"
#include "app/compose_services.h"
#include "avatars/avatar_nickname_sync.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/pcm_sink_audio_backend.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/room/avatar.h"
#include "platform/room/room_connection.h"
#include "platform/storage/memory_key_value_store.h"
#include "platform/xr/xr_direct_interactor.h"
#include "services/rooms/room_server_thread.h"
#include "settings/user_settings.h"

namespace tessellon::testing {

struct AvatarPlayer {
    AvatarPlayer(std::uint16_t port, const std::string& nickname) {
        store.SetString("nickname", nickname);
        store.SetInt("tutorial_played", 1);
        AddBrickWorldResources(scene.resources());
        AddAvatarResources(scene.resources());
        AddAvatarTemplate(scene);
        input = &scene.AddSystem<Input>();
        auto sink = std::make_unique<PcmSinkAudioBackend>([this] { return clock; });
        output = sink.get();
        AudioSystem::Of(scene).SetBackend(std::move(sink));

        settings = ComposeUserSettings(scene, store);
        rig = ComposeRig(scene);
        // The toolkit's grabbing hands under the controllers, as the building part makes them.
        for (bool left : {true, false}) {
            GameObject* controller = left ? rig.leftController : rig.rightController;
            GameObject* hand =
                scene.CreateGameObject(left ? "LeftHand" : "RightHand", &controller->transform());
            GameObject* grabber = scene.CreateGameObject("Interactor", &hand->transform());
            (left ? leftGrabber : rightGrabber) = grabber->AddComponent<XRDirectInteractor>();
        }
        RoomServiceOptions options;
        options.address = {"127.0.0.1", port};
        options.rigHead = &rig.head->transform();
        options.rigLeftHand = &rig.leftController->transform();
        options.rigRightHand = &rig.rightController->transform();
        room = ComposeRoomService(scene, options).connection;
        avatars = ComposeAvatars(scene, {&rig, nullptr, settings});
        Frame();
    }

    void Frame(float seconds = 1.0f / 72.0f) {
        clock += seconds;
        scene.Frame(seconds);
    }

    Avatar* Local() const { return room->avatarRegistry().localAvatar(); }
    // This player's copy of the other's avatar.
    Avatar* CopyOf(const AvatarPlayer& other) const {
        return room->avatarRegistry().GetAvatar(other.room->clientID());
    }
    AvatarNicknameSync* LookOf(const AvatarPlayer& other) const {
        Avatar* copy = CopyOf(other);
        return copy ? copy->GetComponent<AvatarNicknameSync>() : nullptr;
    }

    MemoryKeyValueStore store;
    Scene scene;
    double clock = 0.0;
    Input* input = nullptr;
    PcmSinkAudioBackend* output = nullptr;
    UserSettings* settings = nullptr;
    Rig rig;
    XRDirectInteractor* leftGrabber = nullptr;
    XRDirectInteractor* rightGrabber = nullptr;
    RoomConnection* room = nullptr;
    AvatarParts avatars;
};

class AvatarPlayersTest : public ::testing::Test {
protected:
    static constexpr const char* RoomName = "v0.2-424242";

    void SetUp() override {
        Log::SetConsoleEnabled(getenv("TESSELLON_TEST_LOG") != nullptr);
        RoomServerSettings settings;
        settings.port = 0;
        server = std::make_unique<RoomServerThread>(settings);
        ASSERT_TRUE(server->Started());
        a = std::make_unique<AvatarPlayer>(server->Port(), "Alice");
        b = std::make_unique<AvatarPlayer>(server->Port(), "Bob");
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    // Frames of both players (with a little real time for the service) until the condition
    // holds; false after the time-out.
    bool FramesUntil(const std::function<bool()>& condition,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            a->Frame();
            b->Frame();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return condition();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            a->Frame();
            b->Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    bool JoinBoth() {
        a->room->Connect(RoomName);
        if (!FramesUntil([&] { return a->room->connected(); })) return false;
        b->room->Connect(RoomName);
        return FramesUntil([&] {
            return b->room->connected() && a->CopyOf(*b) != nullptr && b->CopyOf(*a) != nullptr;
        });
    }

    LogCapture log;
    std::unique_ptr<RoomServerThread> server;
    std::unique_ptr<AvatarPlayer> a, b;
};

}  // namespace tessellon::testing
