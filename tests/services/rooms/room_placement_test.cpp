// Rooms placed on a group of room servers: the rendezvous order, the health view, and real
// servers on loopback that send a join on to the room's server.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "services/rooms/room_placement.h"
#include "tests/services/rooms/room_test_support.h"

namespace tessellon {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackSettings;
using testing::PumpUntil;

// Covers placement from the bare calculation up to running servers. The first tests ask a
// RoomPlacement directly and pass the time in as a number, so that silence can be tried without
// waiting, and the parser tests feed it lists and settings. RoomGroupTest then runs three servers
// that share one list, works out each room's expected holder with a RoomPlacement of its own, and
// compares that with where the clients end up. There a server goes down by having its slot reset
// and comes back through StartServer, and the sleeps are chosen around the peer silence limit of
// one second.
std::vector<RoomServerEntry> Servers(std::size_t count, std::uint16_t firstPort = 9000) {
    std::vector<RoomServerEntry> servers;
    for (std::size_t i = 0; i < count; ++i) {
        servers.push_back(
            {"10.0.0." + std::to_string(i + 1), static_cast<std::uint16_t>(firstPort + i)});
    }
    return servers;
}

std::string RoomName(int i) {
    return "room-" + std::to_string(i);
}

TEST(RoomPlacementTest, AddingAServerMovesAboutItsShareAndOnlyToItself) {
    constexpr int Rooms = 20000;
    // Going from n to n + 1 servers should move a share of 1 / (n + 1): half of the rooms for the
    // second server, a sixth for the sixth.
    for (std::size_t before = 1; before <= 5; ++before) {
        SCOPED_TRACE("servers before: " + std::to_string(before));
        const auto servers = Servers(before + 1);
        // Gets the same list without its last entry, so the old servers have the same index in
        // both placements and the new one has the index before.
        RoomPlacement small({servers.begin(), servers.end() - 1}, 0, 1.0, 0.0);
        RoomPlacement grown(servers, 0, 1.0, 0.0);
        int moved = 0;
        std::map<std::size_t, int> held;
        for (int i = 0; i < Rooms; ++i) {
            const std::size_t was = small.Holder(RoomName(i), 0.0);
            const std::size_t is = grown.Holder(RoomName(i), 0.0);
            ++held[is];
            if (was == is) continue;
            ++moved;
            // A room moves only to the new server, never between the old ones.
            EXPECT_EQ(is, before) << RoomName(i);
        }
        const double share = 1.0 / static_cast<double>(before + 1);
        // Chance alone would spread a share of one half by about 0.0035 over 20000 rooms, so 0.02,
        // or 400 rooms, is a wide margin that still catches a lopsided hash.
        EXPECT_NEAR(static_cast<double>(moved) / Rooms, share, 0.02);
        for (std::size_t server = 0; server <= before; ++server) {
            EXPECT_NEAR(static_cast<double>(held[server]) / Rooms, share, 0.02) << server;
        }
    }
}

TEST(RoomPlacementTest, TheHolderIsTheFirstLiveServerOfTheRoomsOrder) {
    const auto servers = Servers(3);
    RoomPlacement placement(servers, 0, 1.0, 0.0);
    // Weights hash the entry's text: a change of host or port is another server.
    EXPECT_NE(RoomPlacement::Weight("10.0.0.1:9000", "a"),
              RoomPlacement::Weight("10.0.0.1:9001", "a"));
    // Joined without a separator both pairs would give a:12x, so the weight has to keep the server
    // and the room apart.
    EXPECT_NE(RoomPlacement::Weight("a:12", "x"), RoomPlacement::Weight("a:1", "2x"));
    // A room held by server 1 with server 0 (this one) last in its order, and one of server 2.
    std::optional<std::string> ofOne;
    // The wanted order 1, 2, 0 is one of six, so a handful of names is normally enough; the bound
    // of 1000 only keeps a broken order from looping forever.
    for (int i = 0; i < 1000 && !ofOne; ++i) {
        const auto order = placement.Order(RoomName(i));
        ASSERT_EQ(order.size(), 3u);
        if (order[0] == 1 && order[1] == 2) ofOne = RoomName(i);
    }
    ASSERT_TRUE(ofOne);
    // Nobody has been heard from yet, but only 0.5 of the allowed 1.0 seconds have passed since
    // the start, so server 1 still counts as live.
    EXPECT_EQ(placement.Holder(*ofOne, 0.5), 1u);
    // Server 1 falls silent: the room goes to the next of its order; then also server 2: to
    // this one, which is always live.
    placement.Heard(2, 1.8);
    // At 1.5 server 1 has been silent for longer than 1.0 while server 2 has been heard, so the
    // second in the order takes over.
    EXPECT_EQ(placement.Holder(*ofOne, 1.5), 2u);
    EXPECT_FALSE(placement.IsLive(1, 1.5));
    // Server 2 was last heard at 1.8, which is 1.2 seconds ago and too long as well, so only
    // server 0 is left.
    EXPECT_EQ(placement.Holder(*ofOne, 3.0), 0u);
    EXPECT_TRUE(placement.IsLive(0, 100.0));
    // Server 1 answers again and has its room back.
    placement.Heard(1, 3.1);
    EXPECT_EQ(placement.Holder(*ofOne, 3.2), 1u);
}

TEST(RoomPlacementTest, ServerListsAreParsedWholeOrRefused) {
    // One entry each of an IPv4 address, a host name and an IPv6 address, whose brackets keep its
    // own colons apart from the one before the port.
    const auto good = ParseRoomServerList("127.0.0.1:8421,rooms-2.example:8422,[::1]:9");
    ASSERT_EQ(good.error, "");
    EXPECT_EQ(good.servers, (std::vector<RoomServerEntry>{
                                {"127.0.0.1", 8421}, {"rooms-2.example", 8422}, {"[::1]", 9}}));
    // Missing parts, ports outside 1 to 65535, stray characters, empty entries and duplicates.
    // 65536 is the first number that no longer fits in 16 bits and would turn into 0 if it were
    // simply cast.
    for (const char* bad : {"", ",", "127.0.0.1", "127.0.0.1:", ":8421", "a:0", "a:65536", "a:84x",
                            "a:1,", "a:1,,b:2", "a:1,a:1", "a:-1"}) {
        const auto parsed = ParseRoomServerList(bad);
        EXPECT_NE(parsed.error, "") << bad;
        // One bad entry spoils the whole list: a:1, begins with a good entry, yet nothing of it
        // may be returned.
        EXPECT_TRUE(parsed.servers.empty()) << bad;
    }
}

TEST(RoomPlacementTest, SettingsTakeTheListAndThisServersEntry) {
    // Uses both ways to write an option, the value as the next argument and the value after an
    // equals sign.
    const std::vector<std::string> args = {"--servers", "127.0.0.1:9001,127.0.0.1:9002",
                                           "--self=127.0.0.1:9002", "--peer-silence-seconds",
                                           "0.5"};
    const auto parsed = ParseRoomServerSettings(args, nullptr);
    ASSERT_TRUE(parsed.settings) << parsed.error;
    EXPECT_EQ(parsed.settings->servers.size(), 2u);
    EXPECT_EQ(parsed.settings->self, (RoomServerEntry{"127.0.0.1", 9002}));
    EXPECT_EQ(parsed.settings->peerSilenceSeconds, 0.5);
    // Stands in for the environment lookup: it knows one variable and returns null for the rest,
    // as getenv does for a name that is not set.
    const auto fromEnvironment = ParseRoomServerSettings({}, [](const char* name) -> const char* {
        return std::string_view(name) == "TESSELLON_ROOMS_SERVERS" ? "h:1,h:2" : nullptr;
    });
    ASSERT_TRUE(fromEnvironment.settings);
    EXPECT_EQ(fromEnvironment.settings->servers.size(), 2u);
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--servers", "h:1,h:1"},
          std::vector<std::string>{"--self", "h:1,h:2"}, std::vector<std::string>{"--self", "h"}}) {
        const auto refused = ParseRoomServerSettings(bad, nullptr);
        EXPECT_FALSE(refused.settings) << bad[1];
        // The message has to name the option at fault, which is the first element of each bad
        // list.
        EXPECT_NE(refused.error.find(bad[0]), std::string::npos) << refused.error;
    }
}

// Ports that are free on loopback right now, for servers that must know each other's address
// before they start.
std::vector<std::uint16_t> FreePorts(std::size_t count) {
    std::vector<int> sockets;
    std::vector<std::uint16_t> ports;
    // Binding to port 0, left by the zeroed address, makes the system choose a free port, and
    // getsockname reads back which one it was.
    for (std::size_t i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        sockets.push_back(fd);
        ports.push_back(ntohs(address.sin_port));
    }
    // Closed only after the last port was chosen: while a socket is open its port is taken, so the
    // same one cannot be handed out twice.
    for (const int fd : sockets) close(fd);
    return ports;
}

// Three room servers on loopback that know each other.
class RoomGroupTest : public ::testing::Test {
protected:
    static constexpr std::size_t Count = 3;

    void SetUp() override {
        // The ports come first because each server is given the complete list, including servers
        // that have not started yet.
        ports = FreePorts(Count);
        for (const auto port : ports) list.push_back({"127.0.0.1", port});
        for (std::size_t i = 0; i < Count; ++i) StartServer(i);
    }

    // Also brings a stopped server back on its old port. The slot must have been reset before
    // that, because the new server is built before the assignment lets go of an old one.
    void StartServer(std::size_t i) {
        auto settings = LoopbackSettings();
        // No self is set; the server finds its own entry because it listens on the address and
        // port that the list holds for it.
        settings.port = ports[i];
        settings.servers = list;
        settings.peerSilenceSeconds = 1.0;
        servers[i] = std::make_unique<RoomServerThread>(settings);
        ASSERT_TRUE(servers[i]->Started()) << "port " << ports[i];
    }

    // The entry is the server asked first, and the alternates are further ones the client may try
    // when it gets no answer. Tests with a server down pass a short timeout so that they need not
    // wait the full 5 seconds.
    std::unique_ptr<RoomClient> Client(std::size_t entry, std::vector<std::size_t> alternates = {},
                                       std::uint32_t timeoutMs = 5000) {
        RoomClientSettings settings;
        settings.address = {"127.0.0.1", ports[entry]};
        for (const auto i : alternates) settings.alternates.push_back({"127.0.0.1", ports[i]});
        settings.peerTimeoutMilliseconds = timeoutMs;
        return std::make_unique<RoomClient>(settings);
    }

    RoomServer::Stats StatsOf(std::size_t i) {
        RoomServer::Stats stats;
        servers[i]->Call([&](RoomServer& server) { stats = server.GetStats(); });
        return stats;
    }
    // Counts a room only while a client is in it, so one that exists but stands empty is not held.
    // The server must be running, since its slot is used unchecked.
    bool Holds(std::size_t i, const std::string& room) {
        bool held = false;
        servers[i]->Call([&](RoomServer& server) {
            const Room* found = server.FindRoom(room);
            held = found != nullptr && found->ClientCount() > 0;
        });
        return held;
    }
    // Gives indices into list, which are indices into ports and servers too. The tests rely on the
    // servers working out the same order for themselves.
    std::vector<std::size_t> OrderOf(const std::string& room) const {
        return RoomPlacement(list, 0, 1.0, 0.0).Order(room);
    }

    std::vector<std::uint16_t> ports;
    std::vector<RoomServerEntry> list;
    std::array<std::unique_ptr<RoomServerThread>, Count> servers;
};

TEST_F(RoomGroupTest, PlayersWhoEnterByAnyServerMeetOnTheRoomsServer) {
    for (const std::string room : {"castle", "harbour", "mill"}) {
        SCOPED_TRACE(room);
        const std::size_t holder = OrderOf(room)[0];
        std::vector<std::unique_ptr<RoomClient>> clients;
        for (std::size_t entry = 0; entry < Count; ++entry) {
            clients.push_back(Client(entry));
            ASSERT_TRUE(clients.back()->Connect(room));
        }
        // Being connected would not show that they met; each client must also see all three in its
        // room.
        ASSERT_TRUE(PumpUntil({clients[0].get(), clients[1].get(), clients[2].get()}, [&] {
            for (auto& client : clients) {
                if (!client->Connected() || client->Clients().size() != Count) return false;
            }
            return true;
        }));
        for (std::size_t i = 0; i < Count; ++i) {
            EXPECT_EQ(clients[i]->ServerAddress(), list[holder].Text());
            EXPECT_EQ(Holds(i, room), i == holder) << "server " << i;
        }
    }
    // Each server sent on the joins of the rooms it does not hold, and only those.
    std::uint64_t redirects = 0;
    for (std::size_t i = 0; i < Count; ++i) redirects += StatsOf(i).redirects;
    // For each room one client enters by the holder itself and two are sent on, which makes 3 * 2
    // = 6.
    EXPECT_EQ(redirects, 3u * (Count - 1));
}

TEST_F(RoomGroupTest, ARedirectLoopEndsAfterOneHopAsAFailedJoin) {
    // Two servers whose lists disagree: the first thinks a server of its own list holds the
    // room, the second that a third one does.
    const auto extra = FreePorts(2);
    const RoomServerEntry a{"127.0.0.1", extra[0]}, b{"127.0.0.1", extra[1]};
    const RoomServerEntry c = list[0];
    std::string room;
    // Needs a name for which b outweighs a and c outweighs b, about one name in six. Index 1 is b
    // in the first list and c in the second.
    for (int i = 0; room.empty(); ++i) {
        const bool toB = RoomPlacement({a, b}, 0, 1.0, 0.0).Order(RoomName(i))[0] == 1;
        const bool toC = RoomPlacement({b, c}, 0, 1.0, 0.0).Order(RoomName(i))[0] == 1;
        if (toB && toC) room = RoomName(i);
    }
    auto settingsA = LoopbackSettings();
    settingsA.port = a.port;
    settingsA.servers = {a, b};
    auto settingsB = LoopbackSettings();
    settingsB.port = b.port;
    settingsB.servers = {b, c};
    RoomServerThread serverA(settingsA), serverB(settingsB);
    ASSERT_TRUE(serverA.Started());
    ASSERT_TRUE(serverB.Started());

    RoomClientSettings settings;
    settings.address = {a.host, a.port};
    RoomClient client(settings);
    int disconnects = 0;
    client.disconnected.Add([&] { ++disconnects; });
    // True only says that the join has begun; how it ends shows in the disconnected event and in
    // EndReason.
    ASSERT_TRUE(client.Connect(room));
    ASSERT_TRUE(PumpUntil({&client}, [&] { return disconnects > 0; }));
    EXPECT_FALSE(client.Connected());
    // A sends the client to b, and b wants to send it on to c. The client gives up at this second
    // redirect and names c in its reason.
    EXPECT_NE(client.EndReason().find("redirected twice"), std::string::npos) << client.EndReason();
    EXPECT_NE(client.EndReason().find(c.Text()), std::string::npos) << client.EndReason();
    // Pumps on after the failure, so that a second event or a late attempt to follow the redirect
    // would show up below.
    PumpUntil(
        {&client}, [] { return false; }, 200ms);
    EXPECT_EQ(disconnects, 1);
    // c is the fixture's server 0, which is running, so following the second redirect would have
    // led there.
    EXPECT_FALSE(Holds(0, room));
}

TEST_F(RoomGroupTest, TheRoomOfAServerThatIsDownGoesToTheNextOfItsOrderAndBack) {
    const std::string room = "workshop";
    const auto order = OrderOf(room);
    servers[order[0]].reset();
    // The others stop counting on it once it has been silent a while.
    std::this_thread::sleep_for(1300ms);
    // Entering by the server that is down, the client tries the next it knows.
    auto player = Client(order[0], {order[2]}, 600);
    // The path is order[0], which stays silent for 600 ms, then the alternate order[2], which does
    // not hold the room and sends the client on to order[1].
    ASSERT_TRUE(player->Connect(room));
    ASSERT_TRUE(PumpUntil({player.get()}, [&] { return player->Connected(); }));
    EXPECT_EQ(player->ServerAddress(), list[order[1]].Text());
    EXPECT_TRUE(Holds(order[1], room));

    // The holder comes back: the room's players are let go and rejoin there.
    StartServer(order[0]);
    // Once the first server of the order is heard again, order[1] is no longer the holder and has
    // to let the player go.
    ASSERT_TRUE(PumpUntil(
        {player.get()}, [&] { return !player->Connected(); }, 3000ms));
    EXPECT_EQ(player->EndReason(), "the room service shut down");
    EXPECT_EQ(StatsOf(order[1]).roomsMovedHome, 1u);
    // Enters by a server that neither held the room nor holds it now, which shows that it too has
    // noticed the return.
    auto again = Client(order[2]);
    ASSERT_TRUE(again->Connect(room));
    ASSERT_TRUE(PumpUntil({again.get()}, [&] { return again->Connected(); }));
    EXPECT_EQ(again->ServerAddress(), list[order[0]].Text());
}

TEST_F(RoomGroupTest, ARedirectToAServerThatHasJustGoneDownFailsWithTheReason) {
    const std::string room = "quarry";
    const auto order = OrderOf(room);
    // Down, but not yet silent long enough for its peers to have noticed.
    servers[order[0]].reset();
    // Enters by a running server that still counts the stopped one as live and therefore sends the
    // client to it; no answer comes within 400 ms.
    auto player = Client(order[1], {}, 400);
    int disconnects = 0;
    player->disconnected.Add([&] { ++disconnects; });
    ASSERT_TRUE(player->Connect(room));
    ASSERT_TRUE(PumpUntil(
        {player.get()}, [&] { return disconnects > 0; }, 3000ms));
    EXPECT_EQ(player->EndReason(),
              "the room's server " + list[order[0]].Text() + " did not answer");
    // Once the others have noticed, the same join lands on the next server of the room.
    std::this_thread::sleep_for(1100ms);
    // The same client can join again after a failure. By now order[1] has stopped counting on
    // order[0] and holds the room itself, so no redirect is needed.
    ASSERT_TRUE(player->Connect(room));
    ASSERT_TRUE(PumpUntil({player.get()}, [&] { return player->Connected(); }));
    EXPECT_EQ(player->ServerAddress(), list[order[1]].Text());
}

TEST_F(RoomGroupTest, WhenNoServerAnswersTheJoinFailsWithTheReason) {
    for (auto& server : servers) server.reset();
    auto player = Client(0, {1, 2}, 400);
    int disconnects = 0;
    player->disconnected.Add([&] { ++disconnects; });
    ASSERT_TRUE(player->Connect("lonely"));
    // Three servers at 400 ms each come to about 1.2 seconds, well inside the 5 seconds allowed.
    ASSERT_TRUE(PumpUntil(
        {player.get()}, [&] { return disconnects > 0; }, 5000ms));
    EXPECT_FALSE(player->Connecting());
    // The addresses appear in the order in which the client knows them: the entry first, then the
    // alternates as given.
    EXPECT_EQ(player->EndReason(), "no room server answered (" + list[0].Text() + ", " +
                                       list[1].Text() + ", " + list[2].Text() + ")");
}

TEST(RoomPlacementStartTest, AServerThatIsNotInItsOwnListRefusesToStart) {
    const auto ports = FreePorts(2);
    const RoomServerEntry other{"127.0.0.1", ports[1]};
    struct Case {
        const char* what;
        std::vector<RoomServerEntry> servers;
        std::optional<RoomServerEntry> self;
        bool starts;
    };
    // With a list, the server must find itself in it, by --self if that is given and otherwise by
    // its listen address, and the other entries must resolve; names under .invalid are reserved
    // never to do so. With neither list nor --self it starts alone.
    const std::vector<Case> cases = {
        {"listed by its listen address", {{"127.0.0.1", ports[0]}, other}, std::nullopt, true},
        {"listed under its --self",
         {{"localhost", 7}, other},
         RoomServerEntry{"localhost", 7},
         true},
        {"an entry that does not resolve",
         {{"127.0.0.1", ports[0]}, {"no-such-host.invalid", 7}},
         std::nullopt,
         false},
        {"not in the list", {other}, std::nullopt, false},
        {"--self not in the list", {other}, RoomServerEntry{"127.0.0.1", ports[0]}, false},
        {"--self without a list", {}, RoomServerEntry{"127.0.0.1", ports[0]}, false},
        {"alone, as before", {}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        auto settings = LoopbackSettings();
        settings.port = ports[0];
        settings.servers = c.servers;
        settings.self = c.self;
        // Uses the server directly and without a thread, since only the result of Start matters.
        // It goes away at the end of each pass, which frees ports[0] for the next case.
        RoomServer server(settings);
        EXPECT_EQ(server.Start(), c.starts) << c.what;
    }
}

}  // namespace
}  // namespace tessellon
