// The backend client and the room download against the real tessellon-backend on loopback.

#ifndef TESSELLON_NO_BACKEND_EXE

#include <gtest/gtest.h>

#include "backend/user_id.h"
#include "common/coroutine_with_data.h"
#include "common/release_version.h"
#include "platform/http/http_client.h"
#include "tests/backend/backend_fixture.h"
#include "tests/backend/backend_process.h"

namespace tessellon {
namespace {

using testing::BackendProcess;
using testing::BackendSceneTest;
using testing::WorldBrick;

// Runs the client against a service process started for each test, with both the backend client
// and the download pointed at it. The address is empty if the process did not start, so each test
// checks that before its first request.
class BackendEndToEndTest : public BackendSceneTest {
protected:
    BackendEndToEndTest() : service(TESSELLON_BACKEND_EXE) {
        backend->hosts = download->hosts = Hosts(service.url());
    }

    template <class T>
    std::optional<T> Run(Sequence request) {
        // Runs the request to its end on the backend object. A request that does not finish in
        // time and one with a result of another type both give nullopt, so a caller needs only one
        // check.
        CoroutineWithData data(*backend, std::move(request));
        if (!StepUntil([&] { return data.coroutine.IsFinished(); })) return std::nullopt;
        // Copied out, because the result belongs to data, which is gone on return.
        if (const T* value = data.template ResultAs<T>()) return *value;
        return std::nullopt;
    }

    // Steps until every request sent so far has its answer handled.
    bool StepUntilQuiet() {
        // Without these frames the count below could be 0 before anything was sent.
        scene.RunFrames(2, FrameTime);  // submits wait a frame before they send
        return StepUntil([&] { return HttpClient::For(scene).inFlight() == 0; });
    }

    // As a member of the derived class it is destroyed before the scene and clients of the base.
    BackendProcess service;
};

TEST_F(BackendEndToEndTest, ARoomIsCreatedFilledThinnedAndDownloadedAgain) {
    ASSERT_FALSE(service.url().empty()) << "tessellon-backend did not start";
    auto version = Run<IsVersionSupportedResponse>(backend->GetIsVersionSupported());
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->supported);

    auto created = Run<CreateRoomResponse>(backend->CreateRoom("Blue Cat"));
    ASSERT_TRUE(created);
    ASSERT_FALSE(created->connectivityError || created->upstreamError)
        << created->error.value_or("");
    ASSERT_TRUE(created->code);
    EXPECT_EQ(created->error.value_or(""), "");
    // The room's full name puts the minor version before the code: code 123456 under version 0.2
    // gives "v0.2-123456".
    const std::string roomName = "v" + ReleaseVersion::MinorString() + "-" + *created->code;

    auto info = Run<RoomInfoResponse>(backend->RoomInfo(roomName));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->Exists());
    EXPECT_FALSE(info->error);
    EXPECT_EQ(info->brickCount, "0");

    JoinRoom(roomName);
    std::vector<Brick> bricks = {WorldBrick(1), WorldBrick(2), WorldBrick(3, "2x2")};
    // 0.1 has no exact binary form, so the exact comparison after the download would reveal digits
    // lost on the way.
    bricks[0].pos = {0.1f, 0.25f, -1.5f};
    bricks[0].rot = glm::normalize(glm::quat(0.9f, 0.1f, 0.3f, 0.2f));
    bricks[2].headClientId = 7;  // on client 7's head: comes back set aside
    for (const Brick& brick : bricks) backend->SendBrick(brick, *connection);
    // The bricks must have been answered before the removal goes out, or it could overtake the
    // brick it is meant to remove.
    ASSERT_TRUE(StepUntilQuiet());
    backend->RemoveBrick(bricks[1].uuid, *connection);
    backend->SetNickname("Anna");
    ASSERT_TRUE(StepUntilQuiet());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(backend->failedBricks(), 0);

    download->StartLoading(roomName, status);
    ASSERT_TRUE(StepUntil([&] { return download->isDoneDownloading; }));
    EXPECT_FALSE(download->Errored());
    EXPECT_EQ(rules->ownerPrefixes, std::vector<std::string>{UserId::GetShortId()});
    // Of three bricks sent, one was removed and one is set aside for a head, which leaves 3 - 1 -
    // 1 = 1 to create.
    ASSERT_EQ(world->Of("create").size(), 1u) << "the removed brick is gone";
    ASSERT_NE(BrickStore::GetInstance()->Get(bricks[0].uuid), nullptr);
    ASSERT_EQ(world->records.count(bricks[0].uuid), 1u);
    const Brick& back = world->records.at(bricks[0].uuid);
    EXPECT_EQ(back.pos, bricks[0].pos) << "positions come back as the floats submitted";
    EXPECT_EQ(back.rot, bricks[0].rot);
    EXPECT_EQ(back.color, bricks[0].color);
    EXPECT_EQ(back.type, "4x2");
    EXPECT_TRUE(back.usingNewColor);
    EXPECT_TRUE(back.usingHeadStuff);
    // A brick that is on nobody's head carries -1.
    EXPECT_EQ(back.headClientId, -1);
    ASSERT_EQ(download->bricksParentedToHeads.size(), 1u);
    EXPECT_EQ(download->bricksParentedToHeads[0].uuid, bricks[2].uuid);
    EXPECT_EQ(download->bricksParentedToHeads[0].headClientId, 7);

    // The export takes the bare code, unlike the room info and the download, which take the full
    // name.
    auto exported = Run<StartExportResponse>(backend->StartExport(*created->code));
    ASSERT_TRUE(exported);
    EXPECT_TRUE(exported->Success);
}

TEST_F(BackendEndToEndTest, ALockedRoomRefusesAnotherUsersBricks) {
    ASSERT_FALSE(service.url().empty()) << "tessellon-backend did not start";
    auto created = Run<CreateRoomResponse>(backend->CreateRoom("Red Fox"));
    ASSERT_TRUE(created && created->code);
    const std::string roomName = "v" + ReleaseVersion::MinorString() + "-" + *created->code;
    JoinRoom(roomName);
    backend->SetLocked(true, *connection);
    // The lock has to be answered before the user changes, so that it is made under the creator's
    // id and already holds when the brick arrives.
    ASSERT_TRUE(StepUntilQuiet());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    ASSERT_TRUE(UserId::SetOverride("another-user-on-this-machine"));
    backend->SendBrick(WorldBrick(1), *connection);
    ASSERT_TRUE(StepUntilQuiet());
    // Clears the static override, so that later tests run as the device's own user again.
    UserId::SetOverride("");
    EXPECT_EQ(rules->lockCalls, std::vector<bool>{true});
    // The refusal reaches the client as a failed brick: it is counted and also logged as an error.
    EXPECT_EQ(backend->failedBricks(), 1);
    EXPECT_TRUE(log.Contains("ERROR submitting brick! "));
}

}  // namespace
}  // namespace tessellon

#endif
