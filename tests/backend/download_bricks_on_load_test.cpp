/*
 * Runs the download of a room's bricks against a scripted HTTP server, stepping the scene frame by
 * frame while a recording world notes which call came in which frame. DownloadTest covers the
 * whole path: the fetch, creation in batches, then a second pass for connectors and geometry,
 * along with status texts, error flags and owner data. HeadBricksTest adds a room server and a
 * second player, because placing a brick on a head depends on that player's avatar being present.
 * The two halves meet in bricksParentedToHeads, which the download fills and
 * LoadBricksParentedToHeads works through.
 */
#include "backend/download_bricks_on_load.h"

#include <set>

#include "backend/user_id.h"
#include "platform/engine/json.h"
#include "platform/http/http_client.h"
#include "tests/backend/backend_fixture.h"

namespace tessellon {
namespace {

using testing::BackendSceneTest;
using testing::ReceivedRequest;
using testing::RecordingWorld;
using testing::ScriptedAnswer;
using testing::WorldBrick;

// Builds the body from the download's own response type, so the field names cannot drift from what
// the download reads. roomServiceTicket keeps its default here; a test that needs one fills in the
// response itself.
std::string RoomJson(const std::vector<Brick>& bricks, const std::string& owner = "2b9f6d1e") {
    DownloadBricksOnLoad::FetchAllBricksResponse answer;
    answer.bricks = bricks;
    answer.ownerShortIdPrefix = owner;
    return ToJson(answer);
}

// Both values matter: a record is set aside for a head only if usingHeadStuff is true and the id
// is not -1. Tests undo one of the two to get a world brick again.
Brick HeadBrick(int index, std::int32_t clientId) {
    Brick brick = WorldBrick(index);
    brick.headClientId = clientId;
    brick.usingHeadStuff = true;
    return brick;
}

// Keeps what the latest Download() observed: the status texts in order and two frame numbers,
// where -1 means not seen yet. Download() clears them first, so one test can run several downloads
// and check each on its own.
class DownloadTest : public BackendSceneTest {
protected:
    // Starts the download and steps until it is done, noting each new status text, the frame
    // the fetch completed in and the frame the download ended in.
    void Download(const std::string& roomName = "v0.2-123456", float frameTime = FrameTime) {
        // Without this, the done flag of an earlier download in the same test would satisfy the
        // wait below before the new one had finished.
        download->Reset();
        statuses.clear();
        fetchedFrame = doneFrame = -1;
        download->StartLoading(roomName, status);
        // StartLoading has already set its first text by now, before any frame has run. It is
        // noted here because the check below only reacts to a change.
        std::string last = status->text();
        statuses.push_back(last);
        // A failed ASSERT returns from Download() only, not from the test that called it, so the
        // test's own checks still run afterwards.
        ASSERT_TRUE(StepUntil(
            [&] {
                if (status->text() != last) {
                    last = status->text();
                    statuses.push_back(last);
                }
                // The first check with nothing in flight dates the end of the fetch. Both frame
                // numbers are taken before the return, so a download that ends in that very frame
                // still gets the two of them.
                if (fetchedFrame < 0 && HttpClient::For(scene).inFlight() == 0)
                    fetchedFrame = scene.time().frameCount;
                if (download->isDoneDownloading && doneFrame < 0)
                    doneFrame = scene.time().frameCount;
                return download->isDoneDownloading;
            },
            frameTime));
    }

    // The frames of one kind of world call, relative to the first creation.
    std::vector<int64_t> FramesOf(const std::string& what) const {
        std::vector<int64_t> frames;
        // Every kind of call is measured from the first creation, so the second pass shows its
        // distance from the start of the first. at(0) throws if nothing was created, so this is
        // only for rooms with bricks.
        const int64_t first = world->Of("create").at(0).frame;
        for (const auto& call : world->Of(what)) frames.push_back(call.frame - first);
        return frames;
    }

    std::vector<std::string> statuses;
    int64_t fetchedFrame = -1;
    int64_t doneFrame = -1;
};

TEST_F(DownloadTest, FetchAsksForTheRoomAndUserInOrder) {
    server.Answer("/fetch-bricks", ScriptedAnswer::Json(RoomJson({})));
    Download("v0.2-482913");
    const ReceivedRequest request = server.Received("/fetch-bricks").at(0);
    EXPECT_EQ(request.method, "GET");
    // Compared as one raw string, which fixes the order of the parameters as well as their values.
    EXPECT_EQ(request.rawQuery, "room=v0.2-482913&userid=" + UserId::Get());
    EXPECT_EQ(statuses.at(0), "Status: Fetching bricks from database...");
}

TEST_F(DownloadTest, TwentyWorldBricksWaitAfterEveryEighthThenEverySixteenth) {
    std::vector<Brick> bricks;
    for (int i = 0; i < 20; ++i) bricks.push_back(WorldBrick(i));
    server.Answer("/fetch-bricks", ScriptedAnswer::Json(RoomJson(bricks)));
    Download();

    // Creation: 0 | 1..8 | 9..16 | 17..19, each group one frame later than the one before.
    std::vector<int64_t> expectedCreate;
    // Brick 8 gives 7 / 8 + 1 = 1 and brick 9 gives 8 / 8 + 1 = 2, so a wait follows bricks 0, 8
    // and 16. Brick 0 needs its own case, since -1 / 8 truncates to 0 and would put it in frame 1.
    for (int i = 0; i < 20; ++i) expectedCreate.push_back(i == 0 ? 0 : (i - 1) / 8 + 1);
    EXPECT_EQ(FramesOf("create"), expectedCreate);
    // The second pass starts in the frame the first ended in: 0 | 1..16 | 17..19.
    std::vector<int64_t> expectedSecond;
    // The 3 is the frame in which bricks 17 to 19 were created. Brick 16 then falls in frame 3 + 1
    // = 4 and brick 17 in frame 3 + 2 = 5.
    for (int i = 0; i < 20; ++i) expectedSecond.push_back(3 + (i == 0 ? 0 : (i - 1) / 16 + 1));
    EXPECT_EQ(FramesOf("connectors"), expectedSecond);
    EXPECT_EQ(FramesOf("geometry"), expectedSecond);
    // Connectors before geometry, brick by brick.
    for (size_t c = 20; c + 1 < world->calls.size(); c += 2) {
        EXPECT_EQ(world->calls[c].what, "connectors");
        EXPECT_EQ(world->calls[c + 1].what, "geometry");
        EXPECT_EQ(world->calls[c].uuid, world->calls[c + 1].uuid);
    }

    // A text appears for each index after which the pass waits, so creation reports 0, 8 and 16
    // and the second pass 0 and 16. No text says 20/20, because the last group ends without a
    // wait.
    const std::vector<std::string> expectedStatuses = {"Status: Fetching bricks from database...",
                                                       "Status: Loaded 0/20 bricks...",
                                                       "Status: Loaded 8/20 bricks...",
                                                       "Status: Loaded 16/20 bricks...",
                                                       "Status: Optimized 0/20 bricks...",
                                                       "Status: Optimized 16/20 bricks..."};
    EXPECT_EQ(statuses, expectedStatuses);
    EXPECT_EQ(world->Of("create").at(0).frame, fetchedFrame) << "the first brick comes at once";
    // Three waits during creation plus two in the second pass; the last group of each pass adds
    // none.
    EXPECT_EQ(doneFrame - fetchedFrame, 5);

    // The renderer is off at each of the 20 creations and, as checked below, on again once the
    // download is done.
    EXPECT_EQ(world->rendererEnabledAtCreate, std::vector<bool>(20, false));
    EXPECT_EQ(world->recalculateFlags, std::vector<bool>(20, false))
        << "downloaded bricks leave their neighbours to the second pass";
    EXPECT_EQ(BrickStore::GetInstance()->Count(), 20u);
    EXPECT_TRUE(renderer->enabled());
    EXPECT_EQ(rules->ownerPrefixes, std::vector<std::string>{"2b9f6d1e"});
    EXPECT_FALSE(download->Errored());
    EXPECT_TRUE(download->bricksParentedToHeads.empty());
}

TEST_F(DownloadTest, TheMultiplierScalesBothBatches) {
    std::vector<Brick> bricks;
    for (int i = 0; i < 40; ++i) bricks.push_back(WorldBrick(i));
    server.Answer("/fetch-bricks", ScriptedAnswer::Json(RoomJson(bricks)));
    // Doubles the batches from 8 to 16 and from 16 to 32. With 40 bricks creation again ends in
    // frame 3, so the second pass keeps the same offset as in the test above.
    download->SetDownloadSpeedMultiplier(2);
    Download();

    // Creation: 0 | 1..16 | 17..32 | 33..39; the second pass: 0 | 1..32 | 33..39.
    std::vector<int64_t> expectedCreate, expectedSecond;
    for (int i = 0; i < 40; ++i) {
        // Brick 32 gives 31 / 16 + 1 = 2 and brick 33 gives 32 / 16 + 1 = 3. In the second pass
        // the same two bricks fall in frames 3 + 1 = 4 and 3 + 2 = 5.
        expectedCreate.push_back(i == 0 ? 0 : (i - 1) / 16 + 1);
        expectedSecond.push_back(3 + (i == 0 ? 0 : (i - 1) / 32 + 1));
    }
    EXPECT_EQ(FramesOf("create"), expectedCreate);
    EXPECT_EQ(FramesOf("connectors"), expectedSecond);
    EXPECT_EQ(FramesOf("geometry"), expectedSecond);
    const std::vector<std::string> expectedStatuses = {
        "Status: Fetching bricks from database...", "Status: Loaded 0/40 bricks...",
        "Status: Loaded 16/40 bricks...",           "Status: Loaded 32/40 bricks...",
        "Status: Optimized 0/40 bricks...",         "Status: Optimized 32/40 bricks..."};
    EXPECT_EQ(statuses, expectedStatuses);

    // Below 1 is 1: the batches of the download as specified.
    download->SetDownloadSpeedMultiplier(0);
    EXPECT_EQ(download->downloadSpeedMultiplier(), 1);
}

TEST_F(DownloadTest, EmptyRoomWaitsNoFrameButSwitchesTheRendererAndSetsTheOwner) {
    server.Answer("/fetch-bricks", ScriptedAnswer::Json(RoomJson({}, "7c1d0e9a")));
    // Counted as differences, so that switches made while the fixture was set up do not matter.
    const int disables = renderer->disables;
    const int enables = renderer->enables;
    Download();
    EXPECT_EQ(doneFrame, fetchedFrame) << "done in the frame the answer came";
    // With no brick to handle, neither pass writes a progress text, not even 0/0.
    EXPECT_EQ(statuses, std::vector<std::string>{"Status: Fetching bricks from database..."});
    EXPECT_EQ(renderer->disables - disables, 1);
    EXPECT_EQ(renderer->enables - enables, 1);
    EXPECT_EQ(rules->ownerPrefixes, std::vector<std::string>{"7c1d0e9a"});
    EXPECT_FALSE(download->Errored());
}

TEST_F(DownloadTest, TheOwnersTicketGoesToTheRoomConnectionAndAnotherDownloadTakesItAway) {
    DownloadBricksOnLoad::FetchAllBricksResponse owners;
    owners.ownerShortIdPrefix = "7c1d0e9a";
    owners.roomServiceTicket = "1.1700000000.abcdef";
    // AnswerOnce serves a single request, so each of the two downloads gets its own answer.
    server.AnswerOnce("/fetch-bricks", ScriptedAnswer::Json(ToJson(owners)));
    Download();
    EXPECT_EQ(connection->ownerTicket, "1.1700000000.abcdef");
    server.AnswerOnce("/fetch-bricks", ScriptedAnswer::Json(RoomJson({})));
    Download();
    EXPECT_EQ(connection->ownerTicket, "") << "a guest's answer has none";
}

TEST_F(DownloadTest, HeadRecordsAreSetAsideAndNeitherTheyNorFailuresCountTowardsABatch) {
    // The special records sit at 0 and 8 on purpose. Those are the indices after which creation
    // would wait, so if either a set-aside or a failed record counted, the later bricks would move
    // to another frame.
    std::vector<Brick> bricks;
    for (int i = 0; i < 10; ++i) bricks.push_back(WorldBrick(i));
    bricks[0] = HeadBrick(0, 5);           // on client 5's head: set aside
    bricks[8] = WorldBrick(8, "unknown");  // fails: logged, skipped
    bricks[3] = HeadBrick(3, -1);          // -1: a world brick
    bricks[4].usingHeadStuff = false;      // not using head data:
    bricks[4].headClientId = 7;            //   a world brick whatever the id
    server.Answer("/fetch-bricks", ScriptedAnswer::Json(RoomJson(bricks)));
    Download();

    ASSERT_EQ(download->bricksParentedToHeads.size(), 1u);
    EXPECT_EQ(download->bricksParentedToHeads[0].uuid, bricks[0].uuid);
    // Slots 0 and 8 hold no brick, so no creation wait happens at all.
    EXPECT_EQ(FramesOf("create"), std::vector<int64_t>(9, 0));
    // Ten records less the one set aside make nine creation calls, and the refused one is among
    // them. The second pass sees only the eight bricks that were made.
    const auto connectors = world->Of("connectors");
    ASSERT_EQ(connectors.size(), 8u);
    for (const auto& call : connectors) {
        EXPECT_NE(call.uuid, bricks[0].uuid);
        EXPECT_NE(call.uuid, bricks[8].uuid);
    }
    for (int made : {3, 4}) {
        GameObject* object = BrickStore::GetInstance()->Get(bricks[made].uuid);
        ASSERT_NE(object, nullptr) << made;
        // No parent means the brick stands in the world and was not hung on a head.
        EXPECT_EQ(object->transform().parent(), nullptr) << made;
    }
    // The creator refuses the unknown type with its reason; the download names the record.
    EXPECT_EQ(log.Count(LogLevel::Error, "no placed-brick template for type \"unknown\""), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Failed To load a brick unknown - " + bricks[8].uuid), 1);
    EXPECT_EQ(BrickStore::GetInstance()->Get(bricks[8].uuid), nullptr);
    // One record that cannot be made costs only that brick: the download still finishes, and
    // neither error flag is raised.
    EXPECT_TRUE(download->isDoneDownloading);
    EXPECT_FALSE(download->upstreamError);
    EXPECT_FALSE(download->connectivityError);
}

TEST_F(DownloadTest, FailedFetchesSetTheirErrorFlagAndMakeNothing) {
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        bool upstream;
        bool connectivity;
    };
    // An answer that arrives but is unusable sets upstreamError; a lost connection sets
    // connectivityError. The 404 carries a perfectly readable room, which shows that the status
    // decides before the body does. In the last case a single record with text for matId fails the
    // whole answer, unlike a brick that merely cannot be created.
    const Case cases[] = {
        {"error page", ScriptedAnswer::Html("<html>500 Internal Server Error</html>", 500), true,
         false},
        {"not found", ScriptedAnswer::Json(RoomJson({WorldBrick(1)}), 404), true, false},
        {"dropped", ScriptedAnswer::Drop(), false, true},
        // Read as a failure, not as an empty room that looks loaded.
        {"unreadable", ScriptedAnswer::Html("<html>maintenance</html>", 200), true, false},
        {"wrong shape", ScriptedAnswer::Json(R"({"bricks":{"uuid":"a"}})"), true, false},
        {"bad record", ScriptedAnswer::Json(R"({"bricks":[{"uuid":"a","matId":"red"}]})"), true,
         false},
    };
    // All cases share one fixture. The world and the rules are never cleared in between, so their
    // emptiness covers each earlier case too.
    for (const Case& c : cases) {
        server.AnswerOnce("/fetch-bricks", c.answer);
        Download();
        EXPECT_EQ(download->upstreamError, c.upstream) << c.what;
        EXPECT_EQ(download->connectivityError, c.connectivity) << c.what;
        EXPECT_TRUE(download->Errored()) << c.what;
        EXPECT_TRUE(world->calls.empty()) << c.what;
        EXPECT_TRUE(rules->ownerPrefixes.empty()) << c.what;
        EXPECT_TRUE(renderer->enabled()) << c.what;
    }
    // Three of the six cases reach the parser: the page with status 200, the wrong shape and the
    // bad record. The others fail before their body is read.
    EXPECT_EQ(log.Count(LogLevel::Error, "Could not read the room's bricks"), 3);

    // A refused connection is a connectivity error too.
    const testing::ClosedPort closed;
    download->hosts.functionsHost = closed.url();
    Download();
    EXPECT_LT(doneFrame - fetchedFrame, 2) << "refused at once, not timed out";
    EXPECT_TRUE(download->connectivityError);
    EXPECT_FALSE(download->upstreamError);
}

TEST_F(DownloadTest, FetchThatNeverAnswersEndsAfterFortyFiveSeconds) {
    server.Answer("/fetch-bricks", ScriptedAnswer::Hang());
    // Download() would step straight to the end, so this test starts the download by hand to look
    // at it shortly before the time-out.
    download->Reset();
    // The time-out counts from the request, not from when a slow server first sees it.
    const double started = scene.time().realtimeSinceStartup;
    download->StartLoading("v0.2-123456", status);
    // Makes sure the server holds the request, so that what follows is a missing answer and not a
    // failed connection.
    ASSERT_TRUE(StepUntilReceived("/fetch-bricks", 1));
    while (scene.time().realtimeSinceStartup - started < 44.5) scene.Frame(0.5f);
    EXPECT_FALSE(download->isDoneDownloading);
    ASSERT_TRUE(StepUntil([&] { return download->isDoneDownloading; }, 0.5f));
    // Time moves in steps of half a second, so the end is noticed a little late; the tolerance
    // allows for two such steps.
    EXPECT_NEAR(scene.time().realtimeSinceStartup - started, 45.0, 1.0);
    EXPECT_TRUE(download->connectivityError);
    EXPECT_FALSE(download->upstreamError);
    EXPECT_TRUE(world->calls.empty());
}

TEST_F(DownloadTest, ResetClearsTheFlagsOfTheLastDownload) {
    download->upstreamError = download->connectivityError = download->isDoneDownloading = true;
    download->Reset();
    EXPECT_FALSE(download->upstreamError || download->connectivityError ||
                 download->isDoneDownloading);
}

// Another player in the same room, with a scene of its own (made first, so that the scene
// under test stays the current one that lookups search).
struct OtherPlayer {
    // The template has to be in the scene before the connection needs it, as the connection knows
    // it only by the name "Avatar". The connection belongs to its game object; the pointer kept
    // here does not own it.
    explicit OtherPlayer(std::uint16_t port) {
        AddAvatarTemplate(scene);
        connection = scene.CreateGameObject("RoomService")->AddComponent<RoomConnection>();
        connection->serviceAddress.port = port;
        connection->avatarTemplate = "Avatar";
    }
    Scene scene;
    RoomConnection* connection = nullptr;
};

class HeadBricksTest : public ::testing::Test {
protected:
    // The order is fixed: the other player needs the port of the running server, and the scene
    // under test must be the last one made. Port 0 lets the system choose a free port, which
    // Port() then reports.
    HeadBricksTest() {
        RoomServerSettings settings;
        settings.port = 0;
        rooms = std::make_unique<RoomServerThread>(settings);
        other = std::make_unique<OtherPlayer>(rooms->Port());
        test = std::make_unique<Fixture>();
    }

    // Exposes the backend scene of the fixture without its own room server.
    struct Fixture : BackendSceneTest {
        // gtest leaves TestBody pure virtual, so it needs a body before the fixture can be created
        // as a plain object. The using lines make the protected members public for the tests.
        void TestBody() override {}
        using BackendSceneTest::backend;
        using BackendSceneTest::connection;
        using BackendSceneTest::download;
        using BackendSceneTest::log;
        using BackendSceneTest::scene;
        using BackendSceneTest::server;
        using BackendSceneTest::world;
    };

    // Steps both scenes until the condition holds, since a message from one player needs frames on
    // both sides to take effect. The limit is ten seconds of real time, not scene time, because
    // the servers run beside the frames; the short sleep leaves them room to work.
    bool Frames(const std::function<bool()>& condition) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            other->scene.Frame(1.0f / 60.0f);
            test->scene.Frame(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    void JoinBoth() {
        other->connection->Connect("v0.2-123456");
        ASSERT_TRUE(Frames([&] { return other->connection->connected(); }));
        test->connection->serviceAddress.port = rooms->Port();
        test->connection->Connect("v0.2-123456");
        // Being connected is not enough: the tests look up the other player's avatar, so this
        // waits until both avatars are registered on this side.
        ASSERT_TRUE(Frames([&] {
            return test->connection->connected() &&
                   test->connection->avatarRegistry().avatars().size() == 2;
        }));
    }

    // Members are destroyed in reverse order, so both players go before the server they are
    // connected to.
    std::unique_ptr<RoomServerThread> rooms;
    std::unique_ptr<OtherPlayer> other;
    std::unique_ptr<Fixture> test;
};

TEST_F(HeadBricksTest, BricksOnPresentHeadsArePlacedAndStaleOnesRemoved) {
    JoinBoth();
    const std::int32_t otherId = other->connection->clientID();
    const std::int32_t selfId = test->connection->clientID();
    test->server.Answer("/remove-bricks", ScriptedAnswer::Text("done"));
    Avatar* avatar = test->connection->avatarRegistry().GetAvatar(otherId);
    ASSERT_NE(avatar, nullptr);
    // The other player's head away from the origin and turned, so that a pose relative to it
    // differs from the same pose in the world.
    avatar->head->SetPositionAndRotation({1.5f, 1.7f, -2.0f},
                                         glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    Brick onHead = HeadBrick(1, otherId);
    onHead.pos = {0.0f, 0.12f, 0.05f};
    onHead.rot = glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0));
    // One brick for each outcome: a present player, the local player and an id that nobody has.
    // The list is set directly, so no fetch is involved.
    test->download->bricksParentedToHeads = {onHead, HeadBrick(2, selfId), HeadBrick(3, 999)};
    test->download->LoadBricksParentedToHeads();

    EXPECT_TRUE(test->download->bricksParentedToHeads.empty());
    GameObject* placed = BrickStore::GetInstance()->Get(onHead.uuid);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->transform().parent(), avatar->head.Get());
    // The record's pose is the brick's pose under the head.
    const glm::vec3 local = placed->transform().localPosition();
    EXPECT_NEAR(glm::distance(local, onHead.pos), 0.0f, 1e-5f);
    // A quaternion and its negative describe the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(placed->transform().localRotation(), onHead.rot)), 1.0f, 1e-5f);
    // Guards against using the record's pose as a world pose. The head is about 3 units from the
    // origin and the brick's offset only 0.13, so the two positions lie far apart.
    EXPECT_GT(glm::distance(placed->transform().position(), onHead.pos), 1.0f);
    EXPECT_EQ(placed->GetComponent<BrickAttach>()->headClientId, otherId);
    // Only the placed brick gets connectors and geometry; the two stale ones never reach the
    // world.
    EXPECT_EQ(test->world->Of("connectors").size(), 1u);
    EXPECT_EQ(test->world->Of("geometry").size(), 1u);

    ASSERT_TRUE(Frames([&] { return test->server.ReceivedCount("/remove-bricks") == 2; }));
    // Two requests in flight at once: they may arrive in either order.
    std::set<std::string> removed;
    for (const auto& request : test->server.Received("/remove-bricks")) {
        removed.insert(request.Field("brickid"));
        EXPECT_EQ(request.Field("room"), "v0.2-123456");
    }
    EXPECT_EQ(removed, (std::set<std::string>{HeadBrick(2, selfId).uuid, HeadBrick(3, 999).uuid}));
}

TEST_F(HeadBricksTest, AnAbsurdNumberOfHeadBricksIsRefusedWhole) {
    JoinBoth();
    const std::int32_t otherId = other->connection->clientID();
    // Odd indices go to the present player and even ones to nobody, 500 and 501 bricks. Handling
    // even a part of the list would therefore show up as a world call or as a removal request.
    for (int i = 0; i < 1001; ++i)
        test->download->bricksParentedToHeads.push_back(HeadBrick(i, i % 2 ? otherId : 999));
    test->download->LoadBricksParentedToHeads();
    EXPECT_EQ(test->log.Count(LogLevel::Error,
                              "Found an absurd number of bricks to parent, something is wrong"),
              1);
    EXPECT_TRUE(test->world->calls.empty());
    for (int i = 0; i < 30; ++i) {  // time for requests that should not be there
        test->scene.Frame(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(test->server.ReceivedCount("/remove-bricks"), 0u);
}

}  // namespace
}  // namespace tessellon
