// The real tessellon-backend program's restore command, beside a service on the same database.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "tests/services/backend/backend_process.h"
#include "tests/services/backend/http/backend_http_fixture.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

using nlohmann::json;
using testing::BackendProcess;
using testing::EncodeForm;
using testing::StorageKind;

// The room is created under this id, and the restore is expected to keep its change while undoing
// those sent under the other one.
const std::string Owner = "0123456789abcdef0123456789abcdef";
const std::string Griefer = "fedcba9876543210fedcba9876543210";

// Type, colour, rotation and the other two coordinates are fixed, so two submits of one uuid by
// the same user differ only in timestamp and x. A moved brick is therefore recognisable by its x
// alone.
std::string SubmitForm(const std::string& room, const std::string& uuid, const std::string& user,
                       const std::string& timestamp, const std::string& posx) {
    return testing::SubmitFormWith(room, uuid, user, timestamp,
                                   {.posx = posx,
                                    .posy = "2",
                                    .posz = "3",
                                    .roty = "0",
                                    .rotw = "1",
                                    .type = "2x2",
                                    .color = "-1"});
}

// Each test runs once per storage kind with its own folder and database. The service process and
// the command process meet only in that database, so what one sees of the other's work has passed
// through it.
class RestoreCommandTest : public ::testing::TestWithParam<StorageKind> {
protected:
    void SetUp() override {
        _dir = testing::FreshTempDir("restore");
        _database = testing::FreshDatabaseUrl(GetParam(), _dir);
    }

    // Both processes must get exactly these settings; with a different database the command would
    // not find the room the service created.
    std::vector<std::string> Settings() const {
        return {"--data", _dir.string(), "--database", _database};
    }

    // Runs `tessellon-backend restore ARGUMENTS... SETTINGS...`: its exit status and output.
    std::pair<std::optional<int>, std::string> Restore(std::vector<std::string> arguments) {
        // The subcommand has to come first, and the settings go last. So when a case ends in a
        // bare `--at`, the next word on the command line is `--data`.
        arguments.insert(arguments.begin(), "restore");
        for (const std::string& setting : Settings()) {
            arguments.push_back(setting);
        }
        BackendProcess command(arguments, true);
        std::string output = command.ReadAll();
        return {command.Wait(), output};
    }

    std::filesystem::path _dir;
    std::string _database;
};

TEST_P(RestoreCommandTest, RestoresBesideARunningServiceWhichThenServesTheRestoredRoom) {
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The number is then
    // known only from the first line the service prints.
    std::vector<std::string> arguments{"--listen", "127.0.0.1:0"};
    for (const std::string& setting : Settings()) {
        arguments.push_back(setting);
    }
    BackendProcess service(arguments);
    const int port = testing::PortOfReadinessLine(service.ReadLine());
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    // A failed request yields a text that matches no expected body, so the assertion on the answer
    // fails instead of a null result being dereferenced.
    const auto post = [&](const std::string& path, const std::string& form) {
        auto result = client.Post(path, form, "application/x-www-form-urlencoded");
        return result ? result->body : "<no answer>";
    };
    const std::string code =
        json::parse(post("/create-room",
                         EncodeForm({{"name", "Cmd"}, {"userid", Owner}, {"minorversion", "0.2"}})))
            .at("code");
    // The HTTP requests name the room with its version in front, while the restore command takes
    // the bare code.
    const std::string room = "v0.2-" + code;
    const auto bricks = [&] {
        auto fetched = client.Get(("/fetch-bricks?room=" + room).c_str());
        return fetched ? json::parse(fetched->body).at("bricks") : json();
    };
    const std::string uuidA = "11111111-0000-4000-8000-000000000001";
    const std::string uuidB = "11111111-0000-4000-8000-000000000002";
    // The restore time used below is 15. This submit at 10 lies before it and must survive; the
    // changes at 20 and 21 lie after it and must go.
    ASSERT_EQ(post("/brick-submit2", SubmitForm(room, uuidA, Owner, "10", "1")), "done");
    const json before = bricks();
    ASSERT_EQ(post("/brick-submit2", SubmitForm(room, uuidA, Griefer, "20", "7")), "done");
    ASSERT_EQ(post("/brick-submit2", SubmitForm(room, uuidB, Griefer, "21", "8")), "done");
    // Without a download at this point, the comparison after the restore would not show that the
    // service notices a change made by another process.
    ASSERT_NE(bricks(), before);  // and the service keeps this download

    // One option is given as two words and the other with an equals sign, so both spellings are
    // exercised.
    const auto [status, output] = Restore({"--room", code, "--at=15"});
    ASSERT_EQ(status, 0) << output;
    // On success the whole output has to parse as one JSON value, so a stray line printed by the
    // command would make this throw.
    const json answer = json::parse(output);
    // Brick A is put back from x = 7 to x = 1, which counts as placed. Brick B did not exist at
    // 15, which counts as removed.
    EXPECT_EQ(answer.at("placed"), 1);
    EXPECT_EQ(answer.at("removed"), 1);
    EXPECT_EQ(bricks(), before);
    // The service goes on taking changes after the restore.
    ASSERT_EQ(post("/brick-submit2",
                   SubmitForm(room, uuidB, Owner,
                              std::to_string(answer.at("time").get<double>() + 1), "9")),
              "done");
    // The submit above is stamped one second after the time the restore reported, because a stamp
    // like 22 would be older than the restore and lose. Brick B then joins brick A, which makes
    // two.
    EXPECT_EQ(bricks().size(), 2u);
}

TEST_P(RestoreCommandTest, RefusesBadArgumentsAndUnknownRoomsWithAClearLine) {
    // Status 2 stands for arguments that are refused as written, and status 1 for a well-formed
    // request that cannot be carried out.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    };
    // No room exists in the fresh database, yet the time far in the future is expected to be
    // answered with "after now": the time is judged before the room is looked up. In the last case
    // `--data` follows `--at` and must not be taken as its value.
    const Case cases[] = {
        {{"--room", "123456"}, 2, "usage"},
        {{"--at", "1"}, 2, "usage"},
        {{"--room", "12ab56", "--at", "1"}, 2, "--room"},
        {{"--room", "123456", "--at", "yesterday"}, 2, "--at"},
        {{"--room", "123456", "--at", "99999999999"}, 1, "after now"},
        {{"--room", "123456", "--at", "1"}, 1, "no such room"},
        {{"--room", "123456", "--at", "1", "--nonsense", "x"}, 2, "unknown option"},
        {{"--room", "123456", "--at"}, 2, "needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::StorageName(GetParam()) + std::string(" ") + c.arguments[0]);
        const auto [status, output] = Restore(c.arguments);
        EXPECT_EQ(status, c.status) << output;
        // The text may stand anywhere in the output, so the wording around it can change without
        // breaking the test.
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, RestoreCommandTest,
                         ::testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         [](const auto& param) { return testing::StorageName(param.param); });

}  // namespace
}  // namespace tessellon
