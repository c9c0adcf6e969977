// Floods that would crowd players out: connections from one address, fresh room names, objects
// and texts beyond what memory allows. A player still gets in, and the service keeps to its
// budgets.

#include <gtest/gtest.h>

#include "platform/engine/log.h"
#include "tests/services/rooms/room_test_support.h"

namespace tessellon {
namespace {

using namespace std::chrono_literals;
using testing::ConnectAll;
using testing::MakeClient;
using testing::PumpUntil;
using testing::RogueClient;

class RoomFloodTest : public ::testing::Test {
protected:
    void SetUp() override { Log::SetConsoleEnabled(false); }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    // Services every rogue for a while, so that their handshakes and refusals go through.
    static void PumpRogues(std::vector<std::unique_ptr<RogueClient>>& rogues,
                           std::chrono::milliseconds time) {
        const auto deadline = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& rogue : rogues) rogue->Pump([] { return false; }, 1ms);
        }
    }

    // Asks to join without waiting for a welcome that a refusal never brings.
    static void AskToJoin(RogueClient& rogue, const std::string& room) {
        ASSERT_TRUE(rogue.WaitConnected());
        rogue.Send(Encode<MessageKind::Join>(JoinMessage{RoomProtocolVersion, room}));
    }

    static bool WasRefused(const RogueClient& rogue, const std::string& part) {
        for (const auto& bytes : rogue.received) {
            if (bytes.empty() || bytes[0] != static_cast<std::uint8_t>(MessageKind::Refused)) {
                continue;
            }
            if (std::string(bytes.begin(), bytes.end()).find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    using Stats = RoomServer::Stats;
    static Stats StatsOf(RoomServerThread& server) {
        Stats stats;
        server.Call([&](RoomServer& s) { stats = s.GetStats(); });
        return stats;
    }
};

TEST_F(RoomFloodTest, OneAddressCannotTakeEveryConnectionSlot) {
    auto settings = testing::LoopbackSettings();
    settings.maxConnections = 8;
    settings.maxConnectionsPerAddress = 3;
    settings.joinTimeoutSeconds = 60;  // idle connections would hold their slots all along
    RoomServerThread server(settings);
    ASSERT_TRUE(server.Started());
    std::vector<std::unique_ptr<RogueClient>> flood;
    for (int i = 0; i < 12; ++i) {
        flood.push_back(std::make_unique<RogueClient>(server.Port(), "127.0.0.2"));
    }
    PumpRogues(flood, 600ms);

    auto player = MakeClient(server.Port());
    EXPECT_TRUE(ConnectAll({player.get()}, "room")) << "a player found no free slot";
    PumpRogues(flood, 100ms);
    int held = 0;
    for (const auto& rogue : flood) held += rogue->Connected() ? 1 : 0;
    EXPECT_LE(held, 3);
    EXPECT_LE(StatsOf(server).connections, 3u + 1u);  // the flood's three and the player
}

TEST_F(RoomFloodTest, IdleRoomsMakeWayForNewOnesOldestFirst) {
    auto settings = testing::LoopbackSettings();
    settings.maxRooms = 3;
    settings.idleSeconds = 600;
    RoomServerThread server(settings);
    ASSERT_TRUE(server.Started());
    for (const char* name : {"a", "b", "c"}) {
        auto visitor = MakeClient(server.Port());
        ASSERT_TRUE(ConnectAll({visitor.get()}, name));
        visitor->Disconnect();
        ASSERT_TRUE(PumpUntil({visitor.get()}, [&] { return !visitor->Connected(); }));
        std::this_thread::sleep_for(20ms);  // so that the rooms became idle one after another
    }
    ASSERT_TRUE(PumpUntil({}, [&] { return StatsOf(server).connections == 0; }));
    auto player = MakeClient(server.Port());
    ASSERT_TRUE(ConnectAll({player.get()}, "d")) << "idle rooms kept a new one out";
    server.Call([](RoomServer& s) {
        EXPECT_EQ(s.FindRoom("a"), nullptr);
        EXPECT_NE(s.FindRoom("b"), nullptr);
        EXPECT_NE(s.FindRoom("d"), nullptr);
    });
    EXPECT_EQ(StatsOf(server).roomsEvicted, 1u);

    // Rooms with players in them are never dropped for a new one.
    auto second = MakeClient(server.Port());
    auto third = MakeClient(server.Port());
    ASSERT_TRUE(ConnectAll({second.get()}, "b"));
    ASSERT_TRUE(ConnectAll({third.get()}, "c"));
    RogueClient late(server.Port());
    AskToJoin(late, "e");
    EXPECT_TRUE(late.Pump([&] { return WasRefused(late, "holds the most rooms"); }));
}

TEST_F(RoomFloodTest, NewRoomsFromOneAddressAreRateLimitedAndOthersStillOpenTheirs) {
    auto settings = testing::LoopbackSettings();
    settings.newRoomsPerMinute = 2;
    // Made before the service and gone after it: the service's thread writes to the log.
    LogCapture log;
    RoomServerThread server(settings);
    ASSERT_TRUE(server.Started());
    std::vector<std::unique_ptr<RogueClient>> flood;
    for (int i = 0; i < 2; ++i) {
        flood.push_back(std::make_unique<RogueClient>(server.Port(), "127.0.0.2"));
        flood.back()->Join("fresh-" + std::to_string(i));
    }
    flood.push_back(std::make_unique<RogueClient>(server.Port(), "127.0.0.2"));
    AskToJoin(*flood.back(), "fresh-2");
    EXPECT_NE(flood[0]->ClientId(), NoClient);
    EXPECT_NE(flood[1]->ClientId(), NoClient);
    EXPECT_TRUE(flood[2]->Pump([&] { return WasRefused(*flood[2], "too many new rooms"); }));
    // Joining a room that exists is no new room.
    RogueClient visitor(server.Port(), "127.0.0.2");
    EXPECT_NE(visitor.Join("fresh-0"), NoClient);

    auto player = MakeClient(server.Port());
    EXPECT_TRUE(ConnectAll({player.get()}, "mine"));
    EXPECT_FALSE(log.Contains("refused to let this client"));
}

TEST_F(RoomFloodTest, ObjectsAndTextsKeepToTheBudgetsAndTheSenderHearsWhy) {
    auto settings = testing::LoopbackSettings();
    settings.maxRoomBytes = 64 * 1024;
    settings.maxServiceBytes = 100 * 1024;
    // Made before the service and gone after it: the service's thread writes to the log.
    LogCapture log;
    RoomServerThread server(settings);
    ASSERT_TRUE(server.Started());
    const ModelSchema schema = {{4, PropertyType::Text, true}};
    ObjectSpec spec;
    spec.templateName = "4x2";
    spec.poses = {Pose{}};
    spec.models = {schema};
    spec.ownedByThisClient = true;

    // Two rooms fill up with 12 KB texts: each to its own budget, both to the service's.
    std::vector<std::unique_ptr<RoomClient>> builders;
    std::vector<std::shared_ptr<RoomObject>> objects;
    for (const char* room : {"one", "two"}) {
        builders.push_back(MakeClient(server.Port()));
        ASSERT_TRUE(ConnectAll({builders.back().get()}, room));
        for (int i = 0; i < 8; ++i) {
            auto object = builders.back()->CreateObject(spec);
            object->Model(0)->Set(4, std::string(12 * 1024, static_cast<char>('a' + i)));
            objects.push_back(object);
            PumpUntil(
                {builders.back().get()}, [] { return false; }, 20ms);
        }
    }
    ASSERT_TRUE(PumpUntil({builders[0].get(), builders[1].get()}, [&] {
        return log.Count(LogLevel::Warning, "Room service refused a request of this client") >= 2;
    }));
    const Stats stats = StatsOf(server);
    EXPECT_LE(stats.memoryBytes, settings.maxServiceBytes);
    EXPECT_GT(stats.memoryBytes, settings.maxRoomBytes);  // the first room took its share
    std::size_t first = 0;
    server.Call([&](RoomServer& s) { first = s.FindRoom("one")->Bytes(); });
    EXPECT_LE(first, settings.maxRoomBytes);

    // A newcomer gets what the room kept: the accepted texts, and only those.
    auto newcomer = MakeClient(server.Port());
    ASSERT_TRUE(ConnectAll({newcomer.get()}, "one"));
    int full = 0;
    ASSERT_TRUE(PumpUntil({newcomer.get(), builders[0].get()},
                          [&] { return newcomer->FindObject(objects[0]->Id()) != nullptr; }));
    for (int i = 0; i < 8; ++i) {
        auto copy = newcomer->FindObject(objects[static_cast<std::size_t>(i)]->Id());
        ASSERT_TRUE(copy) << i;
        const std::string text = copy->Model(0)->GetText(4);
        EXPECT_TRUE(text.empty() || text.size() == 12 * 1024) << i;
        full += text.empty() ? 0 : 1;
    }
    EXPECT_GE(full, 3);
    EXPECT_LE(full, 5);
}

}  // namespace
}  // namespace tessellon
