// The room history and the restore over real HTTP, against both databases.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

#include "platform/engine/log.h"
#include "tests/services/backend/http/backend_http_fixture.h"

namespace tessellon {
namespace {

using nlohmann::json;
using testing::BackendUnderTest;
using testing::EncodeForm;
using testing::RemoveForm;
using testing::StorageKind;
using testing::SubmitForm;

// Drives a backend over real HTTP and compares what a room holds, and what its history lists,
// before and after edits, refused requests and restores. Each test starts with a new backend and
// one room created by Owner. The helpers Post, Bricks and Restore all act on that room. Edits
// carry small hand-picked times, such as 10 or 22, so that a restore time can be placed between
// them. A restore is stamped with the real clock, which puts it after those edits.
const std::string Owner = "0123456789abcdef0123456789abcdef";
// Its first eight characters differ from Owner's, so the shortened ids in the history still tell
// the two users apart.
const std::string Griefer = "fedcba9876543210fedcba9876543210";
const std::string UuidA = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
const std::string UuidB = "6fa459ea-ee8a-4ca4-894e-db77e160355e";
const std::string UuidC = "9a0e1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b";

// Seconds since the Unix epoch with the fraction kept, the scale on which the service stamps a
// restore and judges whether a time lies in the future.
double Now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Inside tessellon the plain name testing means tessellon::testing, so GoogleTest's own names need
// the leading colons here.
class RoomHistoryHttpTest : public ::testing::TestWithParam<StorageKind> {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        _backend = std::make_unique<BackendUnderTest>(GetParam());
        _code = _backend->CreateRoom(Owner);
        // The same room goes by two names: the bare code in /rooms/ paths, and the code behind the
        // "v0.2-" prefix in edit forms and in /fetch-bricks.
        _room = "v0.2-" + _code;
    }

    // A failed ASSERT leaves this helper but not the test that called it, so the test runs on with
    // the failure recorded.
    void Post(const std::string& path, const std::string& form) {
        auto result = _backend->Post(path, form);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->body, "done") << path;
    }

    // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value;
    // without an answer the caller gets a null json. JSON arrays compare element by element, so
    // comparing two results also compares the order of the bricks.
    json Bricks() {
        auto result = _backend->Get("/fetch-bricks?room=" + _room);
        EXPECT_TRUE(result);
        return result ? json::parse(result->body).at("bricks") : json();
    }

    // Hands back the raw result unchecked, because some callers expect a refusal.
    httplib::Result Restore(const std::string& time, const std::string& user = Owner) {
        return _backend->Post("/rooms/" + _code + "/restore",
                              EncodeForm({{"userid", user}, {"time", time}}));
    }

    std::unique_ptr<BackendUnderTest> _backend;
    std::string _code;
    std::string _room;
};

TEST_P(RoomHistoryHttpTest, HistoryComesInPagesNewestFirstWithShortIdsOnly) {
    Post("/brick-submit2", SubmitForm(_room, UuidA, Owner, "10"));
    Post("/brick-submit2", SubmitForm(_room, UuidB, Griefer, "11"));
    Post("/remove-bricks", RemoveForm(_room, UuidA, Griefer, "12"));

    // With three edits and a page size of 2, page 1 holds times 12 and 11, and page 2 holds time
    // 10.
    auto first = _backend->Get("/rooms/" + _code + "/history?size=2");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    const json page = json::parse(first->body);
    EXPECT_EQ(page.at("total"), 3);
    EXPECT_EQ(page.at("page"), 1);
    ASSERT_EQ(page.at("entries").size(), 2u);
    // The whole object is compared, so an extra or missing field fails too. The entry must carry
    // the brick's type although the removal above passes none.
    EXPECT_EQ(page["entries"][0],
              json::parse(R"({"time":12,"user":"fedcba98","kind":"remove","uuid":")" + UuidA +
                          R"(","type":"4x2"})"));
    EXPECT_EQ(page["entries"][1].at("kind"), "submit");
    EXPECT_EQ(page["entries"][1].at("uuid"), UuidB);
    // The whole user id proves ownership here, so it never shows.
    EXPECT_EQ(first->body.find(Owner), std::string::npos);
    EXPECT_EQ(first->body.find(Griefer), std::string::npos);

    const json second =
        json::parse(_backend->Get("/rooms/" + _code + "/history?page=2&size=2")->body);
    ASSERT_EQ(second.at("entries").size(), 1u);
    EXPECT_EQ(second["entries"][0].at("user"), "01234567");
    EXPECT_EQ(second["entries"][0].at("time"), 10);
    // A page past the end is an empty list and not an error.
    EXPECT_TRUE(
        json::parse(_backend->Get("/rooms/" + _code + "/history?page=9")->body)["entries"].empty());
}

TEST_P(RoomHistoryHttpTest, BadPathsAndPagingAreRefusedClearly) {
    struct Case {
        std::string pathAndQuery;
        int status;
        const char* says;
    };
    const std::string history = "/rooms/" + _code + "/history";
    // Each text in the last column must occur in the answer, so a refusal has to name the
    // parameter at fault. 99999999999 does not fit in 32 bits, and %zz is no valid percent escape.
    // A malformed room code gets the same answer as an unknown one.
    const Case cases[] = {
        {history + "?page=0", 400, "page"},
        {history + "?page=-3", 400, "page"},
        {history + "?page=two", 400, "page"},
        {history + "?size=0", 400, "size"},
        {history + "?size=501", 400, "size"},
        {history + "?size=1.5", 400, "size"},
        {history + "?page=99999999999", 400, "page"},
        {history + "?page=%zz", 400, "Error"},
        {"/rooms/654321/history", 404, "no such room"},
        {"/rooms/12ab56/history", 404, "no such room"},
        {"/rooms/" + _code + "/other", 404, "no such path"},
        {"/rooms/" + _code, 404, "no such path"},
        {"/rooms/" + _code + "/restore", 405, "POST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pathAndQuery);
        auto result = _backend->Get(c.pathAndQuery);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_NE(result->body.find(c.says), std::string::npos) << result->body;
    }
    // The history path takes no POST, just as the restore path above takes no GET.
    auto posted = _backend->Post(history, "");
    EXPECT_EQ(posted->status, 405);
}

TEST_P(RoomHistoryHttpTest, OnlyTheOwnerRestoresAndTheDownloadFollowsTheRestoreAndItsUndo) {
    Post("/brick-submit2", SubmitForm(_room, UuidA, Owner, "10", "0.1", "-16776961"));
    Post("/brick-submit2", SubmitForm(_room, UuidB, Owner, "11", "0.2", "-65536"));
    const json before = Bricks();

    // Three kinds of damage, all later than time 15: A is removed, B is overwritten with other
    // values, and C is new.
    Post("/remove-bricks", RemoveForm(_room, UuidA, Griefer, "20"));
    Post("/brick-submit2", SubmitForm(_room, UuidB, Griefer, "21", "3.5", "-1"));
    Post("/brick-submit2", SubmitForm(_room, UuidC, Griefer, "22"));
    const json griefed = Bricks();  // also makes the service keep this download
    // If the damage did not show in the download, the comparisons below would prove nothing.
    ASSERT_NE(griefed, before);

    auto refused = Restore("15", Griefer);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_NE(refused->body.find("permissions"), std::string::npos);
    // The refusal must leave the room as it was, not merely answer 403.
    EXPECT_EQ(Bricks(), griefed);

    // Time 15 falls between the owner's last edit at 11 and the first damage at 20. A and B are
    // therefore placed again, which makes 2, and C is removed, which makes 1.
    auto restored = Restore("15");
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->status, 200) << restored->body;
    const json answer = json::parse(restored->body);
    EXPECT_EQ(answer.at("result"), "done");
    EXPECT_EQ(answer.at("placed"), 2);
    EXPECT_EQ(answer.at("removed"), 1);
    EXPECT_EQ(Bricks(), before);

    // The answer gives the time under which the restore itself was recorded, and the undo below
    // needs it.
    const double stamp = answer.at("time").get<double>();
    EXPECT_NEAR(stamp, Now(), 60);
    // Undoing is a restore to just before the first restore: a hundredth of a second earlier is
    // still long after time 22, so the damaged state comes back. std::to_string writes six
    // decimals, enough to keep that difference.
    auto undone = Restore(std::to_string(stamp - 0.01));
    ASSERT_EQ(undone->status, 200) << undone->body;
    EXPECT_EQ(Bricks(), griefed);
    const json history = json::parse(_backend->Get("/rooms/" + _code + "/history")->body);
    // Five submitted edits, three changes by the restore and three by its undo: a restore adds
    // entries to the history and erases none.
    EXPECT_EQ(history.at("total"), 5 + 3 + 3);
    EXPECT_EQ(history["entries"][0].at("user"), "01234567");
}

TEST_P(RoomHistoryHttpTest, RestoreRefusesTheFutureAndBadInputAndEmptiesARoomBeforeItExisted) {
    Post("/brick-submit2", SubmitForm(_room, UuidA, Owner, "10"));
    struct Case {
        std::string form;
        int status;
        const char* says;
    };
    // "nan" deserves its own case because common number parsers accept it, and comparing it with
    // the present time is false either way, so a plain "after now" test would not catch it. The
    // last two cases show that a malformed user id and an absent one are both refused by name.
    const Case cases[] = {
        {EncodeForm({{"userid", Owner}, {"time", std::to_string(Now() + 3600)}}), 400, "after now"},
        {EncodeForm({{"userid", Owner}}), 400, "time"},
        {EncodeForm({{"userid", Owner}, {"time", "soon"}}), 400, "time"},
        {EncodeForm({{"userid", Owner}, {"time", "nan"}}), 400, "time"},
        {EncodeForm({{"userid", "x"}, {"time", "1"}}), 400, "userid"},
        {EncodeForm({{"time", "1"}}), 400, "userid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        auto result = _backend->Post("/rooms/" + _code + "/restore", c.form);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_NE(result->body.find(c.says), std::string::npos) << result->body;
    }
    // None of the refused restores may have touched the one brick.
    EXPECT_EQ(Bricks().size(), 1u);
    // The form is valid here, so the 404 comes from the room code alone.
    auto unknown =
        _backend->Post("/rooms/654321/restore", EncodeForm({{"userid", Owner}, {"time", "1"}}));
    EXPECT_EQ(unknown->status, 404);

    // Time 1 is before the first edit at 10, when the room held nothing, so the restore succeeds
    // and removes the brick.
    auto emptied = Restore("1");
    ASSERT_EQ(emptied->status, 200) << emptied->body;
    EXPECT_TRUE(Bricks().empty());
}

// Runs every TEST_P above once per database, with the storage's name as the suffix of the test
// name.
INSTANTIATE_TEST_SUITE_P(BothDatabases, RoomHistoryHttpTest,
                         ::testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         [](const auto& param) { return testing::StorageName(param.param); });

}  // namespace
}  // namespace tessellon
