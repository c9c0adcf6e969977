// Online backups of a SQLite database: a consistent copy while another connection writes, and
// failures that leave the target as it was.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "platform/engine/log.h"
#include "services/backend/storage/open_storage.h"
#include "services/backend/storage/sqlite_backup.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

namespace fs = std::filesystem;

// Backs up a live SQLite database and checks both the copy and the folder it lands in. The fixture
// fills a source with 2000 bricks and makes an empty output folder. One test copies while a writer
// thread keeps committing and compares the copy with the commits known before and after; the
// others make the backup fail or cancel it, then check the error text, the bytes of an older
// backup and the names left in the folder.
constexpr const char* Code = "123456";
constexpr const char* Owner = "owner00000001";

std::string UuidOf(int i) {
    char uuid[37];
    std::snprintf(uuid, sizeof uuid, "bacc0000-0000-4000-8000-%012d", i);
    return uuid;
}

// The numbers run from first to first + count - 1. Callers pass ranges that don't overlap, so each
// change places a new brick and one timestamp serves for all.
std::vector<StorageChange> Submits(int first, int count) {
    std::vector<StorageChange> changes;
    for (int i = first; i < first + count; ++i) {
        SubmitBrickChange submit{Code, Owner, {}, 1.0};
        submit.brick.uuid = UuidOf(i);
        submit.brick.type = "4x2";
        submit.brick.color = -16777216 + i;
        submit.brick.posX = static_cast<float>(i) * 0.05f;
        changes.push_back(std::move(submit));
    }
    return changes;
}

// Opens the file as a storage of its own, so a backup counts only if it can be opened and read
// like the live database.
std::set<std::string> StoredUuids(const fs::path& database) {
    std::set<std::string> uuids;
    auto storage = OpenStorage("sqlite:" + database.string());
    storage->ForEachBrick(Code, [&](const BrickValues& brick) { uuids.insert(brick.uuid); });
    return uuids;
}

std::string Contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The names in a folder, so that a stray partial file shows.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class SqliteBackupTest : public ::testing::Test {
protected:
    // The out folder starts empty, so whatever is listed there later came from a backup.
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        _dir = testing::FreshTempDir("sqlite-backup");
        _source = _dir / "live.sqlite3";
        _storage = OpenStorage("sqlite:" + _source.string());
        const std::vector<StorageChange> room{
            CreateRoomChange{{Code, "My World", Owner, "0.2", false}, 1}};
        _storage->Apply(room);
        _storage->Apply(Submits(0, 2000));
        fs::create_directories(_dir / "out");
    }

    fs::path _dir;
    fs::path _source;
    std::unique_ptr<BackendStorage> _storage;
};

TEST_F(SqliteBackupTest, ACopyTakenWhileTheServiceWritesHoldsEveryCommitBeforeItAndFinishes) {
    std::mutex mutex;
    std::vector<std::string> committed;
    std::atomic<bool> stop{false};
    std::atomic<bool> giveUp{false};  // a copy restarted by every commit would never end
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::thread writer([&] {
        for (int next = 2000; !stop; next += 10) {
            // After 30 seconds this cancels the copy, so an endless one fails the test instead of
            // hanging it.
            giveUp = std::chrono::steady_clock::now() > deadline;
            _storage->Apply(Submits(next, 10));
            // Recorded only once Apply has returned, so the list never names a brick whose batch
            // is still being written.
            std::lock_guard lock(mutex);
            for (int i = next; i < next + 10; ++i) committed.push_back(UuidOf(i));
        }
    });
    while (true) {
        std::lock_guard lock(mutex);
        if (committed.size() >= 200) break;
    }
    // Read before the copy starts: each brick counted here must be in it.
    std::size_t committedBefore = 0;
    {
        std::lock_guard lock(mutex);
        committedBefore = committed.size();
    }
    // Page by page with pauses, so that many commits land in the middle of the copy: each
    // would restart a copy that read the database afresh at every step.
    SqliteBackupOptions slow;
    slow.pagesPerStep = 1;
    slow.pause = std::chrono::microseconds(200);
    slow.cancel = &giveUp;
    const fs::path target = _dir / "out" / "backup.sqlite3";
    const SqliteBackupResult result = BackupSqliteDatabase(_source, target, slow);
    std::size_t committedAfter = 0;
    {
        std::lock_guard lock(mutex);
        committedAfter = committed.size();
    }
    // Stopped and joined before the first ASSERT, which returns on failure: destroying a thread
    // that was not joined would end the whole test program.
    stop = true;
    writer.join();
    ASSERT_TRUE(result.ok) << result.error;
    // Batches add ten, so more than ten extra means at least two were recorded during the copy.
    EXPECT_GT(committedAfter, committedBefore + 10) << "the writer was held up by the copy";
    EXPECT_EQ(result.bytes, static_cast<std::int64_t>(fs::file_size(target)));
    // One self-contained file, nothing left beside it.
    EXPECT_EQ(Names(_dir / "out"), std::set<std::string>{"backup.sqlite3"});

    // Opened only after the folder was listed, since SQLite may put files of its own beside an
    // open database.
    const std::set<std::string> restored = StoredUuids(target);
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(restored.count(UuidOf(i))) << UuidOf(i);
    for (std::size_t i = 0; i < committedBefore; ++i) {
        ASSERT_TRUE(restored.count(committed[i])) << committed[i];
    }
    // A snapshot: whole commits of ten, nothing after the copy ended.
    EXPECT_EQ((restored.size() - 2000) % 10, 0u);
    EXPECT_LE(restored.size(), 2000 + committedAfter);
}

TEST_F(SqliteBackupTest, AFailedBackupLeavesTheTargetAsItWasAndNoPartialFile) {
    const fs::path out = _dir / "out";
    const fs::path good = out / "good.sqlite3";
    ASSERT_TRUE(BackupSqliteDatabase(_source, good).ok);
    const std::string goodBytes = Contents(good);
    // Lacks the header that a SQLite file starts with, so it is refused as a database.
    std::ofstream(_dir / "not-a-database") << std::string(8192, 'x');

    struct Case {
        const char* label;
        fs::path source;
        fs::path target;
        const char* error;
    };
    // The first four pair a sound source with a target that must not or cannot be written. The
    // last two pair an unusable source with the good backup as target, which has to survive the
    // attempt.
    const Case cases[] = {
        {"missing folder", _source, _dir / "missing" / "b.sqlite3", "cannot write"},
        {"path through a file", _source, good / "b.sqlite3", "cannot write"},
        {"a folder", _source, out, "it is a folder"},
        {"the database itself", _source, _source, "it is the database itself"},
        {"no database", _dir / "nothing.sqlite3", good, "no SQLite database at"},
        {"not a database", _dir / "not-a-database", good, "not a database"},
    };
    for (const Case& c : cases) {
        const SqliteBackupResult result = BackupSqliteDatabase(c.source, c.target);
        EXPECT_FALSE(result.ok) << c.label;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.label << ": " << result.error;
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << c.label;
        EXPECT_EQ(Contents(good), goodBytes) << c.label;
        EXPECT_EQ(Names(out), std::set<std::string>{"good.sqlite3"}) << c.label;
    }
    // The case that aimed the backup at its own source must not have harmed it.
    EXPECT_EQ(StoredUuids(_source).size(), 2000u);
}

TEST_F(SqliteBackupTest, ACopyThatFailsTheIntegrityCheckNeverReplacesAnOlderGoodOne) {
    const fs::path good = _dir / "out" / "good.sqlite3";
    ASSERT_TRUE(BackupSqliteDatabase(_source, good).ok);
    const std::string goodBytes = Contents(good);
    // While the WAL still held pages, an intact newer copy there could stand in for the page
    // spoiled below.
    _storage.reset();  // checkpoints the WAL into the file

    // Garbage over the header of a b-tree page in the middle: the pages still copy, the
    // check finds the damage.
    const std::int64_t pages = static_cast<std::int64_t>(fs::file_size(_source)) / 4096;
    {
        // Opened for reading as well, because opening for writing alone would empty the file.
        std::fstream file(_source, std::ios::in | std::ios::out | std::ios::binary);
        // The division drops any remainder before the multiplication, so the write starts exactly
        // on a page: 301 pages would give 150 * 4096 = 614400.
        file.seekp(pages / 2 * 4096);
        file << std::string(64, '\x55');
    }
    const SqliteBackupResult result = BackupSqliteDatabase(_source, good);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("integrity check"), std::string::npos) << result.error;
    EXPECT_EQ(Contents(good), goodBytes);
    EXPECT_EQ(Names(_dir / "out"), std::set<std::string>{"good.sqlite3"});
}

TEST_F(SqliteBackupTest, ACancelledBackupLeavesNothing) {
    // Set before the call, so the outcome doesn't hang on timing.
    std::atomic<bool> cancel{true};
    SqliteBackupOptions options;
    options.cancel = &cancel;
    const SqliteBackupResult result =
        BackupSqliteDatabase(_source, _dir / "out" / "b.sqlite3", options);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("cancelled"), std::string::npos) << result.error;
    EXPECT_TRUE(Names(_dir / "out").empty());
}

TEST(SqlitePathOfUrlTest, NamesTheFileOfASqliteUrlOnly) {
    EXPECT_EQ(SqlitePathOfUrl("sqlite:/srv/backend.sqlite3"), "/srv/backend.sqlite3");
    // A URL without a path names no file and gives nothing, as does one of another kind of
    // database.
    EXPECT_EQ(SqlitePathOfUrl("sqlite:"), std::nullopt);
    EXPECT_EQ(SqlitePathOfUrl("postgresql://u@h/db"), std::nullopt);
}

}  // namespace
}  // namespace tessellon
