// The room client's dispatch against a scripted service that sends what a real one never would:
// messages before the Welcome, a second Welcome, bodies that do not decode, client kinds.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/engine/log.h"
#include "platform/room/client/room_client.h"
#include "tests/platform/room/sample_messages.h"

namespace tessellon {
namespace {

using namespace std::chrono_literals;

// A room service on loopback that answers clock pings and otherwise sends only what the test
// tells it to.
class ScriptedRoomService {
public:
    // A failure cannot be asserted inside a constructor. It leaves port at 0, and the tests check
    // for that before they use the service.
    ScriptedRoomService() {
        enet_initialize();
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = 0;
        _host = enet_host_create(&address, 2, RoomChannelCount, 0, 0);
        ENetAddress bound{};
        // The host was created on port 0, so the port the system chose has to be read back from
        // the socket.
        if (_host != nullptr) enet_socket_get_address(_host->socket, &bound);
        port = bound.port;
    }
    ~ScriptedRoomService() {
        if (_host != nullptr) enet_host_destroy(_host);
    }

    // Handles the events that are waiting and returns at once, since the timeout is 0. It has to
    // be called again and again for the connection to make progress.
    void Service() {
        ENetEvent event;
        while (_host != nullptr && enet_host_service(_host, &event, 0) > 0) {
            // Only the latest peer is kept, and Send goes to that one alone.
            if (event.type == ENET_EVENT_TYPE_CONNECT) _peer = event.peer;
            if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            const std::span<const std::uint8_t> bytes(event.packet->data, event.packet->dataLength);
            if (!bytes.empty()) received.push_back(static_cast<MessageKind>(bytes[0]));
            ClockPingMessage ping;
            WireReader r(bytes.subspan(1));
            if (bytes[0] == static_cast<std::uint8_t>(MessageKind::ClockPing) &&
                Decode(r, WireLimits{}, ping)) {
                // Echoes the client's own time next to a fixed service time, so the clock exchange
                // gets its answer without the test having to script it.
                Send(Encode<MessageKind::ClockPong>({ping.clientTime, 1.7e9}));
            }
            // ENet hands the received packet over to the caller. It is freed only here because the
            // span and the reader above point into its data.
            enet_packet_destroy(event.packet);
        }
    }
    // Without a peer the message is dropped silently, so a test must wait for the client to
    // connect first. SetUp does so by waiting for its Join.
    void Send(const std::vector<std::uint8_t>& bytes) {
        if (_peer == nullptr) return;
        enet_peer_send(_peer, 0,
                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        // Sends the packet out now and does not leave it queued until the next Service call.
        enet_host_flush(_host);
    }
    bool HasReceived(MessageKind kind) const {
        return std::find(received.begin(), received.end(), kind) != received.end();
    }

    std::uint16_t port = 0;
    // Never cleared, so HasReceived answers for the whole life of the service and not just for the
    // latest call.
    std::vector<MessageKind> received;

private:
    ENetHost* _host = nullptr;
    ENetPeer* _peer = nullptr;
};

class RoomClientDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        ASSERT_NE(service.port, 0);
        RoomClientSettings settings;
        settings.address.port = service.port;
        client = std::make_unique<RoomClient>(settings);
        // The handlers are added before Connect, so no early event can slip past the counters.
        client->clientJoined.Add([this](std::int32_t id) { joined.push_back(id); });
        client->objectCreated.Add([this](RoomObject&) { ++objectsCreated; });
        ASSERT_TRUE(client->Connect("room"));
        // Once the Join has arrived the service knows its peer and the client is waiting for an
        // answer, which is the state each test starts from.
        ASSERT_TRUE(Pump([&] { return service.HasReceived(MessageKind::Join); }));
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    // Service and client take turns on the test's own thread, so the handlers can touch the
    // fixture's fields without locking.
    bool Pump(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < deadline) {
            service.Service();
            client->Update(0);
            if (condition()) return true;
            std::this_thread::sleep_for(200us);
        }
        return condition();
    }
    // Sends the message and waits until the client has counted it as malformed.
    bool SendRefused(const std::vector<std::uint8_t>& bytes) {
        const int before = client->MalformedFromServer();
        service.Send(bytes);
        // Asks for exactly one more. A message that was counted twice between two checks would run
        // into the timeout and fail.
        return Pump([&] { return client->MalformedFromServer() == before + 1; });
    }

    // Declared before the client, so the client is destroyed while its service still exists.
    ScriptedRoomService service;
    std::unique_ptr<RoomClient> client;
    std::vector<std::int32_t> joined;
    int objectsCreated = 0;
};

// Driven by the message table: every server message that needs a welcomed client is refused
// before the Welcome, logged under its name, and changes nothing.
TEST_F(RoomClientDispatchTest, MessagesBeforeTheWelcomeAreRefusedByName) {
    LogCapture log;
    int refused = 0;
    testing::ForEachMessage(ServerMessages, [&](const auto& row) {
        // Messages that are also allowed before joining, such as Refused or ClockPong, are
        // skipped, as they would not be refused here.
        if (row.needs != StateNeeded::Joined) return;
        ++refused;
        EXPECT_TRUE(SendRefused(testing::EncodedSample(row))) << row.name;
        EXPECT_TRUE(
            log.Contains(std::string("Room service sent ") + row.name + " before joining a room"))
            << row.name;
    });
    // Guards against a loop that filtered out nearly all rows and so checked nothing.
    ASSERT_GT(refused, 2);
    // The total must match too, so nothing else, such as the answers to clock pings, was counted
    // as malformed.
    EXPECT_EQ(client->MalformedFromServer(), refused);
    EXPECT_EQ(client->ClientId(), NoClient);
    EXPECT_TRUE(joined.empty());
    EXPECT_EQ(objectsCreated, 0);
    EXPECT_TRUE(client->Objects().empty());
    EXPECT_TRUE(client->Connecting()) << "the client still waits for its Welcome";
}

TEST_F(RoomClientDispatchTest, AfterTheWelcomeEachMessageReachesItsOwnHandler) {
    LogCapture log;
    service.Send(Encode<MessageKind::Welcome>({5, 1.7e9, "room"}));
    ASSERT_TRUE(Pump([&] { return client->ClientId() == 5; }));

    // Carries a different id, 6, so a client that wrongly took it would show up in the ClientId
    // check.
    EXPECT_TRUE(SendRefused(Encode<MessageKind::Welcome>({6, 1.7e9, "room"})));
    EXPECT_TRUE(log.Contains("Room service sent Welcome after joining a room"));
    EXPECT_EQ(client->ClientId(), 5) << "a second Welcome changes nothing";

    // The body of ClientJoined is one four-byte id. Dropping the last byte leaves three, so the
    // reader stops inside that number.
    auto cut = Encode<MessageKind::ClientJoined>({7});
    cut.pop_back();
    EXPECT_TRUE(SendRefused(cut));
    EXPECT_TRUE(log.Contains(
        "Room service sent a malformed ClientJoined: packet ends inside a 32-bit number"));
    // Join is a real kind, but one that only clients send. Coming from the service it is reported
    // as unknown, by its number.
    EXPECT_TRUE(SendRefused(Encode<MessageKind::Join>({RoomProtocolVersion, "room"})));
    EXPECT_TRUE(log.Contains("Room service sent a packet of unknown kind 1"));
    EXPECT_TRUE(joined.empty());

    service.Send(Encode<MessageKind::ClientJoined>({7}));
    // Welcome gives the client its id, but Connected turns true only with JoinComplete.
    service.Send(Encode<MessageKind::JoinComplete>());
    EXPECT_TRUE(Pump([&] { return client->Connected(); }));
    EXPECT_EQ(joined, std::vector<std::int32_t>{7});
    // The client list includes the client itself, 5, while clientJoined has reported only the
    // other one, 7.
    EXPECT_EQ(client->Clients(), (std::vector<std::int32_t>{5, 7}));
    // The three are the second Welcome, the cut ClientJoined and the Join. The well-formed
    // messages added nothing.
    EXPECT_EQ(client->MalformedFromServer(), 3);
}

TEST_F(RoomClientDispatchTest, ARedirectMovesTheJoinToTheNamedServerOnce) {
    LogCapture log;
    // A second service on its own port plays the server that the redirect names.
    ScriptedRoomService holder;
    ASSERT_NE(holder.port, 0);
    // A redirect for another room than the one asked for is no answer to this join.
    EXPECT_TRUE(SendRefused(Encode<MessageKind::Redirect>({"127.0.0.1", holder.port, "other"})));
    EXPECT_TRUE(client->Connecting());

    service.Send(Encode<MessageKind::Redirect>({"127.0.0.1", holder.port, "room"}));
    ASSERT_TRUE(Pump([&] {
        // Pump drives only the fixture's own service, so the second one has to be driven from
        // inside the condition.
        holder.Service();
        return holder.HasReceived(MessageKind::Join);
    }));
    EXPECT_EQ(client->ServerAddress(), "127.0.0.1:" + std::to_string(holder.port));
    EXPECT_TRUE(client->Connecting());
    holder.Send(Encode<MessageKind::Welcome>({3, 1.7e9, "room"}));
    holder.Send(Encode<MessageKind::JoinComplete>());
    ASSERT_TRUE(Pump([&] {
        holder.Service();
        return client->Connected();
    }));
    EXPECT_EQ(client->ClientId(), 3);
    // Once joined, a redirect is out of place and changes nothing.
    const int before = client->MalformedFromServer();
    // SendRefused always sends through the first service, so the same check is written out here
    // for the holder, which now has the connection.
    holder.Send(Encode<MessageKind::Redirect>({"127.0.0.1", service.port, "room"}));
    ASSERT_TRUE(Pump([&] {
        holder.Service();
        return client->MalformedFromServer() == before + 1;
    }));
    EXPECT_TRUE(log.Contains("Room service sent Redirect after joining a room"));
    // The redirect pointed back to the first service, and the client must not have followed it.
    EXPECT_TRUE(client->Connected());
}

}  // namespace
}  // namespace tessellon
