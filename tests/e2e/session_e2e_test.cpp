// The whole game over real processes: the backend service, the room service and two headless
// console clients, each a program of its own, on loopback.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "platform/storage/sqlite_key_value_store.h"
#include "tests/e2e/end_to_end_test.h"

namespace tessellon::testing {
namespace {

using namespace std::chrono_literals;

// Each answer struct names its JSON keys in Fields, and Parse fills one from a line the client
// prints. This one serves create, join and leave alike: on a failure status holds the text shown
// to the player, which is why the assertions print it.
struct CodeAnswer {
    std::string event;
    std::string code;
    std::string status;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
        v("status", status);
    }
};
struct JoinedAnswer {
    std::string event;
    std::string code;
    // Starts at -1, as bricks does, so a field that was never filled in fails the checks: a client
    // id must be 0 or more, and an empty room must report 0 bricks.
    int clientId = -1;
    int bricks = -1;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
        v("clientId", clientId);
        v("bricks", bricks);
    }
};
struct BrickLine {
    std::string uuid;
    std::string type;
    std::vector<float> pos;
    int color = 0;
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("type", type);
        v("pos", pos);
        v("color", color);
    }
};
struct BricksAnswer {
    std::string event;
    std::vector<BrickLine> bricks;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("bricks", bricks);
    }
};
struct StatusAnswer {
    std::string event;
    bool connected = false;
    // Zero keeps the polling loop in the test going, since it waits for two players.
    int players = 0;
    int bricks = 0;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("connected", connected);
        v("players", players);
        v("bricks", bricks);
    }
};

// Reads the room out of the same status answer from which StatusAnswer takes the counts. The room
// is compared with the join code.
struct StatusLine {
    std::string event;
    std::string room;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("room", room);
    }
};

class SessionEndToEnd : public EndToEndTest {
protected:
    SessionEndToEnd() : EndToEndTest("session") {}

    // Stores a brick through the backend directly, with no client involved. No type is set, so the
    // 4x2 the test expects later rests on a default, while the color must stay equal to the one
    // checked in the bricks answer. A failed submit is recorded but does not stop the test.
    void SubmitBrick(const std::string& code, const std::string& uuid, float x) {
        EXPECT_EQ(services->SubmitBrick({.room = code,
                                         .uuid = uuid,
                                         .x = x,
                                         .y = 0.0f,
                                         .z = 0.5f,
                                         .color = -65536,
                                         .userId = "alice-e2e-01"}),
                  "done");
    }
};

TEST_F(SessionEndToEnd, TwoPlayersMeetInACreatedRoomWithItsStoredBricks) {
    auto alice = Client("alice-e2e-01");
    alice->WriteLine("create E2E Room");
    const auto created = Parse<CodeAnswer>(alice->ReadAnswer(30s));
    ASSERT_EQ(created.event, "room-created") << created.status;
    ASSERT_EQ(created.code.size(), 6u);

    alice->WriteLine("join " + created.code);
    const auto aliceJoined = Parse<JoinedAnswer>(alice->ReadAnswer(60s));
    ASSERT_EQ(aliceJoined.event, "joined");
    EXPECT_EQ(aliceJoined.code, created.code);
    EXPECT_GE(aliceJoined.clientId, 0);
    // The bricks are stored only after this join, so alice starts in an empty room.
    EXPECT_EQ(aliceJoined.bricks, 0);

    const std::vector<std::string> uuids = {"0f8fad5b-d9cb-469f-a165-70867728950e",
                                            "7c9e6679-7425-40de-944b-e07fc1f90ae7",
                                            "16fd2706-8baf-433b-82eb-8c7fada847da"};
    // The bricks stand at x = 0, 0.5 and 1, each with a uuid of its own.
    for (size_t i = 0; i < uuids.size(); ++i) {
        SubmitBrick(created.code, uuids[i], 0.5f * static_cast<float>(i));
    }

    // Bob joins once all three bricks are stored, so his join answer must already count them.
    auto bob = Client("bob-e2e-02");
    bob->WriteLine("join " + created.code);
    const auto bobJoined = Parse<JoinedAnswer>(bob->ReadAnswer(60s));
    ASSERT_EQ(bobJoined.event, "joined");
    EXPECT_EQ(bobJoined.bricks, 3);
    EXPECT_NE(bobJoined.clientId, aliceJoined.clientId);

    bob->WriteLine("bricks");
    const auto bricks = Parse<BricksAnswer>(bob->ReadAnswer(10s));
    std::vector<std::string> seen;
    for (const auto& b : bricks.bricks) {
        seen.push_back(b.uuid);
        EXPECT_EQ(b.type, "4x2");
        EXPECT_EQ(b.color, -65536);
    }
    // Both lists are sorted because the order of the bricks in the answer does not matter, only
    // that the same uuids are there.
    std::sort(seen.begin(), seen.end());
    auto expected = uuids;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);

    // Both see both avatars (the other one arrives through the room service).
    for (auto* client : {alice.get(), bob.get()}) {
        int players = 0;
        // The other avatar turns up some time after the join, so status is asked up to 50 times
        // with 100 ms between tries. Reaching two players ends the loop early.
        for (int tries = 0; tries < 50 && players < 2; ++tries) {
            client->WriteLine("status");
            players = Parse<StatusAnswer>(client->ReadAnswer(10s)).players;
            if (players < 2) std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(players, 2);
    }

    bob->WriteLine("leave");
    EXPECT_EQ(Parse<CodeAnswer>(bob->ReadAnswer(30s)).event, "left");
    // Straight back in: the fresh session after the leave must not forget the code it joins.
    bob->WriteLine("join " + created.code);
    const auto bobRejoined = Parse<JoinedAnswer>(bob->ReadAnswer(60s));
    ASSERT_EQ(bobRejoined.event, "joined");
    EXPECT_EQ(bobRejoined.code, created.code);
    EXPECT_EQ(bobRejoined.bricks, 3);
    bob->WriteLine("status");
    EXPECT_EQ(Parse<StatusLine>(bob->ReadAnswer(10s)).room, created.code);
    bob->WriteLine("leave");
    EXPECT_EQ(Parse<CodeAnswer>(bob->ReadAnswer(30s)).event, "left");
    bob->WriteLine("quit");
    EXPECT_EQ(bob->Wait(20s), 0);
    // Compares whole lines, so the key order and spacing of a notice count as well as its values.
    auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // With code ABC123 and client id 2 the line sought is
    // {"notice":"connected","room":"ABC123","clientId":2}. The id is the one from bob's first
    // join, not from his return.
    EXPECT_TRUE(has(bob->notices(), R"({"notice":"connected","room":")" + created.code +
                                        R"(","clientId":)" + std::to_string(bobJoined.clientId) +
                                        "}"))
        << ::testing::PrintToString(bob->notices());
    EXPECT_TRUE(has(bob->notices(), R"({"notice":"disconnected","reason":"left the room"})"));

    // Alice was told of Bob as he came and went.
    const std::string bobCame = R"({"notice":"player-joined","room":")" + created.code +
                                R"(","clientId":)" + std::to_string(bobJoined.clientId) + "}";
    const std::string bobLeft = R"({"notice":"player-left","room":")" + created.code +
                                R"(","clientId":)" + std::to_string(bobJoined.clientId) + "}";
    // The status answers are thrown away; asking only keeps alice's output being read until the
    // notice arrives, for at most 50 rounds. Waiting for the leaving is enough, as the joining
    // comes before it.
    for (int tries = 0; tries < 50 && !has(alice->notices(), bobLeft); ++tries) {
        alice->WriteLine("status");
        alice->ReadAnswer(10s);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(has(alice->notices(), bobCame)) << ::testing::PrintToString(alice->notices());
    EXPECT_TRUE(has(alice->notices(), bobLeft)) << ::testing::PrintToString(alice->notices());

    // Bob's process has already exited, so nothing is still writing his settings.
    auto store = SqliteKeyValueStore::Open(dir / "bob-e2e-02" / "settings.sqlite");
    ASSERT_TRUE(store.store) << store.error;
    const std::string recent = store.store->GetString("recent_rooms", "");
    // The newest room comes first in a comma-separated list. With a single entry find returns npos
    // and substr takes the whole string.
    EXPECT_EQ(recent.substr(0, recent.find(',')), created.code);

    alice->CloseInput();
    EXPECT_EQ(alice->Wait(20s), 0) << "a closed input quits";
}

// No room is created here, so the join must fail. The client has to outlive both that and an
// unknown command, and still quit with 0.
TEST_F(SessionEndToEnd, AnUnknownCodeFailsWithTheNotFoundText) {
    auto carol = Client("carol-e2e-03");
    carol->WriteLine("join 12345678");
    const auto failed = Parse<CodeAnswer>(carol->ReadAnswer(30s));
    EXPECT_EQ(failed.event, "join-failed");
    EXPECT_NE(failed.status.find("Room not found"), std::string::npos) << failed.status;
    carol->WriteLine("dance");
    // A missing answer becomes an empty text, in which the search finds nothing, so a timeout
    // fails the check.
    EXPECT_NE(carol->ReadAnswer(10s).value_or("").find("\"error\""), std::string::npos);
    carol->WriteLine("quit");
    EXPECT_EQ(carol->Wait(20s), 0);
}

// The backend on HTTPS with a certificate from a private authority (both made here with the
// openssl program): a client that trusts the authority through --ca-file plays, one that does
// not is refused with the reason in its log.
class TlsEndToEnd : public SessionEndToEnd {
protected:
    // Makes the certificate files as a side effect, since the arguments returned for the backend
    // name them.
    LoopbackOptions Options() override {
        const std::string d = dir.string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // openssl reads it. The address is listed as an IP because clients reach the server by
        // address, not by host name.
        std::ofstream(dir / "server.ext") << "subjectAltName=IP:127.0.0.1\n"
                                             "basicConstraints=CA:FALSE\n";
        // Each command overwrites the log, so it holds the output of the last one run.
        const std::string quiet = " >'" + d + "/openssl.log' 2>&1";
        // The order matters: the third command signs the request made by the second with the key
        // and certificate made by the first. -nodes leaves the keys without a passphrase, so
        // openssl does not stop to ask for one.
        const std::string commands[] = {
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2"
            " -subj /CN=tessellon-test-authority -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign -keyout '" +
                d + "/ca.key' -out '" + d + "/ca.pem'",
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1"
            " -keyout '" +
                d + "/server.key' -out '" + d + "/server.csr'",
            "openssl x509 -req -days 2 -in '" + d + "/server.csr' -CA '" + d + "/ca.pem' -CAkey '" +
                d + "/ca.key' -CAcreateserial -extfile '" + d + "/server.ext' -out '" + d +
                "/server.pem'",
        };
        // EXPECT is needed here, as a gtest ASSERT cannot be used in a function that returns a
        // value. The remaining commands therefore still run after a failure.
        for (const std::string& command : commands) {
            EXPECT_EQ(std::system((command + quiet).c_str()), 0)
                << command << " (openssl is in scripts/packages.txt)";
        }
        return {
            .backendArguments = {"--tls-cert", d + "/server.pem", "--tls-key", d + "/server.key"}};
    }
    // A log that cannot be opened reads as empty, so a check that a text is absent proves
    // something only beside one that a text is present.
    std::string LogOf(const std::string& user) const {
        std::ifstream in(dir / (user + ".log"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(TlsEndToEnd, AClientTrustingThePrivateAuthorityPlaysAndOneThatDoesNotIsToldWhy) {
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    ASSERT_EQ(backendUrl.rfind("https://", 0), 0u) << backendUrl;

    auto trusting = Client("dave-e2e-04", {"--ca-file", (dir / "ca.pem").string()});
    trusting->WriteLine("create TLS Room");
    const auto created = Parse<CodeAnswer>(trusting->ReadAnswer(30s));
    ASSERT_EQ(created.event, "room-created") << created.status;
    trusting->WriteLine("join " + created.code);
    const auto joined = Parse<JoinedAnswer>(trusting->ReadAnswer(60s));
    EXPECT_EQ(joined.event, "joined");
    trusting->WriteLine("quit");
    EXPECT_EQ(trusting->Wait(20s), 0);

    auto doubting = Client("erin-e2e-05");
    doubting->WriteLine("create TLS Room");
    const auto refused = Parse<CodeAnswer>(doubting->ReadAnswer(30s));
    EXPECT_EQ(refused.event, "create-failed");
    EXPECT_NE(refused.status.find("Could not connect to the Tessellon server"), std::string::npos)
        << refused.status;
    doubting->WriteLine("quit");
    EXPECT_EQ(doubting->Wait(20s), 0);
    // Read after the client has exited, when its log is complete.
    const std::string log = LogOf("erin-e2e-05");
    EXPECT_NE(log.find("HTTP POST " + backendUrl + "/versionsupported failed: "), std::string::npos)
        << log;
    // The reason must speak of the certificate and not of something unreadable, which tells a
    // refused certificate from a file that failed to load.
    EXPECT_NE(log.find("certificate"), std::string::npos) << log;
    EXPECT_EQ(log.find("unreadable"), std::string::npos) << log;
}

// No command is written: the client must end by itself with code 2 and name the option in its log.
TEST_F(TlsEndToEnd, AnUnreadableCertificateAuthorityFileIsRefusedAtStartUp) {
    auto client = Client("fred-e2e-06", {"--ca-file", (dir / "no-such-ca.pem").string()});
    EXPECT_EQ(client->Wait(20s), 2);
    EXPECT_NE(LogOf("fred-e2e-06").find("--ca-file"), std::string::npos);
}

}  // namespace
}  // namespace tessellon::testing
