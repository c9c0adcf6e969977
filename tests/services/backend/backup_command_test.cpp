// Backups of a running service: `tessellon-backend backup --to` under write load and the
// service started on its file, the scheduled backups of a running service, the refusals, and
// pg_dump / pg_restore for a PostgreSQL database.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "services/backend/storage/open_storage.h"
#include "tests/services/backend/backend_process.h"
#include "tests/services/backend/http/backend_http_fixture.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

namespace fs = std::filesystem;
using testing::BackendProcess;
using testing::EncodeForm;

// The user id that creates the rooms and submits the bricks in these tests, so a removal sent with
// it comes from the room's own creator.
const std::string Owner = "0123456789abcdef0123456789abcdef";

// Only the uuid tells one brick from another: the x position repeats every 100 bricks, so i = 250
// gives "50.5" just as i = 50 does. The number passed after the owner is i + 1, which starts at 1.
std::string SubmitForm(const std::string& room, const std::string& uuid, int i) {
    return testing::SubmitFormWith(room, uuid, Owner, std::to_string(i + 1),
                                   {.posx = std::to_string(i % 100) + ".5",
                                    .posy = "0.1",
                                    .posz = "2",
                                    .roty = "0",
                                    .rotw = "1",
                                    .color = "-1"});
}

// A service process on `database`, and its port.
std::unique_ptr<BackendProcess> StartService(const fs::path& data, const std::string& database,
                                             int& port, std::vector<std::string> more = {}) {
    // Port 0 lets the system pick a free port, so two services can run in one test without
    // colliding. The real port is known only from the readiness line.
    std::vector<std::string> arguments = {"--listen",    "127.0.0.1:0", "--data",
                                          data.string(), "--database",  database};
    arguments.insert(arguments.end(), more.begin(), more.end());
    auto process = std::make_unique<BackendProcess>(arguments);
    // Waits for the first line, up to ReadLine's 20 seconds. The port stays 0 when no readiness
    // line came, so callers assert that it is above 0 before they connect.
    port = testing::PortOfReadinessLine(process->ReadLine());
    return process;
}

// The room name the other requests use: the code from the answer behind the version sent in the
// form, so code 123456 gives "v0.2-123456". Empty when the request got no answer; an answer
// without a code throws and fails the test.
std::string CreateRoom(int port) {
    httplib::Client client("127.0.0.1", port);
    auto created =
        client.Post("/create-room",
                    EncodeForm({{"name", "Backup"}, {"userid", Owner}, {"minorversion", "0.2"}}),
                    "application/x-www-form-urlencoded");
    return created ? "v0.2-" + nlohmann::json::parse(created->body).at("code").get<std::string>()
                   : "";
}

// The uuids of the bricks the service hands out for the room. A failed request gives an empty set,
// which the caller then counts as every brick lost, so it cannot pass unnoticed.
std::set<std::string> StoredUuids(int port, const std::string& room) {
    httplib::Client client("127.0.0.1", port);
    auto fetched = client.Get(("/fetch-bricks?room=" + room).c_str());
    std::set<std::string> stored;
    if (fetched) {
        const nlohmann::json answer = nlohmann::json::parse(fetched->body);
        for (const auto& brick : answer.at("bricks")) {
            stored.insert(brick.at("uuid").get<std::string>());
        }
    }
    return stored;
}

// The status is null when the command did not end in time. A null never equals an expected number,
// so a hanging command fails the comparison.
struct CommandOutcome {
    std::optional<int> status;
    std::string output;  // standard output and error
};

// Reads the output to its end before waiting for the exit: a child that fills the pipe would block
// on its write and never exit if nobody read from it.
CommandOutcome RunBackup(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "backup");
    BackendProcess process(arguments, /*withErrors=*/true);
    CommandOutcome outcome;
    outcome.output = process.ReadAll();
    outcome.status = process.Wait();
    return outcome;
}

// Clients keep submitting while the backup runs, and each brick answered "done" before the command
// started must be in the copy. Bricks answered during the backup may be in it or not.
TEST(BackupCommandTest, ABackupUnderWriteLoadRestoresEveryBrickAnsweredDoneBeforeItBegan) {
    const fs::path dir = testing::FreshTempDir("backup-load");
    const std::string database = "sqlite:" + (dir / "live.sqlite3").string();
    int port = 0;
    auto service = StartService(dir / "data", database, port);
    ASSERT_GT(port, 0);
    const std::string room = CreateRoom(port);
    ASSERT_FALSE(room.empty());

    std::mutex mutex;
    std::vector<std::string> done;
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    // Each client has its own connection and its own first uuid group, so no two submit the same
    // brick: t = 2 and i = 15 give 00000002-0000-4000-8000-000000000015. That is 36 characters,
    // and the buffer has one more for the terminating null.
    for (int t = 0; t < 6; ++t) {
        clients.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            for (int i = 0; !stop; ++i) {
                char uuid[37];
                std::snprintf(uuid, sizeof uuid, "%08d-0000-4000-8000-%012d", t, i);
                auto result = client.Post("/brick-submit2", SubmitForm(room, uuid, i),
                                          "application/x-www-form-urlencoded");
                // Recorded only once the answer has arrived, so a brick can be stored for a moment
                // before it is counted here.
                if (result && result->body == "done") {
                    std::lock_guard lock(mutex);
                    done.emplace_back(uuid);
                }
            }
        });
    }
    auto answered = [&] {
        std::lock_guard lock(mutex);
        return done.size();
    };
    // Running out of time does not fail here; the backup still runs, and the check for 1000 bricks
    // below reports the shortfall.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answered() < 1000 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Counted before the command starts. The clients only append to the list, so its first
    // beforeBackup entries stay exactly the bricks answered by now.
    const std::size_t beforeBackup = answered();
    const fs::path backup = dir / "backup.sqlite3";
    const CommandOutcome outcome = RunBackup({"--database", database, "--to", backup.string()});
    const std::size_t afterBackup = answered();
    stop = true;
    // Joined before the first assertion that can leave the test, since destroying a thread that is
    // still joinable ends the whole program. After this the list can be read without the lock.
    for (auto& client : clients) client.join();
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("written to " + backup.string()), std::string::npos)
        << outcome.output;
    EXPECT_GE(beforeBackup, 1000u);

    int restoredPort = 0;
    auto restored = StartService(dir / "restored", "sqlite:" + backup.string(), restoredPort);
    ASSERT_GT(restoredPort, 0);
    const std::set<std::string> stored = StoredUuids(restoredPort, room);
    std::size_t lost = 0;
    for (std::size_t i = 0; i < beforeBackup; ++i) lost += stored.count(done[i]) == 0;
    EXPECT_EQ(lost, 0u) << "of " << beforeBackup << " bricks answered before the backup";
    // Each of the six clients can have one brick stored whose answer was not yet counted. With
    // 1500 answered after the backup, the copy may hold up to 1506.
    EXPECT_LE(stored.size(), afterBackup + 6) << "bricks that were never submitted";
}

TEST(BackupCommandTest, RefusalsAreOneLineWithTheirStatusAndKeepAnOlderBackup) {
    const fs::path dir = testing::FreshTempDir("backup-refusals");
    const std::string database = "sqlite:" + (dir / "live.sqlite3").string();
    {
        // The service only has to create the database. Leaving this block kills its process, so
        // the commands below work on a file that no service has open.
        int port = 0;
        auto service = StartService(dir / "data", database, port);
        ASSERT_GT(port, 0);
    }
    const fs::path good = dir / "good.sqlite3";
    ASSERT_EQ(RunBackup({"--database", database, "--to", good.string()}).status, 0);
    const auto goodSize = fs::file_size(good);
    // A plain file that one case uses as if it were a directory, so the target below it cannot be
    // created.
    std::ofstream(dir / "file") << "x";

    // The expected exit status, 1 when a file or database cannot be used and 2 when the arguments
    // or the kind of database are refused, with a piece of the message.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* line;
    };
    // Several cases name the good backup as their target, so the size check after the loop shows
    // that a refused command left it as it was.
    const Case cases[] = {
        {{"--database", database, "--to", (dir / "no" / "b.sqlite3").string()}, 1, "cannot write"},
        {{"--database", database, "--to", (dir / "file" / "b.sqlite3").string()},
         1,
         "cannot write"},
        {{"--database", "sqlite:" + (dir / "none.sqlite3").string(), "--to", good.string()},
         1,
         "no SQLite database at"},
        {{"--database", "postgresql:///tessellon", "--to", good.string()}, 2, "pg_dump"},
        {{"--database", database}, 2, "--to FILE is required"},
        {{"--to", good.string(), "--database"}, 2, "--database needs a value"},
    };
    for (const Case& c : cases) {
        const CommandOutcome outcome = RunBackup(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << outcome.output;
        EXPECT_NE(outcome.output.find(c.line), std::string::npos) << outcome.output;
        // Exactly one line break means that the message is a single line, with no usage text or
        // second error after it.
        EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1)
            << outcome.output;
    }
    EXPECT_EQ(fs::file_size(good), goodSize);
    // The missing parent directory must not be created along the way either.
    EXPECT_FALSE(fs::exists(dir / "no"));
}

// Whenever the signal lands, the target must be complete or absent, and no partial file may stay
// behind.
TEST(BackupCommandTest, AStopSignalInTheMiddleLeavesEitherTheWholeBackupOrNoFileAtAll) {
    const fs::path dir = testing::FreshTempDir("backup-signal");
    const fs::path database = dir / "live.sqlite3";
    {
        // The block closes the storage before the backup processes open the same file.
        auto storage = OpenStorage("sqlite:" + database.string());
        std::vector<StorageChange> changes{
            CreateRoomChange{{"123456", "Big", Owner, "0.2", false}, 1}};
        // Enough bricks for the copy to take a while, so that a signal has a chance to land inside
        // it.
        for (int i = 0; i < 60000; ++i) {
            SubmitBrickChange submit{"123456", Owner, {}, 1.0};
            char uuid[37];
            std::snprintf(uuid, sizeof uuid, "5e5e5e5e-0000-4000-8000-%012d", i);
            submit.brick.uuid = uuid;
            submit.brick.type = "4x2";
            changes.push_back(std::move(submit));
        }
        storage->Apply(changes);
    }
    bool cancelledOnce = false;
    // Signals from early (before the program blocks them) to late (after the copy), until
    // one lands while pages are copied.
    for (int delayMs = 5; delayMs <= 300 && !cancelledOnce; delayMs += 15) {
        // The delays run 5, 20, 35 and so on up to 290, at most twenty tries. Each has its own
        // target, so a finished copy from one try cannot hide a missing one in the next.
        const fs::path target = dir / ("b" + std::to_string(delayMs) + ".sqlite3");
        BackendProcess backup(
            {"backup", "--database", "sqlite:" + database.string(), "--to", target.string()},
            /*withErrors=*/true);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        backup.Signal(SIGTERM);
        const std::string output = backup.ReadAll();
        const std::optional<int> status = backup.Wait();
        ASSERT_TRUE(status.has_value());
        // Success means the signal came too late to stop the copy, so all 60000 bricks must be
        // there.
        if (*status == 0) {
            auto copy = OpenStorage("sqlite:" + target.string());
            EXPECT_EQ(copy->CountBricks("123456"), 60000) << delayMs;
        } else {
            // A signal that kills the program early also gives a status other than 0, but without
            // this message, so it does not count as a cancelled copy.
            cancelledOnce |= output.find("cancelled") != std::string::npos;
            EXPECT_FALSE(fs::exists(target)) << delayMs << ": " << output;
        }
        // Checked after both outcomes, since a finished backup must not leave its working file
        // either.
        for (const auto& entry : fs::directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos)
                << delayMs << ": " << entry.path();
        }
    }
    EXPECT_TRUE(cancelledOnce) << "no signal landed in the middle of a copy";
}

// Waits for three backups while only two are kept, so at least one must have been deleted by the
// end.
TEST(BackupCommandTest, TheServiceBacksItselfUpOnScheduleAndKeepsTheNewest) {
    const fs::path dir = testing::FreshTempDir("backup-schedule");
    const fs::path folder = dir / "backups";
    BackendProcess service(
        {"--listen", "127.0.0.1:0", "--data", (dir / "data").string(), "--backup-every", "1s",
         "--backup-dir", folder.string(), "--backup-keep", "2"},
        /*withErrors=*/true);
    int written = 0;
    int port = 0;
    std::string room;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A line that does not come within 5 seconds reads as empty and adds nothing; the loop then
    // goes on until its own deadline.
    while (written < 3 && std::chrono::steady_clock::now() < deadline) {
        const std::string line = service.ReadLine(std::chrono::seconds(5));
        if (port == 0) port = testing::PortOfReadinessLine(line);
        // The port stays set after the readiness line, so the text is checked too. Otherwise each
        // later line would create another room.
        if (port > 0 && line.find("listening on") != std::string::npos) {
            room = CreateRoom(port);
            ASSERT_FALSE(room.empty());
        }
        written += line.find("backup written to " + folder.string()) != std::string::npos;
    }
    // The service is stopped before the folder is listed, so no backup can be written or deleted
    // during the count.
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(), 0);
    ASSERT_EQ(written, 3);

    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(folder)) kept.push_back(entry.path());
    // A directory is listed in no particular order. Sorting by name puts the newest backup last,
    // which is the one restored below.
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), 2u);
    int restoredPort = 0;
    auto restored = StartService(dir / "restored", "sqlite:" + kept[1].string(), restoredPort);
    ASSERT_GT(restoredPort, 0);
    httplib::Client client("127.0.0.1", restoredPort);
    auto info = client.Post("/room-info", EncodeForm({{"room", room}}),
                            "application/x-www-form-urlencoded");
    ASSERT_TRUE(info);
    // The room was created while the service ran, so finding its name shows that the newest backup
    // holds live data and not just an empty database.
    EXPECT_EQ(nlohmann::json::parse(info->body).value("name", ""), "Backup") << info->body;
}

TEST(BackupCommandTest, AServiceWhoseBackupsCannotRunRefusesToStart) {
    const fs::path dir = testing::FreshTempDir("backup-unusable");
    std::ofstream(dir / "file") << "x";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--backup-every", "6h", "--backup-dir", (dir / "file").string()},
         "--backup-dir: cannot use " + (dir / "file").string()},
        {{"--backup-every", "6 hours"}, "--backup-every: expected a duration"},
    };
    for (const auto& [flags, line] : cases) {
        std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--data",
                                              (dir / "data").string()};
        arguments.insert(arguments.end(), flags.begin(), flags.end());
        // A service that started after all would keep its output open until ReadAll times out, and
        // Wait would then give null instead of 2.
        BackendProcess service(arguments, /*withErrors=*/true);
        EXPECT_NE(service.ReadAll().find(line), std::string::npos) << line;
        EXPECT_EQ(service.Wait(), 2) << line;
    }
}

// pg_dump and pg_restore of the server the test run started (the same version).
std::string PostgresTool(const std::string& name) {
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql")) {
        const fs::path tool = entry.path() / "bin" / name;
        if (fs::exists(tool)) return tool.string();
    }
    // With no such tool in any version directory, the bare name leaves the search to the shell's
    // PATH.
    return name;
}

// Compares what a client downloads before the dump and after the restore, so the test does not
// depend on how the tables look.
TEST(PostgresBackupTest, ADumpRestoredIntoAFreshDatabaseServesTheSameDownload) {
    const fs::path dir = testing::FreshTempDir("pg-dump");
    std::string room;
    std::string download;
    std::string database;
    {
        // Lives only in this block, so the original service is gone before the dump is taken. The
        // room, download and database address are declared outside because they are needed
        // afterwards.
        testing::BackendUnderTest original(testing::StorageKind::Postgres);
        database = original.DatabaseUrl();
        room = "v0.2-" + original.CreateRoom(Owner);
        for (int i = 0; i < 50; ++i) {
            char uuid[37];
            std::snprintf(uuid, sizeof uuid, "d0d0d0d0-0000-4000-8000-%012d", i);
            auto submitted = original.Post("/brick-submit2", SubmitForm(room, uuid, i));
            ASSERT_TRUE(submitted && submitted->body == "done");
        }
        // Removes brick number 7 of 0 to 49, so the dump also has to carry a removal and 49 bricks
        // remain.
        auto removed = original.Post(
            "/remove-bricks", EncodeForm({{"brickid", "d0d0d0d0-0000-4000-8000-000000000007"},
                                          {"room", room},
                                          {"userid", Owner},
                                          {"timestamp", "100"}}));
        ASSERT_TRUE(removed && removed->body == "done");
        auto fetched = original.Get("/fetch-bricks?room=" + room + "&userid=" + Owner);
        ASSERT_TRUE(fetched);
        download = fetched->body;

        // backup --to names the tool for this database.
        const CommandOutcome refused =
            RunBackup({"--database", database, "--to", (dir / "b.sqlite3").string()});
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.output.find("pg_dump"), std::string::npos) << refused.output;
    }
    const fs::path dump = dir / "tessellon.dump";
    // The custom format is one that pg_restore reads. The single quotes keep the shell from
    // splitting the path or the database address, or acting on characters in them.
    const std::string dumpCommand = PostgresTool("pg_dump") + " --format=custom --file='" +
                                    dump.string() + "' '" + database + "'";
    ASSERT_EQ(std::system(dumpCommand.c_str()), 0) << dumpCommand;

    const std::string fresh = testing::FreshDatabaseUrl(testing::StorageKind::Postgres, dir);
    // Without the original owners, the restored objects belong to the user who connects, so the
    // restore does not need the same roles.
    const std::string restoreCommand =
        PostgresTool("pg_restore") + " --no-owner --dbname='" + fresh + "' '" + dump.string() + "'";
    ASSERT_EQ(std::system(restoreCommand.c_str()), 0) << restoreCommand;
    testing::BackendUnderTest restored(fresh, BackendSettings{});
    auto fetched = restored.Get("/fetch-bricks?room=" + room + "&userid=" + Owner);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->body, download);
    // Two empty downloads would also be equal, so the count shows that there were bricks to
    // compare.
    EXPECT_EQ(nlohmann::json::parse(fetched->body).at("bricks").size(), 49u);
}

}  // namespace
}  // namespace tessellon
