// Every path of the service over real HTTP, against both databases.

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/room/ticket/room_owner_ticket.h"
#include "services/backend/http/ping_token.h"
#include "services/backend/storage/brick_json.h"
#include "tests/services/backend/http/backend_http_fixture.h"

namespace tessellon {
namespace {

using nlohmann::json;
using testing::BackendUnderTest;
using testing::EncodeForm;
using testing::RemoveForm;
using testing::StorageKind;
using testing::SubmitForm;

// Checks what each path of the service answers and what it leaves in the storage, once for each
// kind of database. Every test starts with a fresh backend and one room made by the owner; changes
// go in as form posts, and the results are read back over HTTP or straight from the storage. Two
// names for that room are in play: the bare six-digit code, and the same code behind a minor
// version, as in v0.2-123456. Brick and lock requests take the long name, exports and pings the
// bare code. Changes carry timestamps that decide which one wins, so the small numbers passed to
// the form helpers matter as much as the order of the calls.
const std::string Owner = "0123456789abcdef0123456789abcdef";
const std::string Guest = "fedcba9876543210fedcba9876543210";
const std::string UuidA = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
const std::string UuidB = "6fa459ea-ee8a-4ca4-894e-db77e160355e";

class HttpContractTest : public ::testing::TestWithParam<StorageKind> {
protected:
    // The room has to be created before its name can be put together, since the service picks the
    // code. The "v0.2-" in front is the minor version that the brick paths expect.
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        _backend = std::make_unique<BackendUnderTest>(GetParam());
        _code = _backend->CreateRoom(Owner, "my COOL room");
        _room = "v0.2-" + _code;
    }

    // Reads the room as the guest, so it shows what someone other than the owner gets. It uses
    // EXPECT because a gtest ASSERT cannot be used in a function that returns a value; a missing
    // "bricks" field throws and fails the test.
    json Bricks() {
        auto result = _backend->Get("/fetch-bricks?room=" + _room + "&userid=" + Guest);
        EXPECT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        return json::parse(result->body).at("bricks");
    }

    std::string PostBody(const std::string& path, const std::string& form) {
        auto result = _backend->Post(path, form);
        return result ? result->body : "<no answer>";
    }

    std::unique_ptr<BackendUnderTest> _backend;
    std::string _code;
    std::string _room;
};

TEST_P(HttpContractTest, VersionRuleAcceptsTheSupportedMinorFromItsPatchOn) {
    // Major and minor must both match, and the patch must be at least 40: 0.2.39 is too old, while
    // 0.3.40 is refused although it is newer. A suffix such as "-editor" does not count. An
    // unsupported version is still a 200 with false; only text that is no version at all is a 400.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0.2.40", true},  {"0.2.41", true},  {"0.2.40-editor", true},
        {"0.2.39", false}, {"0.3.40", false}, {"1.2.40", false}};
    for (const auto& [version, supported] : cases) {
        auto result = _backend->Post("/versionsupported", EncodeForm({{"version", version}}));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200) << version;
        EXPECT_EQ(json::parse(result->body).at("supported").get<bool>(), supported) << version;
    }
    auto garbage = _backend->Post("/versionsupported", EncodeForm({{"version", "banana"}}));
    EXPECT_EQ(garbage->status, 400);
}

TEST_P(HttpContractTest, CreatedRoomAnswersItsInfoAndOwner) {
    auto created = _backend->Post(
        "/create-room",
        EncodeForm({{"name", "Castle"}, {"userid", Guest}, {"minorversion", "0.2"}}));
    ASSERT_EQ(created->status, 200);
    const json answer = json::parse(created->body);
    EXPECT_EQ(answer.at("name"), "Castle");
    // The error field is there on success too, and empty; a client can look at it without first
    // checking that it exists.
    EXPECT_EQ(answer.at("error"), "");
    const std::string code = answer.at("code");
    EXPECT_EQ(code.size(), 6u);
    EXPECT_NE(code, _code);

    const json info = json::parse(PostBody("/room-info", EncodeForm({{"room", "v0.2-" + code}})));
    EXPECT_EQ(info.at("name"), "Castle");
    // The count is sent as text and not as a number, here and in the other room-info checks.
    EXPECT_EQ(info.at("brickCount"), "0");
    // Only the first eight characters of the owner's id are given out, because the full id is what
    // proves ownership in the lock and ticket requests.
    EXPECT_EQ(info.at("ownerIdPrefix"), Guest.substr(0, 8));

    const json fetched = json::parse(_backend->Get("/fetch-bricks?room=v0.2-" + code)->body);
    EXPECT_EQ(fetched.at("ownerShortIdPrefix"), Guest.substr(0, 8));
    EXPECT_TRUE(fetched.at("bricks").empty());
}

TEST_P(HttpContractTest, OnlyTheOwnersFetchCarriesATicketTheRoomServiceAccepts) {
    const std::string secret = "a secret the two services share";
    BackendSettings settings;
    // The fixture's backend has no secret, so this test needs a second one that does; the
    // fixture's serves as the counter-example at the end.
    settings.roomTicketSecret = secret;
    BackendUnderTest backend(GetParam(), settings);
    const std::string code = backend.CreateRoom(Owner);
    const std::string room = "v0.2-" + code;
    // The user id is the only thing that differs between these downloads, so a difference in the
    // answers comes from who asks.
    const auto fetch = [&](const std::string& user) {
        return json::parse(backend.Get("/fetch-bricks?room=" + room + "&userid=" + user)->body);
    };
    // The owner asks first on purpose: if the ticket became part of what is kept for the room, the
    // guest's download after it would show it.
    const json owners = fetch(Owner);
    ASSERT_TRUE(owners.contains("roomServiceTicket"));
    const std::string ticket = owners.at("roomServiceTicket");
    // The ticket is checked against the long room name and the current time, so one made for the
    // bare code would not pass.
    EXPECT_EQ(RoomOwnerTicket::Verify(secret, room, ticket, RoomOwnerTicket::Now()),
              RoomOwnerTicket::Check::Valid);
    EXPECT_EQ(owners.at("ownerShortIdPrefix"), Owner.substr(0, 8));
    // A guest's answer (served from the same kept answer) carries none; a user id that only
    // starts like the owner's (the short id is public) gets none either.
    for (const std::string& user : {Guest, Owner.substr(0, 8) + "ffffffffffffffffffffffff"}) {
        // The field has to be absent, not just empty. The second id shares the owner's first eight
        // characters and differs after them, so comparing the short id alone would wrongly give it
        // a ticket.
        EXPECT_FALSE(fetch(user).contains("roomServiceTicket")) << user;
    }
    EXPECT_FALSE(
        json::parse(backend.Get("/fetch-bricks?room=" + room)->body).contains("roomServiceTicket"));
    // Without a secret the service makes no tickets at all.
    EXPECT_FALSE(
        json::parse(_backend->Get("/fetch-bricks?room=" + _room + "&userid=" + Owner)->body)
            .contains("roomServiceTicket"));
}

TEST_P(HttpContractTest, UnknownRoomHasNoName) {
    // The second name has the right code with the wrong minor version and must look just as
    // unknown as a code never given out.
    for (const std::string& room : {std::string("v0.2-000001"), "v0.3-" + _code}) {
        auto result = _backend->Post("/room-info", EncodeForm({{"room", room}}));
        ASSERT_EQ(result->status, 200) << room;
        EXPECT_FALSE(json::parse(result->body).contains("name")) << room;
    }
    // The same unknown room is a 404 for a download, while room-info answers 200 and leaves out
    // the name.
    EXPECT_EQ(_backend->Get("/fetch-bricks?room=v0.2-000001")->status, 404);
}

TEST_P(HttpContractTest, SubmittedBrickComesBackExactlyUntilRemoved) {
    EXPECT_EQ(PostBody("/brick-submit2", SubmitForm(_room, UuidA, Guest, "12.5")), "done");
    const json bricks = Bricks();
    ASSERT_EQ(bricks.size(), 1u);
    // The numbers have to come back in their short form. A 32-bit 0.1 widened to a double prints
    // as 0.10000000149, which would not equal the 0.1 expected here. The colour is a signed 32-bit
    // value: -16776961 has the same bits as 0xFF0000FF.
    const json expected =
        json::parse(R"({"uuid":"1b4e28ba-2fa1-41d2-883f-0016d3cca427","matId":0,"color":-16776961,)"
                    R"("type":"4x2","pos":{"x":0.1,"y":-0.5,"z":2.25},)"
                    R"("rot":{"x":0,"y":0.7071068,"z":0,"w":0.7071068},"usingNewColor":true,)"
                    R"("headClientId":-1,"usingHeadStuff":true})");
    // Comparing parsed objects ignores the order of their fields, so the order is checked in the
    // raw text further down.
    EXPECT_EQ(bricks[0], expected);
    // The client reads fields by name but the engine writer's order is kept all the same.
    const std::string raw = _backend->Get("/fetch-bricks?room=" + _room)->body;
    EXPECT_NE(raw.find(R"({"uuid":"1b4e28ba-2fa1-41d2-883f-0016d3cca427","matId":0,"color")"),
              std::string::npos);

    const json info = json::parse(PostBody("/room-info", EncodeForm({{"room", _room}})));
    EXPECT_EQ(info.at("brickCount"), "1");

    // The removal is stamped 13, later than the 12.5 of the submit, so it applies.
    EXPECT_EQ(PostBody("/remove-bricks", RemoveForm(_room, UuidA, Guest, "13")), "done");
    EXPECT_TRUE(Bricks().empty());
}

// The fields of the room download that the client reads, through the client's own reader.
struct ClientBrick {
    std::string uuid;
    // Starts at 1 so that a position the reader never filled in cannot pass for the zero the test
    // looks for.
    glm::vec3 pos{1.0f};
    // Names each field once for whatever visitor is passed in; the JSON reader uses it to match
    // names to members, so a changed name here would no longer find its value.
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("pos", pos);
    }
};
// Holds only the list, since the other fields of the download do not matter to the test that reads
// it.
struct ClientRoom {
    std::vector<ClientBrick> bricks;
    template <class V>
    void Fields(V& v) {
        v("bricks", bricks);
    }
};

TEST_P(HttpContractTest, NegativeZeroComesBackAsSubmittedToTheClientsReader) {
    ASSERT_EQ(PostBody("/brick-submit2", SubmitForm(_room, UuidA, Guest, "1", "-0")), "done");
    const std::string raw = _backend->Get("/fetch-bricks?room=" + _room)->body;
    const auto read = FromJson<ClientRoom>(raw);
    ASSERT_TRUE(read.Ok()) << read.Error();
    ASSERT_EQ(read->bricks.size(), 1u);
    // Zero and negative zero compare equal, so this line alone would accept a lost sign; the
    // signbit check tells them apart. The sign is easily lost on the way, because a number taken
    // for an integer has no negative zero.
    EXPECT_EQ(read->bricks[0].pos.x, 0.0f);
    EXPECT_TRUE(std::signbit(read->bricks[0].pos.x)) << raw;
}

TEST_P(HttpContractTest, LargeRoomAnswerIsCompressedWhenTheClientAcceptsGzip) {
    for (int i = 0; i < 40; ++i) {
        // A uuid is 36 characters, plus one for the terminator. The last group is the brick's
        // number padded to twelve digits, so the 40 ids are distinct and well formed.
        char uuid[37];
        std::snprintf(uuid, sizeof(uuid), "00000000-0000-4000-8000-%012d", i);
        ASSERT_EQ(PostBody("/brick-submit2", SubmitForm(_room, uuid, Owner, "1")), "done");
    }
    httplib::Client client("127.0.0.1", _backend->Port());
    // Without this the client would unpack the body by itself, and the size compared below would
    // be that of the unpacked text.
    client.set_decompress(false);
    auto compressed =
        client.Get(("/fetch-bricks?room=" + _room).c_str(), {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(compressed);
    EXPECT_EQ(compressed->get_header_value("Content-Encoding"), "gzip");
    auto plain = client.Get(("/fetch-bricks?room=" + _room).c_str());
    // Each brick repeats the same field names and nearly the same values, so the packed answer
    // must be under a quarter of the plain one.
    EXPECT_LT(compressed->body.size(), plain->body.size() / 4);
    EXPECT_EQ(json::parse(plain->body).at("bricks").size(), 40u);
}

TEST_P(HttpContractTest, LockedRoomRefusesOthersWithPermissions) {
    // Only the owner may lock the room. The guest's submit right after shows that the refused
    // attempt did not lock it after all.
    auto guestLock = _backend->Post(
        "/set-locked", EncodeForm({{"room", _room}, {"userid", Guest}, {"locked", "True"}}));
    EXPECT_NE(guestLock->body.find("permissions"), std::string::npos);
    ASSERT_EQ(PostBody("/brick-submit2", SubmitForm(_room, UuidA, Guest, "1")), "done");

    EXPECT_EQ(PostBody("/set-locked",
                       EncodeForm({{"room", _room}, {"userid", Owner}, {"locked", "True"}})),
              "done");
    // The lock covers removing as well as adding. Both attempts carry later timestamps than the
    // stored brick, so only the lock can be what stops them.
    EXPECT_NE(PostBody("/brick-submit2", SubmitForm(_room, UuidB, Guest, "2")).find("permissions"),
              std::string::npos);
    EXPECT_NE(PostBody("/remove-bricks", RemoveForm(_room, UuidA, Guest, "3")).find("permissions"),
              std::string::npos);
    const json locked = json::parse(PostBody("/room-info", EncodeForm({{"room", _room}})));
    // The form takes "True" with a capital, while the answer gives the text "true" in lower case.
    EXPECT_EQ(locked.at("locked"), "true");
    ASSERT_EQ(Bricks().size(), 1u);
    EXPECT_EQ(Bricks()[0].at("uuid"), UuidA);

    // The owner can still build in the locked room. Once it is unlocked, the guest may remove even
    // the owner's brick, so bricks themselves have no owner check.
    EXPECT_EQ(PostBody("/brick-submit2", SubmitForm(_room, UuidB, Owner, "4")), "done");
    EXPECT_EQ(PostBody("/set-locked",
                       EncodeForm({{"room", _room}, {"userid", Owner}, {"locked", "False"}})),
              "done");
    EXPECT_EQ(PostBody("/remove-bricks", RemoveForm(_room, UuidB, Guest, "5")), "done");
}

TEST_P(HttpContractTest, AKnownRoomIsAnotherRoomForAnotherMinorVersion) {
    // The first submit makes the backend remember the room; the others must still be refused.
    ASSERT_EQ(PostBody("/brick-submit2", SubmitForm(_room, UuidA, Guest, "1")), "done");
    // Tries a newer and an older minor version, since neither may lead to the room that was
    // remembered under its code.
    for (const std::string& other : {"v0.3-" + _code, "v0.1-" + _code}) {
        EXPECT_EQ(_backend->Post("/brick-submit2", SubmitForm(other, UuidB, Guest, "2"))->status,
                  404)
            << other;
        EXPECT_EQ(_backend->Post("/remove-bricks", RemoveForm(other, UuidA, Guest, "3"))->status,
                  404)
            << other;
    }
    // The refused removals were stamped later than the brick, so it would be gone if either of
    // them had reached the room.
    ASSERT_EQ(Bricks().size(), 1u);
    EXPECT_EQ(Bricks()[0].at("uuid"), UuidA);
}

TEST_P(HttpContractTest, RemoveThatOvertakesItsSubmitWinsAndStaleRemoveIsOutdated) {
    // A removal for a brick not yet seen is accepted and its time is remembered. The submit
    // stamped 9 is older than the removal at 10, so it is answered "done" but the brick does not
    // appear.
    EXPECT_EQ(PostBody("/remove-bricks", RemoveForm(_room, UuidA, Guest, "10")), "done");
    EXPECT_EQ(PostBody("/brick-submit2", SubmitForm(_room, UuidA, Guest, "9")), "done");
    EXPECT_TRUE(Bricks().empty());

    EXPECT_EQ(PostBody("/brick-submit2", SubmitForm(_room, UuidB, Guest, "20")), "done");
    // The other way round, 19.5 is older than the submit at 20. The sender is told that the
    // removal is outdated, and the brick stays.
    const std::string stale = PostBody("/remove-bricks", RemoveForm(_room, UuidB, Guest, "19.5"));
    EXPECT_NE(stale.find("outdated"), std::string::npos);
    EXPECT_EQ(Bricks().size(), 1u);
}

TEST_P(HttpContractTest, BadInputIsRefusedWith4xxAndWritesNothing) {
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int status;
    };
    // Twice the size of the trace that the next test stores, so the cap lies between the two.
    const std::string longTrace(40 * 1024, 'x');
    // Each case breaks one thing in a form that is otherwise well formed, so its status can be put
    // down to that one thing. 1e39 is a valid number but above the largest float, about 3.4e38.
    // The colour 4294967295 fits 32 unsigned bits but not the signed field, which ends at
    // 2147483647. A badly written room name is a 400, a well-written one that no room has is a
    // 404, and too much of something is a 413. An export takes the bare code, so the long name is
    // refused there.
    const std::vector<Case> cases = {
        {"NaN position", "/brick-submit2", SubmitForm(_room, UuidA, Guest, "1", "NaN"), 400},
        {"overflowing float", "/brick-submit2", SubmitForm(_room, UuidA, Guest, "1", "1e39"), 400},
        {"infinite timestamp", "/brick-submit2", SubmitForm(_room, UuidA, Guest, "inf"), 400},
        {"comma decimal", "/brick-submit2", SubmitForm(_room, UuidA, Guest, "1", "0,5"), 400},
        {"upper-case uuid", "/brick-submit2",
         SubmitForm(_room, "1B4E28BA-2FA1-41D2-883F-0016D3CCA427", Guest, "1"), 400},
        {"short user id", "/brick-submit2", SubmitForm(_room, UuidA, "abc", "1"), 400},
        {"room without prefix", "/brick-submit2", SubmitForm(_code, UuidA, Guest, "1"), 400},
        {"five-digit code", "/brick-submit2", SubmitForm("v0.2-12345", UuidA, Guest, "1"), 400},
        {"unknown room", "/brick-submit2", SubmitForm("v0.2-000002", UuidA, Guest, "1"), 404},
        {"type not in the catalogue", "/brick-submit2",
         EncodeForm({{"posx", "0"},
                     {"posy", "0"},
                     {"posz", "0"},
                     {"rotx", "0"},
                     {"roty", "0"},
                     {"rotz", "0"},
                     {"rotw", "1"},
                     {"type", "../../etc/passwd"},
                     {"matId", "0"},
                     {"color", "0"},
                     {"room", _room},
                     {"brickid", UuidA},
                     {"userid", Guest},
                     {"headClientId", "-1"},
                     {"timestamp", "1"}}),
         400},
        {"colour beyond 32 bits", "/brick-submit2",
         EncodeForm({{"posx", "0"},
                     {"posy", "0"},
                     {"posz", "0"},
                     {"rotx", "0"},
                     {"roty", "0"},
                     {"rotz", "0"},
                     {"rotw", "1"},
                     {"type", "4x2"},
                     {"matId", "0"},
                     {"color", "4294967295"},
                     {"room", _room},
                     {"brickid", UuidA},
                     {"userid", Guest},
                     {"headClientId", "-1"},
                     {"timestamp", "1"}}),
         400},
        {"missing timestamp", "/remove-bricks",
         EncodeForm({{"brickid", UuidA}, {"room", _room}, {"userid", Guest}}), 400},
        {"bad %-escape", "/brick-submit2", SubmitForm(_room, UuidA, Guest, "1") + "&x=%zz", 400},
        {"repeated field", "/brick-submit2", SubmitForm(_room, UuidA, Guest, "1") + "&posx=3", 400},
        {"body over the limit", "/brick-submit2",
         SubmitForm(_room, UuidA, Guest, "1") + "&pad=" + std::string(70 * 1024, 'a'), 413},
        {"lock word", "/set-locked",
         EncodeForm({{"room", _room}, {"userid", Owner}, {"locked", "maybe"}}), 400},
        {"nickname with a control character", "/setnickname",
         EncodeForm({{"userid", Guest}, {"nickname", "bad\x01name"}}), 400},
        {"nickname not UTF-8", "/setnickname",
         EncodeForm({{"userid", Guest}, {"nickname", "bad\xff"}}), 400},
        {"stack trace over its cap", "/report-exception",
         EncodeForm({{"room", "null"},
                     {"userid", Guest},
                     {"version", "0.2.40"},
                     {"condition", "c"},
                     {"stacktrace", longTrace},
                     {"type", "Error"}}),
         413},
        {"room name too long", "/create-room",
         EncodeForm({{"name", std::string(300, 'n')}, {"userid", Guest}, {"minorversion", "0.2"}}),
         413},
        {"export of a room-service name", "/begin-export", EncodeForm({{"room", _room}}), 400},
    };
    for (const Case& c : cases) {
        auto result = _backend->Post(c.path, c.body);
        ASSERT_TRUE(result) << c.what;
        // EXPECT and not ASSERT, so that one wrong status does not hide the cases after it.
        EXPECT_EQ(result->status, c.status) << c.what << ": " << result->body;
        EXPECT_EQ(result->body.find('\n'), std::string::npos) << c.what;
        EXPECT_FALSE(result->body.empty()) << c.what;
    }
    // Looked at after all the cases together: a refusal that came only after a write would leave a
    // brick, a nickname, a report or a lock behind.
    EXPECT_TRUE(Bricks().empty());
    EXPECT_FALSE(_backend->Storage().FindNickname(Guest));
    EXPECT_TRUE(_backend->Storage().RecentExceptions(5).empty());
    EXPECT_FALSE(_backend->Storage().FindRoom(_code)->locked);
}

TEST_P(HttpContractTest, NicknameAndLongExceptionReportAreStored) {
    EXPECT_EQ(
        PostBody("/setnickname", EncodeForm({{"userid", Guest}, {"nickname", "<b>Zoë</b> & co"}})),
        "done");
    // The markup, the ampersand and the non-ASCII letter are stored exactly as sent; nothing is
    // escaped on the way in.
    EXPECT_EQ(_backend->Storage().FindNickname(Guest), "<b>Zoë</b> & co");

    // Longer than the 8 KB the HTTP library would parse as a form by itself.
    std::string trace;
    while (trace.size() < 20 * 1024) {
        // Brackets, colons and line breaks all have to survive the form encoding, so the equal
        // trace at the end also checks the decoding of a long body.
        trace += "  at Tessellon.Bricks.Snap (Assembly-CSharp) [0x00012] in <unknown>:0\n";
    }
    auto report = _backend->Post("/report-exception",
                                 EncodeForm({{"room", _room},
                                             {"userid", Guest},
                                             {"version", "0.2.40-editor"},
                                             {"condition", "NullReferenceException: boom"},
                                             {"stacktrace", trace},
                                             {"type", "Exception"}}));
    ASSERT_EQ(report->status, 200);
    const auto reports = _backend->Storage().RecentExceptions(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].stackTrace, trace);
    EXPECT_EQ(reports[0].room, _room);
}

TEST_P(HttpContractTest, PingWithTheRightTokenIsRecordedAndOthersAreNot) {
    // The token is made from the user and the room together, so it is good for this pair only;
    // each of the wrong pings below changes one part.
    const std::string good = PingToken("tessellon-ping-1", Guest, "|room|", _code);
    auto ping = [&](const std::string& user, const std::string& code, const std::string& token) {
        return _backend->Get("/api/rooms/ping?user_id=" + user + "&room_code=" + code +
                             "&token=" + token + "&minor_version=0.2");
    };
    const std::string otherRoomToken = PingToken("tessellon-ping-1", Guest, "|room|", "999999");
    std::string flipped = good;
    // Picks a letter that differs from the one already there, so the altered token can never turn
    // out equal to the good one.
    flipped[0] = flipped[0] == 'a' ? 'b' : 'a';
    EXPECT_EQ(ping(Guest, _code, otherRoomToken)->status, 403);
    EXPECT_EQ(ping(Guest, _code, flipped)->status, 403);
    EXPECT_EQ(ping(Owner, _code, good)->status, 403);
    // The right token cut to 39 characters: a matching start is not enough.
    EXPECT_EQ(ping(Guest, _code, good.substr(0, 39))->status, 403);
    // None of the four refused pings may leave a trace, or the single entry expected below could
    // have come from one of them.
    EXPECT_TRUE(_backend->Storage().PresenceInRoom(_code).empty());

    EXPECT_EQ(ping(Guest, _code, good)->status, 204);
    const auto presence = _backend->Storage().PresenceInRoom(_code);
    ASSERT_EQ(presence.size(), 1u);
    EXPECT_EQ(presence[0].userId, Guest);
    EXPECT_EQ(presence[0].minorVersion, "0.2");
    // Seconds counted since 1970 are well past this value, while a clock that counts from the
    // start of the machine would be far below it.
    EXPECT_GT(presence[0].lastSeen, 1.7e9);
}

// The request that starts an export can answer before the files exist, so this asks for the room's
// export page every 20 ms until it names the .gltf, and gives up after ten seconds. The caller
// then fetches the .obj and .mtl without waiting again, and so relies on their being ready by
// then. The steady clock keeps the limit right if the system time is changed.
bool WaitForFiles(BackendUnderTest& backend, const std::string& code) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        auto page = backend.Get("/exports/" + code);
        if (page && page->body.find(code + ".gltf") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_P(HttpContractTest, ExportAnswersItsTextsAndServesFilesThatParse) {
    auto none = _backend->Get("/exports/" + _code);
    EXPECT_NE(none->body.find("no export"), std::string::npos);
    // An attempt on an empty room fails and does not start the five-minute wait, since the next
    // one, with bricks, succeeds.
    EXPECT_EQ(PostBody("/begin-export", EncodeForm({{"room", _code}})),
              "Error: Room has no bricks");

    ASSERT_EQ(PostBody("/brick-submit2", SubmitForm(_room, UuidA, Guest, "1")), "done");
    ASSERT_EQ(PostBody("/brick-submit2", SubmitForm(_room, UuidB, Guest, "1", "1.5")), "done");
    EXPECT_EQ(PostBody("/begin-export", EncodeForm({{"room", _code}})), "Success");
    // The wait counts from the accepted request, so it applies even while the first export may
    // still be running.
    EXPECT_EQ(PostBody("/begin-export", EncodeForm({{"room", _code}})),
              "Error: Room was exported less than 5 minutes ago");
    ASSERT_TRUE(WaitForFiles(*_backend, _code));

    auto gltfFile = _backend->Get("/exports/" + _code + "/" + _code + ".gltf");
    ASSERT_EQ(gltfFile->status, 200);
    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string error, warning;
    ASSERT_TRUE(loader.LoadASCIIFromString(&model, &error, &warning, gltfFile->body.data(),
                                           static_cast<unsigned>(gltfFile->body.size()), ""))
        << error;
    ASSERT_EQ(model.nodes.size(), 2u);
    // Two bricks of the same colour and material share one material entry but keep a node each.
    ASSERT_EQ(model.materials.size(), 1u);
    // The submitted colour 0xFF0000FF is read as alpha, red, green, blue: red is 0x00 and gives
    // 0.0, blue is 0xFF and gives 1.0.
    const auto& colour = model.materials[0].pbrMetallicRoughness.baseColorFactor;
    EXPECT_NEAR(colour[0], 0.0, 1e-6);
    EXPECT_NEAR(colour[2], 1.0, 1e-6);
    // Game z forward becomes glTF's mirrored z.
    EXPECT_NEAR(model.nodes[0].translation[2], -2.25, 1e-6);

    auto obj = _backend->Get("/exports/" + _code + "/" + _code + ".obj");
    ASSERT_EQ(obj->status, 200);
    // The .obj names its material file without a directory, so the two have to be served side by
    // side under the same path.
    EXPECT_NE(obj->body.find("mtllib " + _code + ".mtl"), std::string::npos);
    EXPECT_EQ(_backend->Get("/exports/" + _code + "/" + _code + ".mtl")->status, 200);
    // Only the export's own files are served under its path. In the second request the escaped
    // slash keeps "../" out of sight until the path is decoded, and it must lead to the same 404.
    EXPECT_EQ(_backend->Get("/exports/" + _code + "/backend.sqlite3")->status, 404);
    EXPECT_EQ(_backend->Get("/exports/" + _code + "/..%2Fbackend.sqlite3")->status, 404);
}

TEST_P(HttpContractTest, TwoInstancesOnOneDatabaseServeTheSameRoomWithoutStaleAnswers) {
    // Shares only the database with the fixture's backend, so whatever one of them learns of the
    // other's changes has to come through it.
    BackendUnderTest second(_backend->DatabaseUrl(), {});
    ASSERT_EQ(PostBody("/brick-submit2", SubmitForm(_room, UuidA, Guest, "1")), "done");
    ASSERT_EQ(Bricks().size(), 1u);  // this instance now keeps the room's answer

    auto submitted = second.Post("/brick-submit2", SubmitForm(_room, UuidB, Guest, "2"));
    ASSERT_EQ(submitted->body, "done");
    // The kept answer had one brick; returning it unchanged would give one here instead of two.
    EXPECT_EQ(Bricks().size(), 2u);
    auto removed = second.Post("/remove-bricks", RemoveForm(_room, UuidA, Guest, "3"));
    ASSERT_EQ(removed->body, "done");
    const json bricks = Bricks();
    ASSERT_EQ(bricks.size(), 1u);
    EXPECT_EQ(bricks[0].at("uuid"), UuidB);

    auto locked = second.Post("/set-locked",
                              EncodeForm({{"room", _room}, {"userid", Owner}, {"locked", "True"}}));
    ASSERT_EQ(locked->body, "done");
    // The lock was set through the other instance after this one had accepted a submit for the
    // room, so a remembered "unlocked" would wrongly let the guest in.
    EXPECT_NE(PostBody("/brick-submit2", SubmitForm(_room, UuidA, Guest, "4")).find("permissions"),
              std::string::npos);
}

TEST_P(HttpContractTest, EveryDownloadAfterAChangeIsWhatAFreshBuildWouldAnswer) {
    // A fresh build: every stored record in the order the storage gives them.
    const auto fresh = [&] {
        FetchAnswerWriter writer;
        _backend->Storage().ForEachBrickRecord(
            _code, [&](std::string_view record) { writer.AddRecord(record); });
        return writer.Finish(Owner.substr(0, 8));
    };
    httplib::Client client("127.0.0.1", _backend->Port());
    client.set_decompress(false);
    // Compares whole texts and not parsed bricks, so the order of the records and the way numbers
    // are written count as well. The plain and the packed download are checked separately, because
    // one could be current while the other is stale. An ASSERT in here leaves only the lambda, not
    // the test.
    const auto expectFresh = [&](const std::string& step) {
        const std::string expected = fresh();
        auto plain = client.Get(("/fetch-bricks?room=" + _room).c_str());
        ASSERT_TRUE(plain) << step;
        EXPECT_EQ(plain->body, expected) << step;
        auto compressed =
            client.Get(("/fetch-bricks?room=" + _room).c_str(), {{"Accept-Encoding", "gzip"}});
        ASSERT_TRUE(compressed) << step;
        EXPECT_EQ(compressed->get_header_value("Content-Encoding"), "gzip") << step;
        EXPECT_EQ(testing::Gunzip(compressed->body), expected) << step;
    };
    const auto uuid = [](int i) {
        char text[37];
        // Spreads the ids out: 1 gives 00009e37 in the first group and 2 gives 00013c6e, while the
        // last group keeps the plain number. The unsigned factor matches what %08x expects.
        std::snprintf(text, sizeof(text), "%08x-0000-4000-8000-%012d", i * 40503u, i);
        return std::string(text);
    };
    // Enough bricks for several blocks of the kept answer.
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(PostBody("/brick-submit2", SubmitForm(_room, uuid(i), Owner, "1")), "done");
    }
    expectFresh("the first download builds the answer");
    BackendUnderTest second(_backend->DatabaseUrl(), {});
    struct Step {
        const char* what;
        BackendUnderTest* via;  // null: this instance
        std::string path;
        std::string form;
        bool download = true;  // false: the next change comes before the next download
    };
    // The order matters, as later steps build on earlier ones. Brick 5 is moved at time 2, so the
    // submit stamped 1.5 is too old to change it. The changes after the lock are the owner's and
    // still pass. The other instance's brick 902 is followed by a local change with no download
    // between, so patching the kept answer with the local change alone would lose 902. Brick 6 is
    // changed here at 4 and removed by the other instance at 5.
    const Step steps[] = {
        {"a brick moved", nullptr, "/brick-submit2", SubmitForm(_room, uuid(5), Owner, "2", "7.5")},
        {"a brick added", nullptr, "/brick-submit2", SubmitForm(_room, uuid(900), Owner, "2")},
        {"a brick removed", nullptr, "/remove-bricks", RemoveForm(_room, uuid(17), Owner, "2")},
        {"a submit older than the stored brick", nullptr, "/brick-submit2",
         SubmitForm(_room, uuid(5), Owner, "1.5", "-3")},
        {"a removal of a brick never stored", nullptr, "/remove-bricks",
         RemoveForm(_room, uuid(901), Owner, "2")},
        {"the room locked", nullptr, "/set-locked",
         EncodeForm({{"room", _room}, {"userid", Owner}, {"locked", "True"}})},
        {"a brick added by the other instance", &second, "/brick-submit2",
         SubmitForm(_room, uuid(902), Owner, "3"), false},
        {"then one here, before any download", nullptr, "/brick-submit2",
         SubmitForm(_room, uuid(6), Owner, "4", "1e-7")},
        {"a brick removed by the other instance", &second, "/remove-bricks",
         RemoveForm(_room, uuid(6), Owner, "5")},
    };
    for (const Step& step : steps) {
        auto result =
            step.via ? step.via->Post(step.path, step.form) : _backend->Post(step.path, step.form);
        ASSERT_TRUE(result) << step.what;
        // Even the outdated submit and the removal of a brick that never existed answer 200; they
        // must merely leave the download right.
        ASSERT_EQ(result->status, 200) << step.what << ": " << result->body;
        if (step.download) {
            expectFresh(step.what);
        }
    }
    // Several changes between two downloads, some to the same brick.
    for (int i = 0; i < 40; ++i) {
        // One number serves as both timestamp and x position, from 10 to 49, so each change is
        // newer than all before it and visible in the text. Bricks 0 to 6 are rewritten in turn;
        // brick 6, removed at time 5 in the last step, comes back at 16.
        const std::string at = std::to_string(10 + i);
        ASSERT_EQ(PostBody("/brick-submit2", SubmitForm(_room, uuid(i % 7), Owner, at, at)),
                  "done");
        if (i % 5 == 0) {
            // Every fifth round also removes a brick, eight in all, from 100 to 135, so additions,
            // moves and removals pile up before the one download that follows.
            ASSERT_EQ(PostBody("/remove-bricks", RemoveForm(_room, uuid(100 + i), Owner, at)),
                      "done");
        }
    }
    expectFresh("many changes in a row");
}

// Runs every test above once for each database and puts the storage's name into the test's name.
// gtest accepts only letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(BothDatabases, HttpContractTest,
                         ::testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         [](const auto& param) { return testing::StorageName(param.param); });

}  // namespace
}  // namespace tessellon
