/*
 * Drives the SQLite key-value store against real files in a temporary folder that each test gets
 * anew. A test typically writes through one store, ends it by Save, by destruction or by killing
 * the process, then opens the same path again to see what reached the disk. Other tests spoil the
 * file or its rows first, or pass paths that cannot hold a database, and check the returned error,
 * the warnings logged and the fallback to memory.
 */
#include "platform/storage/sqlite_key_value_store.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine/log.h"
#include "temp_folder.h"

namespace tessellon {
namespace {

class SqliteKeyValueStoreTest : public ::testing::Test {
protected:
    // Moves the store out of the result, so the caller owns it and decides when it is destroyed. A
    // failed open is only recorded here, and the caller then holds null.
    std::unique_ptr<SqliteKeyValueStore> Open() {
        auto opened = SqliteKeyValueStore::Open(file);
        EXPECT_NE(opened.store, nullptr) << opened.error;
        return std::move(opened.store);
    }

    // Uses a connection of its own, so a test can plant rows that the store's setters would not
    // write. The ASSERT leaves only this helper, not the test that called it.
    void Exec(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error != nullptr ? error : "");
        // Runs on success too, when error is still null; sqlite3_free ignores null.
        sqlite3_free(error);
        sqlite3_close(db);
    }

    TempFolder folder;
    // Must stay below folder: members are initialised in declaration order, and this one reads
    // folder.
    std::filesystem::path file = folder.Path() / "settings.sqlite";
};

TEST_F(SqliteKeyValueStoreTest, SavedValuesSurviveAKilledProcess) {
    // One byte goes from child to parent: whether Save succeeded. Waiting for it also keeps the
    // parent from killing the child before the save is done.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not run on into the test framework, so it leaves only by _exit or by the
    // signal. A failed expectation in it would be lost with its copy of the process, hence the
    // byte.
    if (child == 0) {
        close(ready[0]);
        auto opened = SqliteKeyValueStore::Open(file);
        char saved = 0;
        if (opened.store != nullptr) {
            opened.store->SetInt("player_scale", 7);
            opened.store->SetFloat("movement_speed", 0.75f);
            opened.store->SetString("nickname", "Builder");
            saved = opened.store->Save() ? 1 : 0;
        }
        if (write(ready[1], &saved, 1) != 1) {
            _exit(2);
        }
        // Killed here, with the store still open: no destructor, no clean close.
        while (true) {
            pause();
        }
    }
    // With the parent's write end closed, a child that dies early makes read return 0 instead of
    // blocking for good.
    close(ready[1]);
    char saved = 0;
    ASSERT_EQ(read(ready[0], &saved, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone before the file is opened again. WIFSIGNALED tells the
    // kill from an _exit(2).
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(saved, 1);

    auto store = Open();
    EXPECT_EQ(store->GetInt("player_scale"), 7);
    EXPECT_EQ(store->GetFloat("movement_speed"), 0.75f);
    EXPECT_EQ(store->GetString("nickname"), "Builder");
}

TEST_F(SqliteKeyValueStoreTest, ClosingSavesWhatIsLeft) {
    // The temporary store dies at the end of this statement, so the value has to reach the file
    // without a Save call before the next line opens it.
    Open()->SetInt("tutorial_played", 1);
    EXPECT_EQ(Open()->GetInt("tutorial_played"), 1);
}

TEST_F(SqliteKeyValueStoreTest, SaveWritesOnlyWhatChangedSoTwoStoresShareAFile) {
    auto first = Open();
    first->SetInt("render_distance", 12);
    ASSERT_TRUE(first->Save());

    auto second = Open();
    EXPECT_EQ(second->GetInt("render_distance"), 12);
    second->SetString("nickname", "Other");
    ASSERT_TRUE(second->Save());

    // The first store was opened before nickname was written. Rewriting the whole file from its
    // own entries would lose that row, so this save has to add brick_shininess alone.
    first->SetInt("brick_shininess", 3);
    ASSERT_TRUE(first->Save());
    first.reset();
    second.reset();

    auto reopened = Open();
    EXPECT_EQ(reopened->GetInt("render_distance"), 12);
    EXPECT_EQ(reopened->GetString("nickname"), "Other");
    EXPECT_EQ(reopened->GetInt("brick_shininess"), 3);
}

TEST_F(SqliteKeyValueStoreTest, AnUnreadableFileIsMovedAsideAndReplaced) {
    {
        std::ofstream junk(file, std::ios::binary);
        // Filler without the header that starts every SQLite database, so it cannot be opened as
        // one.
        junk << std::string(4096, 'x');
    }
    LogCapture log;
    auto store = Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning, "moved to"), 1);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "settings.sqlite.unreadable"));
    EXPECT_FALSE(store->HasKey("anything"));
    store->SetInt("kept", 1);
    ASSERT_TRUE(store->Save());
    store.reset();
    EXPECT_EQ(Open()->GetInt("kept"), 1);
}

TEST_F(SqliteKeyValueStoreTest, RowsItDoesNotWriteReadAsMissing) {
    // This open also creates the entries table that the raw INSERT below needs.
    Open()->SetInt("good", 1);
    // The number 4294967296 is 2^32, too large for a 32-bit int, and 1e300 is beyond the largest
    // float, about 3.4e38. The other rows have an unknown kind or a value whose type does not fit
    // their kind.
    Exec(
        "INSERT INTO entries (key, kind, value) VALUES "
        "('unknown_kind', 9, 1), ('int_as_text', 1, 'abc'), ('too_big', 1, 4294967296), "
        "('float_as_blob', 2, x'00'), ('text_as_int', 3, 5), ('float_too_big', 2, 1e300)");
    LogCapture log;
    auto store = Open();
    // One warning covers all six rows, rather than one for each.
    EXPECT_EQ(log.Count(LogLevel::Warning, "6 entries"), 1);
    EXPECT_EQ(store->GetInt("good"), 1);
    for (const char* key : {"unknown_kind", "int_as_text", "too_big", "float_as_blob",
                            "text_as_int", "float_too_big"}) {
        EXPECT_FALSE(store->HasKey(key)) << key;
    }
}

TEST_F(SqliteKeyValueStoreTest, FoldersAreMadeAndBadPathsFailClearly) {
    const auto nested = folder.Path() / "a" / "b" / "store.sqlite";
    auto opened = SqliteKeyValueStore::Open(nested);
    ASSERT_NE(opened.store, nullptr) << opened.error;
    EXPECT_TRUE(std::filesystem::exists(nested));

    { std::ofstream plain(folder.Path() / "plain-file"); }
    // A plain file stands where a parent folder is needed, so the folder cannot be made, and the
    // error has to name the path.
    auto underFile = SqliteKeyValueStore::Open(folder.Path() / "plain-file" / "store.sqlite");
    EXPECT_EQ(underFile.store, nullptr);
    EXPECT_NE(underFile.error.find("plain-file"), std::string::npos) << underFile.error;

    std::filesystem::create_directory(folder.Path() / "a-folder");
    auto onFolder = SqliteKeyValueStore::Open(folder.Path() / "a-folder");
    EXPECT_EQ(onFolder.store, nullptr);
    EXPECT_FALSE(onFolder.error.empty());

    EXPECT_EQ(SqliteKeyValueStore::Open({}).store, nullptr);
}

TEST_F(SqliteKeyValueStoreTest, TheUserStoreFallsBackToMemory) {
    EXPECT_EQ(UserKeyValueStorePath(file), file);

    auto store = OpenUserKeyValueStore(file);
    store->SetInt("x", 1);
    store.reset();
    EXPECT_EQ(Open()->GetInt("x"), 1);

    { std::ofstream plain(folder.Path() / "plain-file"); }
    LogCapture log;
    // The same obstacle as in the path test, but this function returns a working store where Open
    // gives null.
    auto fallback = OpenUserKeyValueStore(folder.Path() / "plain-file" / "settings.sqlite");
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "kept in memory only"), 1);
    fallback->SetInt("x", 2);
    EXPECT_EQ(fallback->GetInt("x"), 2);
    EXPECT_TRUE(fallback->Save());
}

}  // namespace
}  // namespace tessellon
