// The engine-facing room layer: two scenes, each with its own room connection, and a real
// room service on loopback.

#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/room/avatar.h"
#include "platform/room/model_component.h"
#include "platform/room/networked_object.h"
#include "platform/room/networked_transform.h"
#include "platform/room/room_connection.h"
#include "services/rooms/room_server_thread.h"

namespace tessellon {
namespace {

using namespace std::chrono_literals;

// Records its bindings the way a `...Sync` component applies them.
class TestSync final : public ModelComponent {
public:
    // Both scenes declare the same two properties. The tests write and read them by these ids, 1
    // for the flag and 5 for the text.
    ModelSchema Schema() const override {
        return {{1, PropertyType::Bool, true}, {5, PropertyType::Text, true}};
    }
    // Counts each replacement, including the one that takes the model away.
    int binds = 0;
    bool boundFresh = false;
    std::string text;
    std::vector<std::string> changes;

protected:
    // Called with a null current when the model goes away. The order matters: leave the old model,
    // read the new one's state, then listen for changes.
    void OnModelReplaced(RoomModel* previous, RoomModel* current) override {
        // The token belongs to the old model and is overwritten below. The callback also captures
        // this component, so it must not stay behind on a model the component has left.
        if (previous) previous->Unsubscribe(_token);
        ++binds;
        if (!current) return;
        boundFresh = current->IsFresh();
        // Only the side that created the model writes the default. Doing so on a model that came
        // from the room would overwrite the value the others already share.
        if (boundFresh) current->Set(5, std::string("default"));
        // Read after the default is written, so text is right for fresh and for existing models
        // alike.
        text = current->GetText(5);
        _token = current->Subscribe(5, [this](RoomModel&, const PropertyValue& value) {
            text = std::get<std::string>(value);
            changes.push_back(text);
        });
    }

private:
    int _token = 0;
};

// Each scene needs the same names, because an object made in one is built in the other from the
// template of that name.
void AddTemplates(Scene& scene) {
    scene.resources().AddTemplate("Brick", [](GameObject& root) {
        root.AddComponent<TestSync>();
        root.AddComponent<NetworkedTransform>();
    });
    scene.resources().AddTemplate("Avatar", [](GameObject& root) {
        BuildAvatarParts(root);
        root.AddComponent<TestSync>();
    });
}

struct Player {
    explicit Player(std::uint16_t port) {
        AddTemplates(scene);
        rig = scene.CreateGameObject("Camera");
        GameObject* service = scene.CreateGameObject("RoomService");
        connection = service->AddComponent<RoomConnection>();
        connection->serviceAddress.port = port;
        // The connection makes the local avatar from this template and lets its head follow
        // rigHead. Both are set before any test connects.
        connection->avatarTemplate = "Avatar";
        connection->rigHead = &rig->transform();
        GameObject* rules = scene.CreateGameObject("RoomRules");
        // This object exists in each scene from the start and is never instantiated through the
        // room. The shared number 3 is what ties the two copies to one model.
        rules->AddComponent<TestSync>()->sceneModelId = 3;
        roomRules = rules->GetComponent<TestSync>();
    }
    Scene scene;
    // This pointer and the two below refer to objects inside the scene above and own nothing.
    GameObject* rig = nullptr;
    RoomConnection* connection = nullptr;
    TestSync* roomRules = nullptr;
};

// SetUp starts the service and builds both players but connects neither, so a test can subscribe
// to events before anything happens.
class RoomConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        RoomServerSettings settings;
        settings.port = 0;
        server = std::make_unique<RoomServerThread>(settings);
        ASSERT_TRUE(server->Started());
        a = std::make_unique<Player>(server->Port());
        b = std::make_unique<Player>(server->Port());
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    // Steps both scenes until the condition holds or the time is up. With a condition that is
    // always false it just lets that much time pass.
    bool FramesUntil(const std::function<bool()>& condition,
                     std::chrono::milliseconds timeout = 5000ms) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            a->scene.Frame(1.0f / 60.0f);
            b->scene.Frame(1.0f / 60.0f);
            if (condition()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return condition();
    }
    // Connects one after the other, so a is in the room before b. Tests that compare the order of
    // arrivals rely on this.
    bool ConnectBoth() {
        a->connection->Connect("v0.2-123456");
        if (!FramesUntil([&] { return a->connection->connected(); })) return false;
        b->connection->Connect("v0.2-123456");
        return FramesUntil([&] { return b->connection->connected(); });
    }

    // Declared first and so destroyed last, after both players have gone.
    std::unique_ptr<RoomServerThread> server;
    std::unique_ptr<Player> a, b;
};

TEST_F(RoomConnectionTest, AnInstantiatedObjectIsBoundAtOnceAndMadeEverywhere) {
    ASSERT_TRUE(ConnectBoth());
    GameObject* made = a->connection->Instantiate("Brick", {1, 2, 3}, glm::quat(1, 0, 0, 0),
                                                  {.ownedByThisClient = true});
    ASSERT_NE(made, nullptr);
    auto* sync = made->GetComponent<TestSync>();
    // No frame runs between Instantiate and these checks, so binding has to be finished inside the
    // call itself.
    ASSERT_NE(sync->model(), nullptr) << "bound when Instantiate returns";
    EXPECT_TRUE(sync->boundFresh);
    EXPECT_EQ(sync->text, "default");
    ASSERT_NE(made->GetComponent<NetworkedObject>(), nullptr);
    EXPECT_TRUE(made->GetComponent<NetworkedTransform>()->OwnedLocally());
    // The text is changed after the default was written, so b's copy passes only if it ends up
    // with the later value.
    sync->model()->Set(5, std::string("2b9f6d1e"));

    const std::uint64_t id = made->GetComponent<NetworkedObject>()->Id();
    NetworkedObject* copy = nullptr;
    ASSERT_TRUE(FramesUntil([&] {
        for (auto* o : b->scene.FindObjectsOfType<NetworkedObject>()) {
            // Finding the object is not enough to end the wait. The text must have arrived as
            // well.
            if (o->Id() == id) copy = o;
        }
        return copy && copy->GetComponent<TestSync>()->text == "2b9f6d1e";
    }));
    auto* remote = copy->GetComponent<TestSync>();
    // The copy is bound to a model that already existed, so it must not count as fresh, or it
    // would write the default over a's text.
    EXPECT_FALSE(remote->boundFresh);
    EXPECT_EQ(copy->gameObject().name(), "Brick");
    EXPECT_EQ(copy->transform().position(), glm::vec3(1, 2, 3));
    EXPECT_EQ(copy->OwnerId(), a->connection->clientID());
    EXPECT_FALSE(copy->GetComponent<NetworkedTransform>()->OwnedLocally());

    // Moving the owner's copy moves the other one smoothly toward it.
    made->transform().SetPosition({1, 5, 3});
    // The copy has to travel from height 2 to 5. It approaches step by step, so the test waits for
    // it to be close and does not compare after one frame.
    ASSERT_TRUE(
        FramesUntil([&] { return std::abs(copy->transform().position().y - 5.0f) < 0.01f; }));

    made->GetComponent<NetworkedObject>()->Destroy();
    EXPECT_TRUE(FramesUntil([&] {
        // The scene held three networked objects: the brick and an avatar for each client.
        // Destroying the brick leaves two.
        return b->scene.FindObjectsOfType<NetworkedObject>().size() == 2;
    })) << "only the two avatars are left";
}

TEST_F(RoomConnectionTest, TheNewcomersSceneHoldsTheRoomWhenItsConnectedEventFires) {
    a->connection->Connect("room");
    ASSERT_TRUE(FramesUntil([&] { return a->connection->connected(); }));
    // Made without options, and before b connects, so b can only learn of it from the state of the
    // room it joins.
    GameObject* made = a->connection->Instantiate("Brick", {}, glm::quat(1, 0, 0, 0), {});
    a->roomRules->model()->Set(1, true);
    std::size_t objectsAtConnect = 0;
    bool rulesAtConnect = false;
    bool localAvatarAtConnect = false;
    // The values are taken inside the event handler. Read after the wait, they could come from
    // frames that ran later and would prove nothing about the event.
    b->connection->connectedToRoom.Subscribe([&](RoomConnection& connection) {
        objectsAtConnect = connection.scene().FindObjectsOfType<NetworkedObject>().size();
        rulesAtConnect = b->roomRules->model() && b->roomRules->model()->GetBool(1);
        localAvatarAtConnect = connection.avatarRegistry().localAvatar() != nullptr;
    });
    // Gives a's changes time to reach the service before b asks for the room.
    FramesUntil([] { return false; }, 50ms);
    b->connection->Connect("room");
    ASSERT_TRUE(FramesUntil([&] { return b->connection->connected(); }));
    EXPECT_EQ(objectsAtConnect, 3u) << "a's brick, a's avatar and b's own avatar";
    EXPECT_TRUE(rulesAtConnect);
    EXPECT_TRUE(localAvatarAtConnect);
    // The first client found no rules model in the room, so its own was fresh. The second was
    // given that same model.
    EXPECT_TRUE(a->roomRules->boundFresh);
    EXPECT_FALSE(b->roomRules->boundFresh);
    (void)made;
}

TEST_F(RoomConnectionTest, AvatarsAreRegisteredByClientAndFollowTheRig) {
    // Subscribed before connecting, so that a's own avatar is recorded too.
    std::vector<std::int32_t> createdAtA, destroyedAtA;
    a->connection->avatarRegistry().avatarCreated.Subscribe(
        [&](Avatar& avatar) { createdAtA.push_back(avatar.ownerId()); });
    a->connection->avatarRegistry().avatarDestroyed.Subscribe(
        [&](Avatar& avatar) { destroyedAtA.push_back(avatar.ownerId()); });
    ASSERT_TRUE(ConnectBoth());
    ASSERT_TRUE(FramesUntil([&] { return a->connection->avatarRegistry().avatars().size() == 2; }));
    const auto idA = a->connection->clientID();
    const auto idB = b->connection->clientID();
    // a's own avatar comes first because ConnectBoth lets b in only once a is connected.
    EXPECT_EQ(createdAtA, (std::vector<std::int32_t>{idA, idB}));
    Avatar* local = a->connection->avatarRegistry().localAvatar();
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(local->isLocal());
    EXPECT_EQ(local, a->connection->avatarRegistry().GetAvatar(idA));
    ASSERT_TRUE(
        FramesUntil([&] { return b->connection->avatarRegistry().GetAvatar(idA) != nullptr; }));
    Avatar* remote = b->connection->avatarRegistry().GetAvatar(idA);
    EXPECT_FALSE(remote->isLocal());

    a->rig->transform().SetPosition({0.0f, 1.7f, 2.0f});
    ASSERT_TRUE(FramesUntil([&] {
        // The remote head is smoothed toward the rig's pose, so it is compared within a
        // centimetre, while the local head below must match exactly.
        return glm::distance(remote->head->position(), glm::vec3(0.0f, 1.7f, 2.0f)) < 0.01f;
    }));
    EXPECT_EQ(local->head->position(), glm::vec3(0.0f, 1.7f, 2.0f));

    b->connection->Disconnect();
    EXPECT_TRUE(
        FramesUntil([&] { return a->connection->avatarRegistry().GetAvatar(idB) == nullptr; }));
    // Only b's avatar may be reported as destroyed. a is still in the room and keeps its own.
    EXPECT_EQ(destroyedAtA, std::vector<std::int32_t>{idB});
}

TEST_F(RoomConnectionTest, RoomMessagesArriveThroughTheConnection) {
    ASSERT_TRUE(ConnectBoth());
    std::string heard;
    // Starts as no client at all, so a handler that failed to pass on the sender would be noticed.
    std::int32_t from = NoClient;
    b->connection->roomMessageReceived.Subscribe(
        [&](RoomConnection&, std::int32_t sender, std::span<const std::uint8_t> bytes, bool) {
            from = sender;
            // The span only points at the bytes, so they are copied here for the checks that run
            // after the handler has returned.
            heard.assign(bytes.begin(), bytes.end());
        });
    const std::string text = "13@{\"type\":\"x\"}";
    ASSERT_TRUE(a->connection->SendRoomMessage(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    ASSERT_TRUE(FramesUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, text);
    EXPECT_EQ(from, a->connection->clientID());
}

TEST_F(RoomConnectionTest, LosingTheServiceFiresDisconnectedAndClearsTheRoom) {
    ASSERT_TRUE(ConnectBoth());
    int disconnects = 0;
    b->connection->disconnectedFromRoom.Subscribe([&](RoomConnection&) { ++disconnects; });
    // The service goes away without either client asking to leave, unlike the Disconnect call in
    // the avatar test.
    server->Stop();
    ASSERT_TRUE(FramesUntil([&] { return disconnects == 1; }));
    // Checked without running further frames: the scene's own component must have lost its model
    // by the time the event has been seen.
    EXPECT_EQ(b->roomRules->model(), nullptr);
    // The networked objects and the avatar are looked at only after some more frames, which leaves
    // the scene time to remove them.
    FramesUntil([] { return false; }, 30ms);
    EXPECT_TRUE(b->scene.FindObjectsOfType<NetworkedObject>().empty());
    EXPECT_EQ(b->connection->avatarRegistry().localAvatar(), nullptr);
}

}  // namespace
}  // namespace tessellon
