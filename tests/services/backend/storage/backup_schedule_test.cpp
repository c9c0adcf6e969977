// Scheduled backups: names that sort by time, pruning only after a success, and a schedule
// that goes on after a failure.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/engine/log.h"
#include "services/backend/storage/backup_schedule.h"
#include "services/backend/storage/open_storage.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drops the folders but keeps the order, so a listing can be compared with a plain list of
// expected names.
std::vector<std::string> FileNames(const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const fs::path& path : paths) names.push_back(path.filename().string());
    return names;
}

// Sets up a small live database and an empty backup folder beside it. Constructing a
// BackupSchedule starts its work: it clears leftovers at once and then makes backups at the given
// interval until it is destroyed.
class BackupScheduleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        _dir = testing::FreshTempDir("backup-schedule");
        _source = _dir / "live.sqlite3";
        _folder = _dir / "backups";
        fs::create_directories(_folder);
        // The storage is local to this function and closes when it ends, so no connection is open
        // when a test copies the file or moves it away.
        auto storage = OpenStorage("sqlite:" + _source.string());
        // This one room is what a test later looks for in a backup to show that real content was
        // copied.
        const std::vector<StorageChange> room{
            CreateRoomChange{{"123456", "My World", "owner00000001", "0.2", false}, 1}};
        storage->Apply(room);
    }

    BackupSchedule::Options Options(std::chrono::milliseconds every, int keep) {
        return {_source, _folder, every, keep, {}};
    }

    // Backups of the past, older than any the schedule writes now.
    void PlantOldBackups(std::initializer_list<const char*> names) {
        // The contents are no database at all. That is enough, because listing and pruning go by
        // the file names.
        for (const char* name : names) std::ofstream(_folder / name) << "old";
    }

    fs::path _dir;
    fs::path _source;
    fs::path _folder;
};

TEST(BackupScheduleNameTest, NamesSortAsTheirTimes) {
    using namespace std::chrono;
    // The last second of a year is chosen because the next one changes the year, month, day and
    // time together: 20261231T235959 is followed by 20270101T000000.
    const sys_seconds newYear = sys_days{2026y / 12 / 31} + 23h + 59min + 59s;
    // Milliseconds take three digits, so 10 ms is written 010. The fixed width is what makes
    // comparing the names as text agree with comparing the times.
    const std::vector<system_clock::time_point> times = {
        newYear,      newYear + 1ms,       newYear + 999ms,
        newYear + 1s, newYear + 1s + 10ms, newYear + days{40}};
    EXPECT_EQ(BackupSchedule::FileNameAt(times[0]), "backend-20261231T235959.000Z.sqlite3");
    EXPECT_EQ(BackupSchedule::FileNameAt(times[3]), "backend-20270101T000000.000Z.sqlite3");
    for (std::size_t i = 1; i < times.size(); ++i) {
        // Strictly less, so two times one millisecond apart must also get different names.
        EXPECT_LT(BackupSchedule::FileNameAt(times[i - 1]), BackupSchedule::FileNameAt(times[i]))
            << i;
    }
}

TEST_F(BackupScheduleTest, ASuccessRemovesTheOldestBeyondTheKeptNumberAndNothingElse) {
    PlantOldBackups({"backend-20250101T000000.000Z.sqlite3", "backend-20250102T000000.000Z.sqlite3",
                     "backend-20250103T000000.000Z.sqlite3"});
    // The second of these files shares both the prefix and the extension of a real backup. Only
    // the full pattern with a time in it may mark a file as one to prune.
    std::ofstream(_folder / "notes.txt") << "the operator's";
    std::ofstream(_folder / "backend-manual.sqlite3") << "the operator's";
    // With an hour between backups the schedule makes none of its own during the test, so the
    // explicit run is the only one. Three old files and one new make four; keeping 2 removes the
    // first two days of January.
    BackupSchedule schedule(Options(1h, 2));
    const SqliteBackupResult result = schedule.RunOnce();
    ASSERT_TRUE(result.ok) << result.error;

    const std::vector<fs::path> kept = BackupSchedule::Backups(_folder);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].filename(), "backend-20250103T000000.000Z.sqlite3");
    // The new name depends on the clock, so it is only checked to sort after the start of 2026.
    EXPECT_GT(kept[1].filename().string(), "backend-2026");
    EXPECT_TRUE(fs::exists(_folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(_folder / "backend-manual.sqlite3"));
    // Opening the copy as a storage and finding the room shows that it is a usable database, not
    // merely a file with the right name.
    auto restored = OpenStorage("sqlite:" + kept[1].string());
    EXPECT_TRUE(restored->FindRoom("123456"));
}

TEST_F(BackupScheduleTest, AFailureIsLoggedRemovesNothingAndTheNextBackupStillRuns) {
    const std::vector<std::string> old = {"backend-20250101T000000.000Z.sqlite3",
                                          "backend-20250102T000000.000Z.sqlite3"};
    PlantOldBackups({old[0].c_str(), old[1].c_str()});
    // With the live database moved away, the scheduled backups fail until it is put back.
    fs::rename(_source, _dir / "away.sqlite3");
    LogCapture log;
    // Held by pointer so that the test can stop the schedule before its final look at the folder.
    auto schedule = std::make_unique<BackupSchedule>(Options(50ms, 2));
    auto errors = [&] {
        int count = 0;
        for (const auto& line : log.Lines()) {
            count += line.level == LogLevel::Error &&
                     line.text.find("scheduled backup failed") != std::string::npos;
        }
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Two failures are awaited because the second shows that the schedule outlived the first. The
    // deadline is shared with the later wait, so both together take about ten seconds at most.
    while (errors() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(errors(), 2);
    EXPECT_EQ(FileNames(BackupSchedule::Backups(_folder)), old);

    fs::rename(_dir / "away.sqlite3", _source);
    // The oldest file disappears only once a backup has succeeded and pruning has run. Calling
    // front() is valid because the folder starts with two backups and pruning leaves two.
    while (BackupSchedule::Backups(_folder).front().filename() == old[0] &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    schedule.reset();  // between a backup and its pruning there are three
    const std::vector<fs::path> kept = BackupSchedule::Backups(_folder);
    ASSERT_EQ(kept.size(), 2u);
    // At one backup every 50 ms several may have run by now, so the older of the two kept may be
    // the second old file or a new one. Only the absence of the first is certain.
    EXPECT_NE(kept.front().filename(), old[0]);
}

TEST_F(BackupScheduleTest, StartingRemovesPartialFilesOfBackupsThatWereKilledOnly) {
    const std::string name = "backend-20250101T000000.000Z.sqlite3";
    const std::string dead = "." + name + ".partial-999999999-0";  // above any process id
    // The process id is part of a partial file's name. This test's own id belongs to a running
    // process, so that file could be a copy still being written and must stay.
    const std::string alive = "." + name + ".partial-" + std::to_string(getpid()) + "-0";
    // The journal that SQLite keeps beside a database goes together with its dead copy. The last
    // name carries a process id too, but it is not that of a backup, so it is left alone.
    for (const std::string& file :
         {dead, dead + "-journal", alive, std::string("notes.partial-1-0")}) {
        std::ofstream(_folder / file) << "half a copy";
    }
    // The checks follow directly, so the leftovers must be gone by the time the constructor
    // returns.
    BackupSchedule schedule(Options(1h, 2));
    EXPECT_FALSE(fs::exists(_folder / dead));
    EXPECT_FALSE(fs::exists(_folder / (dead + "-journal")));
    EXPECT_TRUE(fs::exists(_folder / alive));
    EXPECT_TRUE(fs::exists(_folder / "notes.partial-1-0"));
}

}  // namespace
}  // namespace tessellon
