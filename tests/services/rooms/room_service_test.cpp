// The room service end to end: a real server on loopback and several real clients.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/log.h"
#include "tests/services/rooms/room_test_support.h"

namespace tessellon {
namespace {

using namespace std::chrono_literals;
using testing::ConnectAll;
using testing::MakeClient;
using testing::PumpFor;
using testing::PumpUntil;

// Shaped like the brick model: reliable flag, text and colour.
const ModelSchema BrickSchema = {
    {1, PropertyType::Bool, true}, {5, PropertyType::Text, true}, {9, PropertyType::Int, true}};
// Shaped like a hand gesture model: unreliable.
const ModelSchema GestureSchema = {{1, PropertyType::Int, false}, {2, PropertyType::Float, false}};

// The four flags are easy to swap at a call: owned by the creator, takeover prevented, destroyed
// with the owner, destroyed with the last client. There is one pose and one model, so index 0 is
// the only valid one for both.
ObjectSpec BrickSpec(bool owned, bool prevent, bool destroyWithOwner, bool destroyWithLast) {
    ObjectSpec spec;
    spec.templateName = "4x2";
    spec.poses = {Pose{}};
    spec.models = {BrickSchema};
    spec.ownedByThisClient = owned;
    spec.preventOwnershipTakeover = prevent;
    spec.destroyWhenOwnerLeaves = destroyWithOwner;
    spec.destroyWhenLastClientLeaves = destroyWithLast;
    return spec;
}

// Starts one server and makes three clients that are not yet connected; each test joins the ones
// it needs. Clients move on only while they are pumped, so a test that waits must pump every
// client whose progress it counts on. The server is declared first and so is destroyed after the
// clients.
class RoomServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        auto settings = testing::LoopbackSettings();
        // Runs before the server is made, because the settings are handed over at its
        // construction. SetUp is an ordinary virtual call, so a derived fixture's override is the
        // one that runs.
        Configure(settings);
        server = std::make_unique<RoomServerThread>(settings);
        ASSERT_TRUE(server->Started());
        a = MakeClient(server->Port());
        b = MakeClient(server->Port());
        c = MakeClient(server->Port());
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }
    virtual void Configure(RoomServerSettings&) {}

    std::unique_ptr<RoomServerThread> server;
    std::unique_ptr<RoomClient> a, b, c;
};

TEST_F(RoomServiceTest, ClientsOfARoomGetDistinctIdsAndSeeEachOther) {
    EXPECT_FALSE(a->Connected());
    // Connect only starts the attempt. Its true result says nothing about the server's answer,
    // which arrives while the client is pumped.
    ASSERT_TRUE(a->Connect("v0.2-123456"));
    EXPECT_TRUE(a->Connecting());
    EXPECT_FALSE(a->Connect("v0.2-123456")) << "a second connect while one runs is refused";
    ASSERT_TRUE(ConnectAll({b.get()}, "v0.2-123456"));
    // ConnectAll above pumped only b, so a may still be connecting and needs its own turn here.
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return a->Connected(); }));
    EXPECT_FALSE(a->Connecting());
    EXPECT_NE(a->ClientId(), NoClient);
    EXPECT_NE(a->ClientId(), b->ClientId());
    EXPECT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return a->Clients().size() == 2; }));
    EXPECT_EQ(a->Clients(), b->Clients());
    EXPECT_EQ(a->RoomName(), "v0.2-123456");

    // Another room is another world.
    ASSERT_TRUE(ConnectAll({c.get()}, "v0.2-999999"));
    EXPECT_EQ(c->Clients().size(), 1u);
}

TEST_F(RoomServiceTest, NewcomerHasTheWholeRoomBeforeItsConnectedEvent) {
    ASSERT_TRUE(ConnectAll({a.get()}, "room"));
    auto rules = a->SceneModel(3, {{2, PropertyType::Bool, true}, {3, PropertyType::Bool, true}});
    ASSERT_TRUE(rules);
    rules->Set(2, true);
    auto brick = a->CreateObject(BrickSpec(true, false, false, false));
    ASSERT_TRUE(brick);
    brick->Model(0)->Set(5, std::string("2b9f6d1e-0000-4000-8000-000000000001"));
    brick->Model(0)->Set(9, std::int32_t{-16776961});
    Pose pose;
    pose.position = {1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(a->SendPose(*brick, 0, pose, true));
    // Gives a one update after its changes and before b asks to join, so they do not wait for the
    // first pump below.
    a->Update(0);

    int createdBeforeConnected = 0;
    bool sawEverythingAtConnect = false;
    // Counts only objects announced while b is not yet connected. The expected count of 1 shows
    // that the brick's event comes before the connected event, not after it.
    b->objectCreated.Add([&](RoomObject&) {
        if (!b->Connected()) ++createdBeforeConnected;
    });
    // The check runs inside the handler because a look after PumpUntil could also see state that
    // arrived late. It covers scene model, object model, pose, owner and template name at that
    // very moment.
    b->connected.Add([&] {
        const auto object = b->FindObject(brick->Id());
        const auto model = b->FindSceneModel(3);
        sawEverythingAtConnect =
            object && model && model->GetBool(2) &&
            object->Model(0)->GetText(5) == "2b9f6d1e-0000-4000-8000-000000000001" &&
            object->Model(0)->GetInt(9) == -16776961 && object->GetPose(0).position.z == 3.0f &&
            object->Owner() == a->ClientId() && object->TemplateName() == "4x2";
    });
    ASSERT_TRUE(b->Connect("room"));
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return b->Connected(); }));
    EXPECT_TRUE(sawEverythingAtConnect);
    EXPECT_EQ(createdBeforeConnected, 1);
}

TEST_F(RoomServiceTest, ModelsMadeHereAreFreshAndReceivedOnesAreNot) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    auto mine = a->SceneModel(1, BrickSchema);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->IsFresh());
    auto brick = a->CreateObject(BrickSpec(false, false, false, false));
    EXPECT_TRUE(brick->Model(0)->IsFresh());
    EXPECT_TRUE(brick->CreatedHere());

    ASSERT_TRUE(PumpUntil({a.get(), b.get()},
                          [&] { return b->FindSceneModel(1) && b->FindObject(brick->Id()); }));
    // Asking for a scene model that already arrived gives the received one, so it is not fresh
    // although b calls the same method that made a fresh one for a.
    EXPECT_FALSE(b->SceneModel(1, BrickSchema)->IsFresh());
    EXPECT_FALSE(b->FindObject(brick->Id())->Model(0)->IsFresh());
    EXPECT_FALSE(b->FindObject(brick->Id())->CreatedHere());
}

TEST_F(RoomServiceTest, ChangeEventsFireOncePerRealChangeHereAndThere) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    const ModelSchema schema = {
        {1, PropertyType::Bool, true},    {2, PropertyType::Int, true},
        {3, PropertyType::Float, false},  {4, PropertyType::Text, true},
        {5, PropertyType::Vector, false}, {6, PropertyType::Quaternion, true}};
    const std::vector<PropertyEntry> values = {
        {1, true},
        {2, std::int32_t{-7}},
        {3, 0.25f},
        {4, std::string("héllo")},
        {5, glm::vec3(1.0f, -2.0f, 3.5f)},
        {6, glm::normalize(glm::quat(0.9f, 0.1f, 0.3f, 0.0f))}};
    // Only a makes the model. b waits until it has arrived and then subscribes, so the events
    // counted below come from the later writes and not from the model's first arrival.
    auto here = a->SceneModel(40, schema);
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return b->FindSceneModel(40) != nullptr; }));
    auto there = b->FindSceneModel(40);

    std::map<std::uint16_t, int> localEvents, remoteEvents;
    for (const auto& spec : schema) {
        here->Subscribe(spec.id,
                        [&, id = spec.id](RoomModel&, const PropertyValue&) { ++localEvents[id]; });
        there->Subscribe(
            spec.id, [&, id = spec.id](RoomModel&, const PropertyValue&) { ++remoteEvents[id]; });
    }
    for (const auto& entry : values) {
        EXPECT_TRUE(here->Set(entry.id, entry.value)) << entry.id;
        EXPECT_FALSE(here->Set(entry.id, entry.value))
            << "same value again is no change: " << entry.id;
    }
    // Setting the default is no change either.
    here->Set(1, true);
    // A key enters the map only when its event fires, so a size of 6 means that each property has
    // arrived at least once. It would not reveal a repeated event.
    ASSERT_TRUE(
        PumpUntil({a.get(), b.get()}, [&] { return remoteEvents.size() == values.size(); }));
    // Leaves time for a second event that should not come; without this wait the counts of exactly
    // 1 could pass too early.
    PumpFor({a.get(), b.get()}, 100ms);
    for (const auto& entry : values) {
        EXPECT_EQ(localEvents[entry.id], 1) << entry.id;
        EXPECT_EQ(remoteEvents[entry.id], 1) << entry.id;
        EXPECT_TRUE(SameValue(there->Get(entry.id), entry.value))
            << entry.id << ": " << DescribeValue(there->Get(entry.id));
    }
}

TEST_F(RoomServiceTest, AHandlerThatThrowsIsLoggedAndTheOthersStillRun) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    auto here = a->SceneModel(1, BrickSchema);
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return b->FindSceneModel(1) != nullptr; }));
    auto there = b->FindSceneModel(1);
    int after = 0;
    // The throwing handler is subscribed first, so the second one on property 5 runs only if the
    // exception is caught between handlers.
    there->Subscribe(5, [](RoomModel&, const PropertyValue&) { throw std::runtime_error("boom"); });
    there->Subscribe(5, [&](RoomModel&, const PropertyValue&) { ++after; });
    there->Subscribe(9, [&](RoomModel&, const PropertyValue&) { ++after; });
    LogCapture log;
    here->Set(5, std::string("x"));
    here->Set(9, std::int32_t{4});
    // The count reaches 2 with one call for property 5, from the handler after the throwing one,
    // and one for property 9.
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return after == 2; }));
    EXPECT_EQ(log.Count(LogLevel::Exception, "boom"), 1);
    EXPECT_EQ(there->GetInt(9), 4) << "the read went on past the failing handler";
}

TEST_F(RoomServiceTest, WrongTypesUnknownIdsAndNonFiniteValuesAreRefusedLocally) {
    ASSERT_TRUE(ConnectAll({a.get()}, "room"));
    auto model = a->SceneModel(1, GestureSchema);
    LogCapture log;
    // Three refusals, one per rule: property 2 is a float and gets an integer, 77 is not in the
    // schema, and a NaN is not finite. Each logs one error, and the value stays at its default 0.
    EXPECT_FALSE(model->Set(2, std::int32_t{1}));
    EXPECT_FALSE(model->Set(77, 1.0f));
    EXPECT_FALSE(model->Set(2, std::nanf("")));
    EXPECT_EQ(model->GetFloat(2), 0.0f);
    EXPECT_EQ(log.Count(LogLevel::Error), 3);
}

TEST_F(RoomServiceTest, ConcurrentReliableWritesEndEqualEverywhere) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get(), c.get()}, "room"));
    auto ma = a->SceneModel(1, BrickSchema);
    ASSERT_TRUE(PumpUntil({a.get(), b.get(), c.get()},
                          [&] { return b->FindSceneModel(1) && c->FindSceneModel(1); }));
    auto mb = b->FindSceneModel(1);
    auto mc = c->FindSceneModel(1);
    for (int round = 0; round < 20; ++round) {
        // Both write in the same instant; neither has seen the other's write.
        ma->Set(9, std::int32_t{1000 + round});
        mb->Set(9, std::int32_t{2000 + round});
        // Both writes are sent before any client is pumped again. Over 20 rounds each client
        // therefore writes without having seen the other's value, and the server has to settle the
        // order.
        a->Flush();
        b->Flush();
    }
    ASSERT_TRUE(PumpUntil({a.get(), b.get(), c.get()},
                          [&] {
                              // The last round writes 1019 and 2019. Either may win, as that
                              // depends on arrival, but all three clients must hold the same one.
                              // An equal value from an earlier round does not end the wait.
                              return ma->GetInt(9) == mb->GetInt(9) &&
                                     mb->GetInt(9) == mc->GetInt(9) &&
                                     (ma->GetInt(9) == 1019 || ma->GetInt(9) == 2019);
                          }))
        << ma->GetInt(9) << " " << mb->GetInt(9) << " " << mc->GetInt(9);
    // Pumps on and compares again, since a late message could still change one copy after they
    // first agreed.
    PumpFor({a.get(), b.get(), c.get()}, 100ms);
    EXPECT_EQ(ma->GetInt(9), mc->GetInt(9));
    EXPECT_EQ(mb->GetInt(9), mc->GetInt(9));
}

TEST_F(RoomServiceTest, RoomMessagesReachTheOthersButNeverTheSender) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get(), c.get()}, "room"));
    struct Received {
        std::int32_t sender;
        std::string text;
        bool reliable;
    };
    std::vector<Received> atA, atB, atC;
    // Builds a handler that appends to the given list. The bytes are copied into a string, so the
    // record does not depend on the span after the handler returns.
    const auto record = [](std::vector<Received>& into) {
        return [&into](std::int32_t sender, std::span<const std::uint8_t> bytes, bool reliable) {
            into.push_back({sender, std::string(bytes.begin(), bytes.end()), reliable});
        };
    };
    a->messageReceived.Add(record(atA));
    b->messageReceived.Add(record(atB));
    c->messageReceived.Add(record(atC));
    const std::string text = R"(5@{"a":1})";
    ASSERT_TRUE(a->SendRoomMessage(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    ASSERT_TRUE(
        PumpUntil({a.get(), b.get(), c.get()}, [&] { return atB.size() == 1 && atC.size() == 1; }));
    // An echo to the sender might arrive later than the copies for b and c. The wait gives it time
    // before atA is expected to be empty.
    PumpFor({a.get(), b.get(), c.get()}, 100ms);
    EXPECT_TRUE(atA.empty());
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(atB[0].sender, a->ClientId());
    EXPECT_EQ(atB[0].text, text);
    EXPECT_TRUE(atB[0].reliable);
    EXPECT_EQ(atC[0].sender, a->ClientId());

    // An empty message is a message; one over the limit is refused before it leaves.
    EXPECT_TRUE(b->SendRoomMessage({}));
    // One byte over the limit, so this also checks that the boundary is where the limit says.
    std::vector<std::uint8_t> huge(WireLimits{}.maxBlockBytes + 1, 'x');
    LogCapture log;
    EXPECT_FALSE(b->SendRoomMessage(huge));
    // The only message a ever gets is b's empty one. That proves an empty message is delivered and
    // not dropped as if nothing had been sent.
    ASSERT_TRUE(PumpUntil({a.get(), b.get(), c.get()}, [&] { return atA.size() == 1; }));
    EXPECT_EQ(atA[0].sender, b->ClientId());
    EXPECT_EQ(atA[0].text, "");
}

TEST_F(RoomServiceTest, VoiceFramesReachTheOthersInTheRoomOnly) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    // c joins a different room on the same server, so the overheard count tests the border between
    // rooms and not just a missing connection.
    ASSERT_TRUE(ConnectAll({c.get()}, "another room"));
    std::vector<std::uint8_t> heard;
    std::int32_t speaker = NoClient;
    int echoed = 0, overheard = 0;
    b->voiceFrameReceived.Add([&](std::int32_t sender, std::span<const std::uint8_t> bytes) {
        speaker = sender;
        heard.assign(bytes.begin(), bytes.end());
    });
    a->voiceFrameReceived.Add([&](std::int32_t, std::span<const std::uint8_t>) { ++echoed; });
    c->voiceFrameReceived.Add([&](std::int32_t, std::span<const std::uint8_t>) { ++overheard; });
    const std::vector<std::uint8_t> frame(62, 0x5A);
    ASSERT_TRUE(a->SendVoiceFrame(frame));
    ASSERT_TRUE(PumpUntil({a.get(), b.get(), c.get()}, [&] { return !heard.empty(); }));
    // The frame has reached b by now. The further wait gives an echo to a or a leak to c time to
    // show up before both counts are expected to be 0.
    PumpFor({a.get(), b.get(), c.get()}, 100ms);
    EXPECT_EQ(heard, frame);
    EXPECT_EQ(speaker, a->ClientId());
    EXPECT_EQ(echoed, 0) << "never back to the speaker";
    EXPECT_EQ(overheard, 0) << "never into another room";
}

TEST_F(RoomServiceTest, TheServiceDropsVoiceOfAMutedOrFloodingClient) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    int heard = 0;
    b->voiceFrameReceived.Add([&](std::int32_t, std::span<const std::uint8_t>) { ++heard; });
    const std::vector<std::uint8_t> frame(62, 0x5A);
    // Reads the counters through Call, so the lookup goes by way of the server thread object and
    // not straight at the server. The copy is used as soon as Call returns, so Call must have run
    // the function by then.
    auto stats = [&] {
        RoomServer::Stats s;
        server->Call([&](RoomServer& server) { s = server.GetStats(); });
        return s;
    };

    // Muted: whatever the client sends anyway goes no further.
    a->SetVoiceMuted(true);
    // Lets the mute reach the server before the frames do. Otherwise some of the five might be
    // passed on and the drop count would be short.
    PumpFor({a.get(), b.get()}, 50ms);
    for (int i = 0; i < 5; ++i) a->SendVoiceFrame(frame);
    PumpFor({a.get(), b.get()}, 150ms);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(stats().voiceDrops, 5u);
    a->SetVoiceMuted(false);
    // The same wait for the unmute, as the single frame after it is not sent again if the server
    // still takes a for muted.
    PumpFor({a.get(), b.get()}, 50ms);
    a->SendVoiceFrame(frame);
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return heard == 1; }));

    // A flood: four seconds of frames at once. About a second's worth gets through.
    heard = 0;
    for (int i = 0; i < 200; ++i) a->SendVoiceFrame(frame);
    PumpFor({a.get(), b.get()}, 300ms);
    // The bounds are loose because the allowance refills while the flood arrives. If at most 80 of
    // the 200 frames are heard, at least 120 were dropped, and the 5 from the muted part are still
    // in the counter.
    EXPECT_GE(heard, 40);
    EXPECT_LE(heard, 80);
    EXPECT_GE(stats().voiceDrops, 5u + 120u);
    EXPECT_TRUE(a->Connected()) << "dropped, not disconnected";

    // A frame no codec makes is a bad packet.
    const auto bad = stats().badPackets;
    // The bad packet counter is compared with its value just before, so the test does not depend
    // on what earlier steps added to it.
    a->SendVoiceFrame(std::vector<std::uint8_t>(4000, 1));
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return stats().badPackets == bad + 1; }));
}

// One row of the truth table for a request by a client that did not create the object. Preventing
// takeover matters only while somebody owns it: without an owner the request is granted even when
// takeover is prevented.
struct OwnershipCase {
    const char* name;
    bool ownedByCreator;
    bool preventTakeover;
    bool granted;
};

class OwnershipTest : public RoomServiceTest,
                      public ::testing::WithParamInterface<OwnershipCase> {};

TEST_P(OwnershipTest, RequestIsGrantedOrRefusedAsTheOptionsSay) {
    const auto& param = GetParam();
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    auto made =
        a->CreateObject(BrickSpec(param.ownedByCreator, param.preventTakeover, false, false));
    ASSERT_TRUE(
        PumpUntil({a.get(), b.get()}, [&] { return b->FindObject(made->Id()) != nullptr; }));
    auto copy = b->FindObject(made->Id());
    std::vector<std::int32_t> ownersSeenByA;
    made->ownerChanged.Add(
        [&](RoomObject&, std::int32_t owner) { ownersSeenByA.push_back(owner); });

    // b answers from its own copy before any message is exchanged, so a grab is not held up by a
    // round trip. After the pump the same question is asked again, when the server's decision has
    // had time to arrive.
    b->RequestOwnership(*copy);
    // Right afterwards, as a hand that grabs asks.
    EXPECT_EQ(b->OwnedLocally(*copy), param.granted);
    PumpFor({a.get(), b.get()}, 150ms);
    // A refused request leaves the earlier owner in place. With these four cases that is a, since
    // the only refused one is owned by its creator; the last branch covers an unowned object that
    // is refused.
    const std::int32_t expected = param.granted          ? b->ClientId()
                                  : param.ownedByCreator ? a->ClientId()
                                                         : NoClient;
    EXPECT_EQ(copy->Owner(), expected);
    EXPECT_EQ(made->Owner(), expected);
    EXPECT_EQ(b->OwnedLocally(*copy), param.granted);
    if (param.granted) {
        // The comparison with a one-element list also catches a repeated event: a must be told of
        // the new owner exactly once.
        EXPECT_EQ(ownersSeenByA, std::vector<std::int32_t>{b->ClientId()});
    } else {
        EXPECT_TRUE(ownersSeenByA.empty());
    }
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Options, OwnershipTest,
                         ::testing::Values(OwnershipCase{"UnownedAllowing", false, false, true},
                                           OwnershipCase{"UnownedPreventing", false, true, true},
                                           OwnershipCase{"OwnedAllowing", true, false, true},
                                           OwnershipCase{"OwnedPreventing", true, true, false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(RoomServiceTest, ClearedOwnershipLetsAPreventingObjectBeTaken) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    auto made = a->CreateObject(BrickSpec(true, true, false, false));
    ASSERT_TRUE(
        PumpUntil({a.get(), b.get()}, [&] { return b->FindObject(made->Id()) != nullptr; }));
    auto copy = b->FindObject(made->Id());
    b->ClearOwnership(*copy);  // not the owner: nothing happens
    // Nothing is expected to happen, so there is no condition to wait for; a fixed time has to do.
    PumpFor({a.get(), b.get()}, 100ms);
    EXPECT_EQ(copy->Owner(), a->ClientId());

    a->ClearOwnership(*made);
    // The owner's copy changes at once, before any pump, while b learns of it from the server
    // below.
    EXPECT_EQ(made->Owner(), NoClient);
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return copy->Owner() == NoClient; }));
    b->RequestOwnership(*copy);
    // Waits on a's copy, not b's, because b may count itself as owner before the server has
    // agreed.
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return made->Owner() == b->ClientId(); }));
    EXPECT_TRUE(b->OwnedLocally(*copy));
}

TEST_F(RoomServiceTest, OnlyTheOwnersPoseTravels) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    auto made = a->CreateObject(BrickSpec(true, false, false, false));
    ASSERT_TRUE(
        PumpUntil({a.get(), b.get()}, [&] { return b->FindObject(made->Id()) != nullptr; }));
    auto copy = b->FindObject(made->Id());
    int posesAtB = 0;
    copy->poseReceived.Add([&](RoomObject&, std::size_t, const Pose&) { ++posesAtB; });
    Pose pose;
    pose.position = {0.0f, 5.0f, 0.0f};
    pose.hasVelocity = true;
    pose.velocity = {0.0f, -1.0f, 0.0f};
    EXPECT_TRUE(a->SendPose(*made, 0, pose));
    // b's copy is owned by a, so the pose is refused on b's side and the call returns false. If it
    // got out, the count or position checked below could differ.
    EXPECT_FALSE(b->SendPose(*copy, 0, Pose{})) << "a non-owner does not send";
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return posesAtB == 1; }));
    EXPECT_EQ(copy->GetPose(0).position.y, 5.0f);
    EXPECT_TRUE(copy->GetPose(0).hasVelocity);
    EXPECT_EQ(copy->GetPose(0).velocity.y, -1.0f);
}

TEST_F(RoomServiceTest, AModelOfAnOwnedObjectChangesOnlyByItsOwner) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    auto made = a->CreateObject(BrickSpec(true, false, false, false));
    made->Model(0)->Set(9, std::int32_t{1});
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] {
        auto copy = b->FindObject(made->Id());
        return copy && copy->Model(0)->GetInt(9) == 1;
    }));
    auto copy = b->FindObject(made->Id());
    // b's own copy takes the value first, and the wait below ends when the owner's 1 has returned
    // to it. The further pump then gives 666 time to reach a, where it must not appear.
    copy->Model(0)->Set(9, std::int32_t{666});
    // The server refuses and puts b's copy back.
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return copy->Model(0)->GetInt(9) == 1; }));
    PumpFor({a.get(), b.get()}, 100ms);
    EXPECT_EQ(made->Model(0)->GetInt(9), 1);

    // An unowned object's model is anyone's.
    auto loose = a->CreateObject(BrickSpec(false, false, false, false));
    ASSERT_TRUE(
        PumpUntil({a.get(), b.get()}, [&] { return b->FindObject(loose->Id()) != nullptr; }));
    b->FindObject(loose->Id())->Model(0)->Set(9, std::int32_t{42});
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return loose->Model(0)->GetInt(9) == 42; }));
}

TEST_F(RoomServiceTest, DestroyRemovesEverywhereUnlessAnotherClientOwnsIt) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    auto loose = a->CreateObject(BrickSpec(false, false, false, false));
    auto owned = a->CreateObject(BrickSpec(true, false, false, false));
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return b->Objects().size() == 2; }));
    std::vector<std::uint64_t> destroyedAtA;
    a->objectDestroyed.Add([&](RoomObject& o) { destroyedAtA.push_back(o.Id()); });

    b->DestroyObject(*b->FindObject(loose->Id()));
    // Removed on b before the server has answered. For an object b may not destroy, that early
    // step is undone later, as the second half of the test shows.
    EXPECT_EQ(b->FindObject(loose->Id()), nullptr) << "gone here at once";
    ASSERT_TRUE(
        PumpUntil({a.get(), b.get()}, [&] { return a->FindObject(loose->Id()) == nullptr; }));
    // The handle from CreateObject still works after the object has left the room, and is the way
    // its holder learns that it was destroyed.
    EXPECT_TRUE(loose->IsDestroyed());
    EXPECT_EQ(destroyedAtA, std::vector<std::uint64_t>{loose->Id()});

    // b may not destroy a's object: it comes back to b.
    b->DestroyObject(*b->FindObject(owned->Id()));
    // The object was missing from b right after the call, so finding it again means the server
    // sent it back. a must not have lost it in between.
    ASSERT_TRUE(
        PumpUntil({a.get(), b.get()}, [&] { return b->FindObject(owned->Id()) != nullptr; }));
    EXPECT_NE(a->FindObject(owned->Id()), nullptr);
}

TEST_F(RoomServiceTest, LeavingCarriesOutTheDestroyOptions) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    auto withOwner = a->CreateObject(BrickSpec(true, false, true, false));
    auto withLast = a->CreateObject(BrickSpec(false, false, false, true));
    auto kept = a->CreateObject(BrickSpec(true, false, false, false));
    // Unowned but destroyed with its owner: the option applies to whoever owns it when leaving.
    auto takenThenLeft = a->CreateObject(BrickSpec(false, false, true, true));
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return b->Objects().size() == 4; }));
    // b has to own this object before a leaves. If it were still unowned, the later steps would
    // not test that the option follows the present owner and not the creator.
    b->RequestOwnership(*b->FindObject(takenThenLeft->Id()));
    ASSERT_TRUE(
        PumpUntil({a.get(), b.get()}, [&] { return takenThenLeft->Owner() == b->ClientId(); }));

    // When a leaves, withOwner goes and kept loses its owner. withLast stays because b is still
    // there, and takenThenLeft stays because b owns it now.
    a->Disconnect();
    ASSERT_TRUE(PumpUntil({b.get()}, [&] { return b->FindObject(withOwner->Id()) == nullptr; }));
    ASSERT_TRUE(b->FindObject(kept->Id()));
    EXPECT_TRUE(
        PumpUntil({b.get()}, [&] { return b->FindObject(kept->Id())->Owner() == NoClient; }));
    EXPECT_TRUE(b->FindObject(withLast->Id()));
    EXPECT_TRUE(b->FindObject(takenThenLeft->Id()));

    // b is both the owner of takenThenLeft and the last client, so that object and withLast go. c
    // then joins under the same name within the idle period and finds the same room, with kept
    // still in it.
    b->Disconnect();
    ASSERT_TRUE(ConnectAll({c.get()}, "room"));
    EXPECT_EQ(c->FindObject(withLast->Id()), nullptr) << "went with the last client";
    EXPECT_EQ(c->FindObject(takenThenLeft->Id()), nullptr) << "went with its owner b";
    ASSERT_NE(c->FindObject(kept->Id()), nullptr) << "kept for the idle period";
    EXPECT_EQ(c->FindObject(kept->Id())->Owner(), NoClient);
}

TEST_F(RoomServiceTest, AvatarBelongsToItsClientForLife) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    auto avatar = a->CreateAvatar("Avatar", {Pose{}, Pose{}, Pose{}},
                                  {BrickSchema, GestureSchema, GestureSchema});
    ASSERT_TRUE(avatar);
    EXPECT_TRUE(avatar->IsAvatar());
    EXPECT_TRUE(a->OwnedLocally(*avatar));
    ASSERT_TRUE(
        PumpUntil({a.get(), b.get()}, [&] { return b->FindObject(avatar->Id()) != nullptr; }));
    auto copy = b->FindObject(avatar->Id());
    EXPECT_TRUE(copy->IsAvatar());
    EXPECT_EQ(copy->Owner(), a->ClientId());
    EXPECT_EQ(copy->PoseCount(), 3u);
    // Neither a takeover by another client nor a release by the owner may change an avatar's
    // owner, so both are tried before the one check.
    b->RequestOwnership(*copy);
    a->ClearOwnership(*avatar);
    PumpFor({a.get(), b.get()}, 150ms);
    EXPECT_EQ(copy->Owner(), a->ClientId());
    EXPECT_EQ(avatar->Owner(), a->ClientId());

    // A second avatar of the same client is refused and taken back.
    auto second = a->CreateAvatar("Avatar", {Pose{}}, {});
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return second->IsDestroyed(); }));

    // No destroy option was passed to CreateAvatar; leaving is enough to remove an avatar from the
    // others.
    a->Disconnect();
    EXPECT_TRUE(PumpUntil({b.get()}, [&] { return copy->IsDestroyed(); }));
}

TEST_F(RoomServiceTest, RoomClockAgreesAcrossClientsAndFollowsTheEpoch) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get(), c.get()}, "room"));
    PumpFor({a.get(), b.get(), c.get()}, 700ms);  // the first burst of clock samples
    const double ta = a->RoomTime();
    const double tb = b->RoomTime();
    const double tc = c->RoomTime();
    // The three times are read one after another, so the 3 ms also have to cover the moments
    // between the reads.
    EXPECT_NEAR(ta, tb, 0.003);
    EXPECT_NEAR(ta, tc, 0.003);
    const double unix =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The server runs on this machine, so its clock and the test's are the same one. The 50 ms
    // allow for the estimate and for the time between the reads.
    EXPECT_NEAR(ta, unix, 0.05) << "seconds since the Unix epoch by the server's clock";
    EXPECT_GT(b->ClockRoundTrip(), 0.0);
}

TEST_F(RoomServiceTest, ServerGoingAwayDisconnectsEveryClient) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    a->CreateObject(BrickSpec(false, false, false, false));
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return b->Objects().size() == 1; }));
    int disconnects = 0;
    int destroyed = 0;
    b->disconnected.Add([&] { ++disconnects; });
    // Losing the server also takes b's objects away, and each is announced through the usual
    // event, so code that cleans up there needs no second path for a lost connection.
    b->objectDestroyed.Add([&](RoomObject&) { ++destroyed; });
    server->Stop();
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return !a->Connected() && !b->Connected(); }));
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(b->ClientId(), NoClient);
    // An empty message is valid in a room, so the refusal here can only come from not being
    // connected.
    EXPECT_FALSE(b->SendRoomMessage({}));
}

TEST_F(RoomServiceTest, NoServerMeansADisconnectedEventAfterTheTimeout) {
    auto lonely = MakeClient(1, 300);  // nothing listens on port 1
    int disconnects = 0;
    lonely->disconnected.Add([&] { ++disconnects; });
    // Starting succeeds even with nobody listening, because UDP has no connection to refuse at
    // this point. The failure is told by the disconnected event once the 300 ms timeout has run
    // out.
    ASSERT_TRUE(lonely->Connect("room"));
    EXPECT_TRUE(PumpUntil(
        {lonely.get()}, [&] { return disconnects == 1; }, 5000ms));
    EXPECT_FALSE(lonely->Connecting());
}

TEST_F(RoomServiceTest, ExplicitDisconnectIsQuietAndTheClientCanJoinAgain) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    int disconnects = 0;
    a->disconnected.Add([&] { ++disconnects; });
    const auto firstId = a->ClientId();
    a->Disconnect();
    // b stays in the room, which keeps it alive between a's two visits. The ids can only be
    // compared within one room's life, and b's client list shows that the server has handled the
    // leave.
    EXPECT_TRUE(PumpUntil({b.get()}, [&] { return b->Clients().size() == 1; }));
    ASSERT_TRUE(ConnectAll({a.get()}, "room"));
    // The disconnected event tells of a lost or refused connection. A client that calls Disconnect
    // itself gets none, so a handler that reconnects would not fight a wanted leave.
    EXPECT_EQ(disconnects, 0);
    EXPECT_NE(a->ClientId(), firstId) << "client ids are not reused within a room's life";
}

// Limits small enough to reach in a test: the third client finds the room full, and an empty room
// lasts a fifth of a second.
class SmallRoomTest : public RoomServiceTest {
    void Configure(RoomServerSettings& settings) override {
        settings.maxClientsPerRoom = 2;
        settings.idleSeconds = 0.2;
    }
};

TEST_F(SmallRoomTest, AFullRoomRefusesTheNextClient) {
    ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
    int disconnects = 0;
    c->disconnected.Add([&] { ++disconnects; });
    LogCapture log;
    // Accepted here because only the server knows that the room is full. The refusal comes back as
    // a disconnected event and a log line, and c is never connected.
    ASSERT_TRUE(c->Connect("room"));
    ASSERT_TRUE(PumpUntil({a.get(), b.get(), c.get()}, [&] { return disconnects == 1; }));
    EXPECT_FALSE(c->Connected());
    EXPECT_TRUE(log.Contains("is full"));
    EXPECT_EQ(a->Clients().size(), 2u);
}

TEST_F(SmallRoomTest, AnEmptyRoomIsDroppedAfterItsIdlePeriod) {
    ASSERT_TRUE(ConnectAll({a.get()}, "room"));
    auto kept = a->CreateObject(BrickSpec(false, false, false, false));
    a->Disconnect();
    bool present = true;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    // Asks the server every 20 ms until the room is gone. It should take little more than the 0.2
    // s idle period; the 3 s only keep a failing test from hanging.
    while (present && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        server->Call([&](RoomServer& s) { present = s.FindRoom("room") != nullptr; });
    }
    EXPECT_FALSE(present);
    // Joining under the old name makes a new room. The object had no destroy option, so its
    // absence shows that the whole room was dropped and its contents with it.
    ASSERT_TRUE(ConnectAll({b.get()}, "room"));
    EXPECT_EQ(b->FindObject(kept->Id()), nullptr);
}

}  // namespace
}  // namespace tessellon
