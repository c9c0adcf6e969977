// The brick history and the restore, run against SQLite and a real PostgreSQL server alike.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "services/backend/storage/backend_storage.h"
#include "services/backend/storage/open_storage.h"
#include "services/backend/storage/postgres_connection.h"
#include "services/backend/storage/sqlite_connection.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

using testing::StorageKind;

// The room is created under this user, who alone may restore it. The other user places and removes
// bricks while the room is unlocked.
constexpr const char* Owner = "owner00000001";
constexpr const char* Griefer = "griefer000002";
constexpr const char* Code = "123456";
// The moment at which restores are made unless a test says otherwise. It is later than nearly all
// the stamps used here, so a restore normally comes last in the history.
constexpr double Now = 1000;

// Pads the number with zeros to twelve digits, so 7 ends in 000000000007 and uuid order equals
// number order. A non-negative int has at most ten digits, so the padding length cannot underflow.
std::string Uuid(int n) {
    std::string digits = std::to_string(n);
    return "aaaaaaaa-0000-4000-8000-" + std::string(12 - digits.size(), '0') + digits;
}

// Each test runs on a fresh database holding one room. Changes go in through Apply, and the
// outcome is read back as downloadable records, as history entries or as counts. Tests that need a
// database in an older or damaged state edit it through a second, raw connection.
class BrickHistoryTest : public ::testing::TestWithParam<StorageKind> {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        _dir = testing::FreshTempDir("history");
        _url = testing::FreshDatabaseUrl(GetParam(), _dir);
        _storage = OpenStorage(_url);
        // Goes through the same Apply as the tests' changes, so the storage must be open first.
        // Creating the room adds nothing to the brick history, which is why later counts start
        // from zero.
        ASSERT_EQ(Apply(CreateRoomChange{{Code, "My World", Owner, "0.2", false}, 1}).outcome,
                  ChangeOutcome::Done);
    }

    // Sends a batch of one. Results come back one per change and in order, so the first is the
    // answer; at() throws should there be none.
    ChangeResult Apply(StorageChange change) {
        const std::vector<StorageChange> changes{std::move(change)};
        return _storage->Apply(changes).at(0);
    }

    // A brick whose every value differs from the next one's.
    static SubmitBrickChange Submit(int n, double timestamp, const char* user = Owner,
                                    float shift = 0) {
        SubmitBrickChange change{Code, user, {}, timestamp};
        BrickValues& b = change.brick;
        b.uuid = Uuid(n);
        b.type = n % 2 == 0 ? "4x2" : "2x2";
        // Type, material, colour, x, z and client id are derived from n, so a mix-up between two
        // bricks or two columns shows in the records. For n = 1 the colour is -16776239, which
        // also covers negative numbers.
        b.matId = n % 3;
        b.color = -16777216 + n * 977;
        // Most multiples of 0.1 have no exact binary form, so a value rounded on its way through
        // the database comes back as different text. The shift moves a brick that is submitted
        // again under the same number.
        b.posX = 0.1f * static_cast<float>(n) + shift;
        // Negative zero compares equal to zero, so a lost sign would go unnoticed in a comparison
        // of numbers. It can be caught in the exact text of a record.
        b.posY = -0.0f;
        // Very small values make sure that no column cuts off digits after a fixed number of
        // places.
        b.posZ = 1e-7f * static_cast<float>(n);
        b.rotX = 0.5f;
        b.rotY = -0.5f;
        b.rotZ = 0.5f;
        b.rotW = 0.5f + shift;
        b.headClientId = n;
        return change;
    }
    static RemoveBrickChange Remove(int n, double timestamp, const char* user = Owner) {
        return {Code, user, Uuid(n), timestamp};
    }

    // Every stored record, in uuid order: the exact text a client downloads.
    std::vector<std::string> Records() {
        // Each record arrives as a view, so it is copied into a string of its own that outlives
        // the callback.
        std::vector<std::string> records;
        _storage->ForEachBrickRecord(
            Code, [&](std::string_view record) { records.emplace_back(record); });
        return records;
    }

    // `at` chooses the past state to return to, while `now` is the time stamped on the changes the
    // restore makes. A test that restores twice passes a later `now` the second time.
    ChangeResult Restore(double at, const char* user = Owner, double now = Now) {
        return Apply(RestoreRoomChange{Code, user, at, now});
    }

    std::filesystem::path _dir;
    std::string _url;
    std::unique_ptr<BackendStorage> _storage;
};

TEST_P(BrickHistoryTest, KeepsEveryAcceptedChangeNewestFirstAndNothingElse) {
    ASSERT_EQ(Apply(Submit(1, 10)).outcome, ChangeOutcome::Done);
    ASSERT_EQ(Apply(Submit(2, 11, Griefer)).outcome, ChangeOutcome::Done);
    ASSERT_EQ(Apply(Remove(1, 12, Griefer)).outcome, ChangeOutcome::Done);
    // Neither a submit older than the stored change nor a refused one is history.
    ASSERT_EQ(Apply(Submit(2, 5)).outcome, ChangeOutcome::Done);
    // The two stale changes are answered differently: the submit at 5 reports success although the
    // stored stamp is 11, while the removal at 4 is called outdated. Neither leaves an entry.
    ASSERT_EQ(Apply(Remove(2, 4)).outcome, ChangeOutcome::Outdated);
    // In a locked room the owner may still build, as the batch below does, while the other user is
    // refused.
    ASSERT_EQ(Apply(SetLockedChange{Code, Owner, true}).outcome, ChangeOutcome::Done);
    ASSERT_EQ(Apply(Submit(3, 13, Griefer)).outcome, ChangeOutcome::NotPermitted);
    // A batch of several keeps their order.
    const std::vector<StorageChange> batch{Submit(4, 14), Submit(4, 15, Owner, 1), Remove(4, 16)};
    for (const ChangeResult& result : _storage->Apply(batch)) {
        ASSERT_EQ(result.outcome, ChangeOutcome::Done);
    }

    struct Expected {
        double time;
        const char* user;
        HistoryKind kind;
        int brick;
        const char* type;
    };
    // Three single changes and the batch of three make six entries. A removal carries no type of
    // its own, yet its entry shows the type of the brick it took away.
    const Expected expected[] = {
        {16, Owner, HistoryKind::Remove, 4, "4x2"},   {15, Owner, HistoryKind::Submit, 4, "4x2"},
        {14, Owner, HistoryKind::Submit, 4, "4x2"},   {12, Griefer, HistoryKind::Remove, 1, "2x2"},
        {11, Griefer, HistoryKind::Submit, 2, "4x2"}, {10, Owner, HistoryKind::Submit, 1, "2x2"},
    };
    EXPECT_EQ(_storage->CountHistory(Code), 6);
    const std::vector<HistoryEntry> all = _storage->RoomHistory(Code, 0, 100);
    ASSERT_EQ(all.size(), std::size(expected));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i].time, expected[i].time);
        EXPECT_EQ(all[i].userId, expected[i].user);
        EXPECT_EQ(all[i].kind, expected[i].kind);
        EXPECT_EQ(all[i].uuid, Uuid(expected[i].brick));
        EXPECT_EQ(all[i].type, expected[i].type);
    }
    // Pages are slices of the same order.
    const std::vector<HistoryEntry> page = _storage->RoomHistory(Code, 2, 3);
    // The second argument skips entries and the third limits them. Skipping 2 of the times 16, 15,
    // 14, 12, 11, 10 and taking 3 gives 14, 12, 11.
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0].time, 14);
    EXPECT_EQ(page[2].time, 11);
    // Skipping exactly as many entries as exist is no error; the page is simply empty.
    EXPECT_TRUE(_storage->RoomHistory(Code, 6, 3).empty());
    EXPECT_EQ(_storage->CountHistory("654321"), 0);
}

TEST_P(BrickHistoryTest, ABatchLargerThanAnyStatementKeepsEveryEntryInSubmitOrder) {
    // More rows than the largest statement holds, with rows left for each smaller one and a
    // few beyond them; a brick submitted twice and removed in between stays in order too.
    constexpr int Bricks = 256 + 64 + 16 + 4 + 3;
    std::vector<StorageChange> batch;
    // The sum above is 343, so these stamps run from 100 to 442 and the two changes added
    // afterwards, at 500 and 501, are the latest.
    for (int n = 0; n < Bricks; ++n) {
        batch.push_back(Submit(n, 100 + n));
    }
    batch.push_back(Remove(7, 500));
    // The shift of 2 makes brick 7 end up with values other than its first ones, so a restore to
    // an earlier time has something to put back.
    batch.push_back(Submit(7, 501, Owner, 2));
    for (const ChangeResult& result : _storage->Apply(batch)) {
        ASSERT_EQ(result.outcome, ChangeOutcome::Done);
    }
    ASSERT_EQ(_storage->CountHistory(Code), Bricks + 2);
    // The limit is higher than the expected 345 entries, so a surplus entry would show up in the
    // size.
    const std::vector<HistoryEntry> all = _storage->RoomHistory(Code, 0, Bricks + 10);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(Bricks + 2));
    EXPECT_EQ(all[0].time, 501);
    EXPECT_EQ(all[0].kind, HistoryKind::Submit);
    EXPECT_EQ(all[1].time, 500);
    EXPECT_EQ(all[1].kind, HistoryKind::Remove);
    for (int n = 0; n < Bricks; ++n) {
        // The newest entry comes first and two later changes stand before the plain submits. So
        // brick 0 is at index 344, the very last, and brick 342 is at index 2.
        const HistoryEntry& entry = all[static_cast<std::size_t>(Bricks + 1 - n)];
        ASSERT_EQ(entry.uuid, Uuid(n)) << n;
        ASSERT_EQ(entry.time, 100 + n) << n;
    }
    // The values of the brick the batch placed last are the ones a restore brings back.
    const std::vector<std::string> after = Records();
    // An entry stamped exactly at the chosen moment still belongs to the restored state. Restoring
    // to 501 therefore keeps the final submit and changes no record.
    ASSERT_EQ(Restore(501).outcome, ChangeOutcome::Done);
    EXPECT_EQ(Records(), after);
    const ChangeResult back = Restore(499, Owner, Now + 1);
    ASSERT_EQ(back.outcome, ChangeOutcome::Done);
    // At 499 brick 7 had not yet been removed and still had its first values. It is present now
    // with shifted ones, so it is placed again and nothing is removed.
    EXPECT_EQ(back.restoredPlaced, 1);
    EXPECT_EQ(back.restoredRemoved, 0);
}

TEST_P(BrickHistoryTest, RestoreBringsBackTheExactEarlierRoomAndCanItselfBeUndone) {
    // These stamps run from 11 to 16 and the move that follows is at 20. The restore to 25 must
    // therefore keep the moved position of brick 2, not its first one.
    for (int n = 1; n <= 6; ++n) {
        ASSERT_EQ(Apply(Submit(n, 10 + n)).outcome, ChangeOutcome::Done);
    }
    ASSERT_EQ(Apply(Submit(2, 20, Owner, 0.25f)).outcome, ChangeOutcome::Done);  // moved
    const std::vector<std::string> before = Records();

    // The griefer takes two away, moves one and adds two.
    const std::vector<StorageChange> grief{Remove(1, 30, Griefer), Remove(5, 31, Griefer),
                                           Submit(3, 32, Griefer, 2), Submit(7, 33, Griefer),
                                           Submit(8, 34, Griefer)};
    for (const ChangeResult& result : _storage->Apply(grief)) {
        ASSERT_EQ(result.outcome, ChangeOutcome::Done);
    }
    const std::vector<std::string> griefed = Records();
    ASSERT_NE(griefed, before);

    // The moment 25 lies between the owner's last change at 20 and the first hostile one at 30.
    const ChangeResult restored = Restore(25);
    ASSERT_EQ(restored.outcome, ChangeOutcome::Done);
    EXPECT_EQ(restored.restoredPlaced, 3);   // 1 and 5 back, 3 moved back
    EXPECT_EQ(restored.restoredRemoved, 2);  // 7 and 8
    EXPECT_EQ(restored.restoredAt, Now);
    // A revision above zero says that the room really changed; a restore with nothing to do
    // reports 0.
    EXPECT_GT(restored.roomRevision, 0);
    EXPECT_EQ(Records(), before);
    // Three placed and two removed bricks give five entries, one for each brick touched. They
    // carry the time of the restore and the user who asked for it, not those of the original
    // changes.
    const std::vector<HistoryEntry> newest = _storage->RoomHistory(Code, 0, 5);
    for (const HistoryEntry& entry : newest) {
        EXPECT_EQ(entry.time, Now);
        EXPECT_EQ(entry.userId, Owner);
        EXPECT_TRUE(entry.kind == HistoryKind::RestoreSubmit ||
                    entry.kind == HistoryKind::RestoreRemove);
    }
    // Restoring to a moment within the earlier state changes nothing more.
    EXPECT_EQ(Restore(24, Owner, Now + 1).restoredPlaced, 0);

    // Undone: back to just before the restore.
    const ChangeResult undone = Restore(Now - 0.5, Owner, Now + 2);
    // The moment 999.5 lies after the last hostile change at 34 and before the restore at 1000.
    // Going back there moves brick 3 again, places 7 and 8, and removes 1 and 5.
    ASSERT_EQ(undone.outcome, ChangeOutcome::Done);
    EXPECT_EQ(undone.restoredPlaced, 3);
    EXPECT_EQ(undone.restoredRemoved, 2);
    EXPECT_EQ(Records(), griefed);

    // Later changes obey the restore's stamp like any other: an older one loses.
    EXPECT_EQ(Apply(Remove(7, Now + 1.5, Griefer)).outcome, ChangeOutcome::Outdated);
    // The second restore was stamped 1002. The removal at 1001.5 is older and loses, while this
    // one at 1003 is newer and counts.
    EXPECT_EQ(Apply(Remove(7, Now + 3, Owner)).outcome, ChangeOutcome::Done);
}

TEST_P(BrickHistoryTest, RestoreBeforeTheRoomExistedEmptiesItAndOnlyTheOwnerMayRestore) {
    // The other user places the bricks here, so the refusal that follows shows that restoring
    // depends on owning the room, not on having built in it.
    for (int n = 1; n <= 3; ++n) {
        ASSERT_EQ(Apply(Submit(n, 10 + n, Griefer)).outcome, ChangeOutcome::Done);
    }
    const std::vector<std::string> before = Records();
    EXPECT_EQ(Restore(0, Griefer).outcome, ChangeOutcome::NotPermitted);
    EXPECT_EQ(Apply(RestoreRoomChange{"654321", Owner, 0, Now}).outcome, ChangeOutcome::NoSuchRoom);
    EXPECT_EQ(Records(), before);
    // Refused restores must leave no trace: the three entries are those of the submits.
    EXPECT_EQ(_storage->CountHistory(Code), 3);

    // Time 0 lies before the first submit at 11, so no brick belongs to the restored state and all
    // three go.
    const ChangeResult emptied = Restore(0);
    ASSERT_EQ(emptied.outcome, ChangeOutcome::Done);
    EXPECT_EQ(emptied.restoredRemoved, 3);
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(_storage->CountBricks(Code), 0);
    const std::vector<HistoryEntry> newest = _storage->RoomHistory(Code, 0, 1);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0].kind, HistoryKind::RestoreRemove);
    // The entry still tells which type of brick was removed, as it does for an ordinary removal.
    EXPECT_FALSE(newest[0].type.empty());
    // An empty room restored to its emptiness changes nothing and tells no revision.
    const ChangeResult again = Restore(0, Owner, Now + 1);
    EXPECT_EQ(again.restoredRemoved, 0);
    EXPECT_EQ(again.roomRevision, 0);
}

TEST_P(BrickHistoryTest, RestoreOutranksBricksStampedByAClockThatRunsAhead) {
    ASSERT_EQ(Apply(Submit(1, 10)).outcome, ChangeOutcome::Done);
    // This brick is stamped 1050, while the restore below is made at 1000.
    ASSERT_EQ(Apply(Submit(2, Now + 50, Griefer)).outcome, ChangeOutcome::Done);
    const ChangeResult restored = Restore(20);
    ASSERT_EQ(restored.outcome, ChangeOutcome::Done);
    // The later stamp wins, so a restore stamped 1000 would lose to the brick at 1050. It
    // therefore takes a time beyond the newest stamp in the room instead of the one it was given.
    EXPECT_GT(restored.restoredAt, Now + 50);
    EXPECT_EQ(_storage->CountBricks(Code), 1);
    // Undone just before it, the brick ahead is back.
    EXPECT_EQ(Restore(std::nextafter(restored.restoredAt, 0.0), Owner, Now + 60).restoredPlaced, 1);
    // The restore's stamp may lie only a hair above 1050, so the undo goes back by the smallest
    // step a double allows. A larger step could land before the brick was placed and miss it.
    EXPECT_EQ(_storage->CountBricks(Code), 2);
}

TEST_P(BrickHistoryTest, AChangeTheDatabaseRefusesLeavesNeitherBrickNorHistory) {
    // PostgreSQL refuses text that is not UTF-8 (SQLite stores it): brick and history go
    // together either way.
    SubmitBrickChange bad = Submit(2, 1);
    // The byte 0xff occurs nowhere in valid UTF-8, which makes this text unacceptable to
    // PostgreSQL.
    bad.brick.type = "4x2\xff";
    // The refused change stands between two good ones, so both what comes before it and what
    // follows it in the same batch are put to the test.
    const std::vector<StorageChange> batch{Submit(1, 1), bad, Submit(3, 1)};
    _storage->Apply(batch);
    // Each brick is submitted once, so the two counts agree whether the middle one was stored or
    // not: 3 and 3, or 2 and 2. The outcome of Apply is left unchecked because it differs between
    // the databases.
    EXPECT_EQ(_storage->CountHistory(Code), _storage->CountBricks(Code));
    EXPECT_GE(_storage->CountBricks(Code), 2);
}

TEST_P(BrickHistoryTest, BricksStoredBeforeTheHistoryWasKeptSurviveARestoreToNow) {
    for (int n = 1; n <= 3; ++n) {
        ASSERT_EQ(Apply(Submit(n, 10 + n)).outcome, ChangeOutcome::Done);
    }
    // A removed brick must not come back as part of the starting history, so one of the three is
    // taken away first.
    ASSERT_EQ(Apply(Remove(3, 20)).outcome, ChangeOutcome::Done);
    const std::vector<std::string> before = Records();
    // The storage is closed before its table is dropped through another connection, and reopening
    // it is what makes the migrations run.
    _storage.reset();
    {
        // A database as an earlier release left it: no history, the baseline not applied.
        const bool sqlite = GetParam() == StorageKind::Sqlite;
        // The SQLite connection takes a plain path, so the seven characters of "sqlite:" are cut
        // off; PostgreSQL takes the whole address.
        std::unique_ptr<SqlConnection> raw =
            sqlite ? OpenSqliteConnection(_url.substr(7), false) : OpenPostgresConnection(_url);
        // Forgetting that the baseline was applied makes the next opening run it again.
        raw->Execute(
            "DROP TABLE brick_history; "
            "DELETE FROM schema_migrations WHERE name = 'brick-history-baseline'");
    }
    _storage = OpenStorage(_url);
    // The baseline writes one entry for each brick still placed, so brick 3 gets none. Without
    // these entries, a restore would take the two bricks for ones that had never existed and
    // remove them.
    EXPECT_EQ(_storage->CountHistory(Code), 2);
    EXPECT_EQ(Restore(Now).restoredRemoved, 0);
    EXPECT_EQ(Records(), before);
    // The baseline does not claim that the bricks were there from the beginning, so going back to
    // time 0 still removes both.
    EXPECT_EQ(Restore(0, Owner, Now + 1).restoredRemoved, 2);
}

TEST_P(BrickHistoryTest, AHistoryKeptAsATableWithAnIndexMovesIntoOneTreeAndGrowsOn) {
    if (GetParam() != StorageKind::Sqlite) {
        GTEST_SKIP() << "SQLite's layout only";
    }
    constexpr const char* Other = "654321";
    ASSERT_EQ(Apply(CreateRoomChange{{Other, "Other", Owner, "0.2", false}, 1}).outcome,
              ChangeOutcome::Done);
    // The stamps of the two rooms alternate: 10, 20, 30 in one and 15, 25, 35 in the other.
    // Numbered by time, the first room gets 1, 3, 5 and the second 2, 4, 6.
    for (int n = 1; n <= 3; ++n) {
        ASSERT_EQ(Apply(Submit(n, 10 * n)).outcome, ChangeOutcome::Done);
        SubmitBrickChange other = Submit(10 + n, 10 * n + 5);
        // The helper fills in the main room's code, so it has to be replaced for the second room.
        other.roomCode = Other;
        ASSERT_EQ(Apply(other).outcome, ChangeOutcome::Done);
    }
    _storage.reset();
    {
        // As an earlier build kept it: a rowid table numbering the rooms' entries together,
        // so that one room's next number is already another room's.
        std::unique_ptr<SqlConnection> raw = OpenSqliteConnection(_url.substr(7), false);
        // The entries are copied in order of time, which gives the alternating numbers. Dropping
        // the record of the migration makes the next opening convert this table again.
        raw->Execute(
            "CREATE TABLE old_history (id INTEGER PRIMARY KEY, room TEXT NOT NULL, ts REAL NOT "
            "NULL, user_id TEXT NOT NULL, kind INTEGER NOT NULL, uuid TEXT NOT NULL, type TEXT "
            "NOT NULL, mat_id INTEGER NOT NULL, color INTEGER NOT NULL, px REAL NOT NULL, py "
            "REAL NOT NULL, pz REAL NOT NULL, rx REAL NOT NULL, ry REAL NOT NULL, rz REAL NOT "
            "NULL, rw REAL NOT NULL, head_client_id INTEGER NOT NULL, zero_signs INTEGER NOT "
            "NULL); "
            "INSERT INTO old_history (room, ts, user_id, kind, uuid, type, mat_id, color, px, "
            "py, pz, rx, ry, rz, rw, head_client_id, zero_signs) SELECT room, ts, user_id, kind, "
            "uuid, type, mat_id, color, px, py, pz, rx, ry, rz, rw, head_client_id, zero_signs "
            "FROM brick_history ORDER BY ts; "
            "DROP TABLE brick_history; ALTER TABLE old_history RENAME TO brick_history; "
            "CREATE INDEX brick_history_room ON brick_history (room, id); "
            "DELETE FROM schema_migrations WHERE name = 'brick-history-one-tree'");
    }
    _storage = OpenStorage(_url);
    // The highest number in this room is 5, so the next would be 6, which the other room already
    // uses. This submit succeeds only if numbers need to be unique just within a room.
    ASSERT_EQ(Apply(Submit(4, 40)).outcome, ChangeOutcome::Done);
    const std::vector<HistoryEntry> all = _storage->RoomHistory(Code, 0, 10);
    ASSERT_EQ(all.size(), 4u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Newest first, the bricks must be 4, 3, 2, 1: the converted entries keep their order and
        // the new one goes on top.
        EXPECT_EQ(all[i].uuid, Uuid(4 - static_cast<int>(i))) << i;
    }
    EXPECT_EQ(_storage->CountHistory(Other), 3);
    _storage.reset();
    std::unique_ptr<SqlConnection> raw = OpenSqliteConnection(_url.substr(7), false);
    std::vector<std::string> tables;
    // The schema table lists indexes under the table they belong to, so this query would return
    // the old index as well if it were still there.
    raw->Run(
        {"test_layout", "SELECT name, sql FROM sqlite_master WHERE tbl_name = 'brick_history'"}, {},
        [&](const SqlRow& row) {
            tables.push_back(std::string(row.Text(0)) + ": " + std::string(row.Text(1)));
        });
    // A single row means that the separate index is gone. A table WITHOUT ROWID is stored in its
    // primary key's own tree and needs no second one.
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_NE(tables[0].find("WITHOUT ROWID"), std::string::npos) << tables[0];
}

TEST_P(BrickHistoryTest, RestorePlacesBackABrickWhoseStoredRowIsGone) {
    for (int n = 1; n <= 5; ++n) {
        ASSERT_EQ(Apply(Submit(n, 10 + n)).outcome, ChangeOutcome::Done);
    }
    const std::vector<std::string> before = Records();
    {
        // Rows of the bricks are never deleted; should one be, its history still holds it.
        const bool sqlite = GetParam() == StorageKind::Sqlite;
        std::unique_ptr<SqlConnection> raw =
            sqlite ? OpenSqliteConnection(_url.substr(7), false) : OpenPostgresConnection(_url);
        // The row is deleted behind the back of the storage, which stays open, and no history
        // entry records it.
        raw->Execute("DELETE FROM bricks WHERE uuid = '" + Uuid(2) + "'");
    }
    // The moment 20 is later than all five submits, so the history says that brick 2 should be
    // there. A missing row has to count as a difference just like a removed brick.
    const ChangeResult restored = Restore(20);
    ASSERT_EQ(restored.outcome, ChangeOutcome::Done);
    EXPECT_EQ(restored.restoredPlaced, 1);
    // The record is rebuilt from the history alone and must match the old one to the last
    // character, the sign of a zero included.
    EXPECT_EQ(Records(), before);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, BrickHistoryTest,
                         ::testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         [](const auto& param) { return testing::StorageName(param.param); });

}  // namespace
}  // namespace tessellon
