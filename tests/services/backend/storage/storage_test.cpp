// The storage rules, run against SQLite and a real PostgreSQL server alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "platform/engine/log.h"
#include "services/backend/storage/backend_storage.h"
#include "services/backend/storage/open_storage.h"
#include "services/backend/storage/postgres_connection.h"
#include "services/backend/storage/sql_storage.h"
#include "services/backend/storage/sqlite_connection.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

using testing::StorageKind;

// Pins down what Apply answers and what the database then holds, for each kind of change a room
// can receive. The fixture opens a fresh database with one room owned by Owner; its helpers build
// changes, apply them singly and read the bricks back, while tests about order, locks and
// revisions hand whole batches to the storage. Timestamps decide between changes to one brick, the
// owner alone may lock, and a locked room takes changes from its owner only. The last test builds
// a database with an older layout by hand and opens it twice.
constexpr const char* Owner = "owner00000001";
constexpr const char* Guest = "guest00000002";
constexpr const char* Code = "123456";
constexpr const char* UuidA = "aaaaaaaa-0000-4000-8000-000000000001";

class StorageTest : public ::testing::TestWithParam<StorageKind> {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        _dir = testing::FreshTempDir("storage");
        // Kept in the fixture because some tests open a second storage or their own connections on
        // the same database.
        _url = testing::FreshDatabaseUrl(GetParam(), _dir);
        _storage = OpenStorage(_url);
        ASSERT_EQ(Apply(CreateRoomChange{{Code, "My World", Owner, "0.2", false}, 1}),
                  ChangeOutcome::Done);
    }

    // Sends one change as a batch of one and keeps only its outcome. Tests that need the export id
    // or the room revision call the storage directly.
    ChangeOutcome Apply(StorageChange change) {
        const std::vector<StorageChange> changes{std::move(change)};
        return _storage->Apply(changes).at(0).outcome;
    }

    // The timestamp orders changes to one brick, and x tells apart two submits of the same brick
    // when it is read back.
    static SubmitBrickChange Submit(const char* uuid, double timestamp, const char* user = Owner,
                                    float x = 1.5f) {
        SubmitBrickChange change{Code, user, {}, timestamp};
        change.brick.uuid = uuid;
        change.brick.type = "4x2";
        change.brick.color = -16777216;
        change.brick.posX = x;
        return change;
    }
    static RemoveBrickChange Remove(const char* uuid, double timestamp, const char* user = Owner) {
        return {Code, user, uuid, timestamp};
    }

    // Holds placed bricks only: a removed one is not visited, even though its timestamp is still
    // remembered.
    std::vector<BrickValues> Bricks() {
        std::vector<BrickValues> bricks;
        _storage->ForEachBrick(Code, [&](const BrickValues& b) { bricks.push_back(b); });
        return bricks;
    }

    std::filesystem::path _dir;
    std::string _url;
    std::unique_ptr<BackendStorage> _storage;
};

TEST_P(StorageTest, StoredBrickComesBackWithItsValuesUntilRemoved) {
    SubmitBrickChange change = Submit(UuidA, 10);
    BrickValues& b = change.brick;
    b.matId = 3;
    b.color = -8355712;
    b.posX = 0.1f;
    b.posY = -2.25f;
    // Small enough to be printed with an exponent, and 0.1 has no exact binary form, so a lossy
    // trip through the database would fail the exact comparisons below.
    b.posZ = 1e-7f;
    b.rotX = 0.5f;
    b.rotY = -0.5f;
    b.rotZ = 0.5f;
    b.rotW = 0.5f;
    b.headClientId = 7;
    ASSERT_EQ(Apply(change), ChangeOutcome::Done);

    const auto bricks = Bricks();
    ASSERT_EQ(bricks.size(), 1u);
    EXPECT_EQ(bricks[0].uuid, UuidA);
    EXPECT_EQ(bricks[0].type, "4x2");
    EXPECT_EQ(bricks[0].matId, 3);
    EXPECT_EQ(bricks[0].color, -8355712);
    EXPECT_EQ(bricks[0].posX, 0.1f);
    EXPECT_EQ(bricks[0].posY, -2.25f);
    EXPECT_EQ(bricks[0].posZ, 1e-7f);
    EXPECT_EQ(bricks[0].rotW, 0.5f);
    EXPECT_EQ(bricks[0].headClientId, 7);
    EXPECT_EQ(_storage->CountBricks(Code), 1);

    EXPECT_EQ(Apply(Remove(UuidA, 11)), ChangeOutcome::Done);
    EXPECT_TRUE(Bricks().empty());
    EXPECT_EQ(_storage->CountBricks(Code), 0);
}

// Submits and removes of one brick travel to two hosts and may arrive in any order; the
// state with the newest timestamp must win, and a stale remove says "outdated".
struct OrderCase {
    const char* name;
    std::vector<std::pair<char, double>> steps;  // 's' submit / 'r' remove, timestamp
    // One answer per step, at the same index.
    std::vector<ChangeOutcome> outcomes;
    // Whether the brick is there after the last step.
    bool present;
};

TEST_P(StorageTest, ChangesOfOneBrickKeepTheNewestWhateverTheArrivalOrder) {
    using O = ChangeOutcome;
    // A submit that loses to something newer is still Done, while a remove older than the placed
    // brick is Outdated. In "remove overtakes its submit" the remove at 2 finds no brick but its
    // timestamp is kept, so the submit at 1 places nothing. At equal timestamps a submit does not
    // bring back a removed brick: remove and submit at 5 leave it absent.
    const std::vector<OrderCase> cases = {
        {"in order", {{'s', 1}, {'r', 2}}, {O::Done, O::Done}, false},
        {"remove overtakes its submit", {{'r', 2}, {'s', 1}}, {O::Done, O::Done}, false},
        {"stale remove after a re-place",
         {{'s', 1}, {'s', 3}, {'r', 2}},
         {O::Done, O::Done, O::Outdated},
         true},
        {"re-place after a remove",
         {{'s', 1}, {'r', 2}, {'s', 3}},
         {O::Done, O::Done, O::Done},
         true},
        {"retried submit", {{'s', 1}, {'s', 1}}, {O::Done, O::Done}, true},
        {"retried remove", {{'s', 1}, {'r', 2}, {'r', 2}}, {O::Done, O::Done, O::Done}, false},
        {"remove and submit at one timestamp", {{'r', 5}, {'s', 5}}, {O::Done, O::Done}, false},
        {"remove of a brick never seen", {{'r', 4}}, {O::Done}, false},
    };
    int index = 0;
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Adding to 100000000000 gives exactly twelve digits, the length of the last uuid group.
        // The index runs on through both loops, so no case meets a brick left by another.
        const std::string uuid =
            "bbbbbbbb-0000-4000-8000-" + std::to_string(100000000000 + index++);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto [kind, timestamp] = c.steps[i];
            const ChangeOutcome outcome = kind == 's' ? Apply(Submit(uuid.c_str(), timestamp))
                                                      : Apply(Remove(uuid.c_str(), timestamp));
            EXPECT_EQ(outcome, c.outcomes[i]) << "step " << i;
        }
        const auto bricks = Bricks();
        const bool present = std::any_of(bricks.begin(), bricks.end(),
                                         [&](const BrickValues& b) { return b.uuid == uuid; });
        EXPECT_EQ(present, c.present);
    }
    // The same steps arriving together in one batch (submits are written in one go there,
    // before any change after them) end the same way.
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", one batch");
        const std::string uuid =
            "bbbbbbbb-0000-4000-8000-" + std::to_string(100000000000 + index++);
        std::vector<StorageChange> batch;
        for (const auto& [kind, timestamp] : c.steps) {
            // Both branches are wrapped because a submit and a remove are different types and the
            // conditional needs one.
            batch.push_back(kind == 's' ? StorageChange(Submit(uuid.c_str(), timestamp))
                                        : StorageChange(Remove(uuid.c_str(), timestamp)));
        }
        // Read before the batch; each case holds at least one change that alters the room, so the
        // revision has to be higher afterwards. Even the remove of a brick never seen counts.
        const std::int64_t revision = _storage->FindRoom(Code)->revision;
        const auto results = _storage->Apply(batch);
        ASSERT_EQ(results.size(), c.outcomes.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].outcome, c.outcomes[i]) << "step " << i;
        }
        const auto bricks = Bricks();
        const bool present = std::any_of(bricks.begin(), bricks.end(),
                                         [&](const BrickValues& b) { return b.uuid == uuid; });
        EXPECT_EQ(present, c.present);
        EXPECT_GT(_storage->FindRoom(Code)->revision, revision);
    }
}

TEST_P(StorageTest, OlderSubmitDoesNotOverwriteNewerValues) {
    ASSERT_EQ(Apply(Submit(UuidA, 5, Owner, 5.0f)), ChangeOutcome::Done);
    // Done although nothing is overwritten: the sender has nothing to retry, since the room
    // already holds something newer.
    ASSERT_EQ(Apply(Submit(UuidA, 4, Owner, 4.0f)), ChangeOutcome::Done);
    const auto bricks = Bricks();
    ASSERT_EQ(bricks.size(), 1u);
    EXPECT_EQ(bricks[0].posX, 5.0f);
}

TEST_P(StorageTest, LockedRoomRefusesEveryoneButTheOwnerAndOnlyTheOwnerLocks) {
    // The guest is refused although the room is still open: the right to lock belongs to the owner
    // and does not depend on the lock.
    EXPECT_EQ(Apply(SetLockedChange{Code, Guest, true}), ChangeOutcome::NotPermitted);
    EXPECT_FALSE(_storage->FindRoom(Code)->locked);
    // Placed by the guest while the room is open, so that the remove below shows that a lock also
    // covers a guest's own brick.
    ASSERT_EQ(Apply(Submit(UuidA, 1, Guest)), ChangeOutcome::Done);

    ASSERT_EQ(Apply(SetLockedChange{Code, Owner, true}), ChangeOutcome::Done);
    EXPECT_TRUE(_storage->FindRoom(Code)->locked);
    EXPECT_EQ(Apply(Submit("cccccccc-0000-4000-8000-000000000001", 2, Guest)),
              ChangeOutcome::NotPermitted);
    EXPECT_EQ(Apply(Remove(UuidA, 3, Guest)), ChangeOutcome::NotPermitted);
    // Still the guest's first brick alone: neither the refused submit nor the refused remove left
    // a trace.
    EXPECT_EQ(Bricks().size(), 1u);
    EXPECT_EQ(Apply(Submit("cccccccc-0000-4000-8000-000000000002", 4, Owner)), ChangeOutcome::Done);
    EXPECT_EQ(Apply(Remove(UuidA, 5, Owner)), ChangeOutcome::Done);

    ASSERT_EQ(Apply(SetLockedChange{Code, Owner, false}), ChangeOutcome::Done);
    // Newer than the owner's remove at 5, so only the lock could have stood in its way.
    EXPECT_EQ(Apply(Submit(UuidA, 6, Guest)), ChangeOutcome::Done);
}

TEST_P(StorageTest, ALockInTheSameBatchGuardsTheChangesAfterIt) {
    // Each change is judged by the room as the changes before it left it. Writing all submits
    // first would let the third one in, and judging them all by the final state would refuse the
    // first.
    const std::vector<StorageChange> batch{
        Submit(UuidA, 1, Guest), SetLockedChange{Code, Owner, true},
        Submit("cccccccc-0000-4000-8000-000000000003", 2, Guest)};
    const auto results = _storage->Apply(batch);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].outcome, ChangeOutcome::Done);
    EXPECT_EQ(results[1].outcome, ChangeOutcome::Done);
    EXPECT_EQ(results[2].outcome, ChangeOutcome::NotPermitted);
    EXPECT_EQ(Bricks().size(), 1u);
}

TEST_P(StorageTest, ChangesToUnknownRoomsAreRefused) {
    SubmitBrickChange submit = Submit(UuidA, 1);
    submit.roomCode = "654321";
    EXPECT_EQ(Apply(submit), ChangeOutcome::NoSuchRoom);
    EXPECT_EQ(Apply(RemoveBrickChange{"654321", Owner, UuidA, 1}), ChangeOutcome::NoSuchRoom);
    EXPECT_EQ(Apply(SetLockedChange{"654321", Owner, true}), ChangeOutcome::NoSuchRoom);
    // The unknown room is told apart from an empty one, which would answer EmptyRoom.
    EXPECT_EQ(Apply(BeginExportChange{"654321", 100, 300}), ChangeOutcome::NoSuchRoom);
    EXPECT_FALSE(_storage->FindRoom("654321"));
}

TEST_P(StorageTest, ACodeIsHandedOutOnce) {
    EXPECT_EQ(Apply(CreateRoomChange{{Code, "Another", Guest, "0.2", false}, 2}),
              ChangeOutcome::CodeTaken);
    // The refused creation must not have touched the room that holds the code.
    EXPECT_EQ(_storage->FindRoom(Code)->ownerUserId, Owner);
    EXPECT_EQ(_storage->FindRoom(Code)->name, "My World");
}

TEST_P(StorageTest, ExportNeedsBricksAndWaitsOutTheCooldown) {
    // The refusal neither records an export nor starts the cooldown, as the start at the same time
    // 1000 below shows.
    EXPECT_EQ(Apply(BeginExportChange{Code, 1000, 300}), ChangeOutcome::EmptyRoom);
    EXPECT_FALSE(_storage->LatestExport(Code));
    ASSERT_EQ(Apply(Submit(UuidA, 1)), ChangeOutcome::Done);

    // Applied directly because the export id is needed to finish the export later.
    const std::vector<StorageChange> first{BeginExportChange{Code, 1000, 300}};
    const ChangeResult started = _storage->Apply(first).at(0);
    ASSERT_EQ(started.outcome, ChangeOutcome::Done);
    EXPECT_GT(started.exportId, 0);
    EXPECT_EQ(_storage->LatestExport(Code)->state, ExportRecord::State::Running);

    // The cooldown counts from the start at 1000: at 1299 only 299 of 300 seconds have passed,
    // while 1300 below is just late enough.
    EXPECT_EQ(Apply(BeginExportChange{Code, 1299, 300}), ChangeOutcome::RateLimited);
    _storage->FinishExport(started.exportId, true);
    EXPECT_EQ(_storage->LatestExport(Code)->state, ExportRecord::State::Finished);
    EXPECT_EQ(Apply(BeginExportChange{Code, 1300, 300}), ChangeOutcome::Done);
}

TEST_P(StorageTest, NicknamesPresenceAndReportsAreKept) {
    ASSERT_EQ(Apply(SetNicknameChange{Guest, "Builder", 1}), ChangeOutcome::Done);
    // Replaces the first nickname, and the angle brackets are stored as they are, not escaped.
    ASSERT_EQ(Apply(SetNicknameChange{Guest, "Bob <b>", 2}), ChangeOutcome::Done);
    EXPECT_EQ(_storage->FindNickname(Guest), "Bob <b>");
    EXPECT_FALSE(_storage->FindNickname(Owner));

    ASSERT_EQ(Apply(RecordPingChange{{Guest, Code, "0.2", 10, 10}}), ChangeOutcome::Done);
    // The second ping updates the same entry: the first sighting stays at 10 and only the last one
    // moves to 20.
    ASSERT_EQ(Apply(RecordPingChange{{Guest, Code, "0.2", 20, 20}}), ChangeOutcome::Done);
    const auto presence = _storage->PresenceInRoom(Code);
    ASSERT_EQ(presence.size(), 1u);
    EXPECT_EQ(presence[0].firstSeen, 10);
    EXPECT_EQ(presence[0].lastSeen, 20);

    // Quotes, line breaks and a piece of SQL, which must come back unchanged as plain text. The
    // room lookup at the end shows that the rooms table is still there.
    const std::string trace = "at Foo()\n\tat Bar() 'quoted' \"and\" ; DROP TABLE rooms;";
    ASSERT_EQ(
        Apply(ReportExceptionChange{{"null", Guest, "0.2.40", "Boom", trace, "Exception", 3}}),
        ChangeOutcome::Done);
    const auto reports = _storage->RecentExceptions(10);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].stackTrace, trace);
    EXPECT_EQ(reports[0].type, "Exception");
    EXPECT_TRUE(_storage->FindRoom(Code));
}

TEST_P(StorageTest, ABatchOfManyChangesCommitsTogether) {
    std::vector<StorageChange> batch;
    std::vector<std::string> uuids;
    for (int i = 0; i < 300; ++i) {
        char uuid[37];
        // 24 fixed characters and 12 digits make the 36 of a uuid, and the last byte of the buffer
        // holds the closing zero.
        std::snprintf(uuid, sizeof(uuid), "dddddddd-0000-4000-8000-%012d", i);
        uuids.emplace_back(uuid);
    }
    for (const std::string& uuid : uuids) {
        batch.push_back(Submit(uuid.c_str(), 1));
    }
    const auto results = _storage->Apply(batch);
    ASSERT_EQ(results.size(), uuids.size());
    for (const ChangeResult& r : results) {
        EXPECT_EQ(r.outcome, ChangeOutcome::Done);
    }
    EXPECT_EQ(_storage->CountBricks(Code), 300);
}

TEST_P(StorageTest, EachChangeThatAltersARoomIsToldTheRevisionItsBatchTookTheRoomTo) {
    constexpr const char* Other = "654321";
    // A second room in the batch shows that each room has a revision of its own.
    ASSERT_EQ(Apply(CreateRoomChange{{Other, "Other", Owner, "0.2", false}, 1}),
              ChangeOutcome::Done);
    // Stored at 5, so that in the batch the submit at 4 loses and the remove at 6 wins.
    ASSERT_EQ(Apply(Submit(UuidA, 5)), ChangeOutcome::Done);
    const std::int64_t before = _storage->FindRoom(Code)->revision;
    const std::int64_t otherBefore = _storage->FindRoom(Other)->revision;
    SubmitBrickChange inOther = Submit("bbbbbbbb-0000-4000-8000-000000000001", 1);
    inOther.roomCode = Other;
    const std::vector<StorageChange> batch{
        Submit("bbbbbbbb-0000-4000-8000-000000000002", 1),        // placed
        Submit(UuidA, 4),                                         // older than the stored one
        inOther,                                                  // another room
        Remove(UuidA, 6),                                         // removed
        Remove("bbbbbbbb-0000-4000-8000-000000000009", 6),        // never stored: a marker
        SetLockedChange{Code, Guest, true},                       // not the owner: refused
        SetLockedChange{Code, Owner, true},                       // locked
        Submit("bbbbbbbb-0000-4000-8000-000000000003", 7, Guest)  // refused by the lock
    };
    const auto results = _storage->Apply(batch);
    ASSERT_EQ(results.size(), batch.size());
    const std::int64_t after = _storage->FindRoom(Code)->revision;
    const std::int64_t otherAfter = _storage->FindRoom(Other)->revision;
    EXPECT_EQ(after, before + 1);  // one step for the whole batch
    EXPECT_EQ(otherAfter, otherBefore + 1);
    // Only changes that altered something carry a revision, and all of one room carry the same. If
    // the room stood at 5, its placed brick, its remove, its marker and its lock each report 6.
    // The older submit is Done but reports 0, and so do the two refused changes.
    const std::vector<std::int64_t> expected{after, 0, otherAfter, after, after, 0, after, 0};
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].roomRevision, expected[i]) << "change " << i;
    }
}

TEST_P(StorageTest, ABatchThatChangesTheSameBricksOftenKeepsWhatOneChangeAfterAnotherWould) {
    // Many submits to few bricks, newer and older mixed, in one batch: each brick ends as if
    // the changes had been applied one after another, and each change says whether it
    // changed its brick.
    std::mt19937 random(7);
    // What the brick should hold after the changes so far, applied one at a time.
    struct Stored {
        double timestamp;
        float x;
    };
    std::map<std::string, Stored> model;
    std::vector<StorageChange> batch;
    std::vector<bool> changes;
    std::vector<std::string> uuids;
    for (int i = 0; i < 97; ++i) {
        char uuid[37];
        std::snprintf(uuid, sizeof(uuid), "cccccccc-0000-4000-8000-%012d", i);
        uuids.emplace_back(uuid);
    }
    for (int i = 0; i < 700; ++i) {
        // The first 400 changes spread over all 97 bricks, the last 300 fall on five of them, so
        // the batch holds long runs of changes to the same brick.
        const std::string& uuid = uuids[random() % (i < 400 ? uuids.size() : 5)];
        // Only the values 1 to 6 occur, so ties are common and get tested along with older and
        // newer submits.
        const double timestamp = 1 + static_cast<double>(random() % 6);
        // The index of the change, so the stored position names the submit that won.
        const float x = static_cast<float>(i);
        batch.push_back(Submit(uuid.c_str(), timestamp, Owner, x));
        const auto stored = model.find(uuid);
        // On a tie the later submit wins. With submits at 3, 3 and 2 to one brick, the second
        // replaces the first and the third changes nothing, so its revision is 0.
        const bool wins = stored == model.end() || stored->second.timestamp <= timestamp;
        if (wins) {
            model[uuid] = {timestamp, x};
        }
        changes.push_back(wins);
    }
    const auto results = _storage->Apply(batch);
    ASSERT_EQ(results.size(), batch.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].outcome, ChangeOutcome::Done) << "change " << i;
        // The outcome is Done either way, so only the revision tells whether the brick changed.
        EXPECT_EQ(results[i].roomRevision != 0, changes[i]) << "change " << i;
    }
    const std::vector<BrickValues> bricks = Bricks();
    ASSERT_EQ(bricks.size(), model.size());
    for (const BrickValues& brick : bricks) {
        EXPECT_EQ(brick.posX, model.at(brick.uuid).x) << brick.uuid;
    }
}

TEST_P(StorageTest, AChangeTheDatabaseRefusesFailsAloneAndTheRestOfItsBatchIsStored) {
    // PostgreSQL refuses text that is not UTF-8 (SQLite stores it): the submits around it,
    // written in the same go, must still be stored and answered.
    SubmitBrickChange bad = Submit("eeeeeeee-0000-4000-8000-000000000002", 1);
    // The byte 0xff cannot occur in valid UTF-8.
    bad.brick.type = "4x2\xff";
    // The bad change stands in the middle, so that both one before it and one after it have to
    // survive.
    const std::vector<StorageChange> batch{Submit("eeeeeeee-0000-4000-8000-000000000001", 1), bad,
                                           Submit("eeeeeeee-0000-4000-8000-000000000003", 1)};
    const auto results = _storage->Apply(batch);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].outcome, ChangeOutcome::Done);
    EXPECT_EQ(results[2].outcome, ChangeOutcome::Done);
    // Follows the answer given: three bricks if the database took the odd text, two if it refused
    // it. Either way the answer and the stored rows must agree.
    const std::int64_t expected = results[1].outcome == ChangeOutcome::Done ? 3 : 2;
    if (GetParam() == StorageKind::Postgres) {
        EXPECT_EQ(results[1].outcome, ChangeOutcome::Failed);
    }
    EXPECT_EQ(_storage->CountBricks(Code), expected);
    // The connection is usable again afterwards.
    EXPECT_EQ(Apply(Submit(UuidA, 2)), ChangeOutcome::Done);
    EXPECT_EQ(_storage->CountBricks(Code), expected + 1);
}

TEST_P(StorageTest, ASecondInstanceOnTheSameDatabaseSeesAndObeysTheSameRoom) {
    ASSERT_EQ(Apply(Submit(UuidA, 1)), ChangeOutcome::Done);
    ASSERT_EQ(Apply(SetLockedChange{Code, Owner, true}), ChangeOutcome::Done);

    // Opened while the first storage is still in use, so both work on the database at once.
    std::unique_ptr<BackendStorage> second = OpenStorage(_url);
    EXPECT_TRUE(second->FindRoom(Code)->locked);
    EXPECT_EQ(second->CountBricks(Code), 1);
    // Refused by a lock that the other instance set, so the lock has to come from the database and
    // not from one instance's memory.
    const std::vector<StorageChange> guestSubmit{
        Submit("eeeeeeee-0000-4000-8000-000000000001", 2, Guest)};
    EXPECT_EQ(second->Apply(guestSubmit).at(0).outcome, ChangeOutcome::NotPermitted);
    // Older than the submit at 1 made through the first instance, so the stored timestamp has to
    // be compared here too.
    const std::vector<StorageChange> staleRemove{Remove(UuidA, 0.5)};
    EXPECT_EQ(second->Apply(staleRemove).at(0).outcome, ChangeOutcome::Outdated);
    EXPECT_EQ(Bricks().size(), 1u);
}

TEST_P(StorageTest, AReaderThatFailsMidwayGivesItsSlotBack) {
    ASSERT_EQ(Apply(Submit(UuidA, 1)), ChangeOutcome::Done);
    const bool sqlite = GetParam() == StorageKind::Sqlite;
    // The SQLite connection wants the path without its "sqlite:" prefix of 7 characters.
    const std::string target = sqlite ? _url.substr(7) : _url;
    // Built by hand and not through OpenStorage so that the number of readers can be held to one.
    SqlStorage single(
        sqlite ? SqlDialect::Sqlite : SqlDialect::Postgres,
        [&](bool readOnly) {
            return sqlite ? OpenSqliteConnection(target, readOnly) : OpenPostgresConnection(target);
        },
        1);
    // If the first failure kept the only slot, the second round would already hang. The visitor's
    // own exception has to reach the caller each time.
    for (int i = 0; i < 3; ++i) {
        EXPECT_THROW(
            single.ForEachBrick(
                Code, [](const BrickValues&) { throw std::runtime_error("visitor gave up"); }),
            std::runtime_error);
    }
    // With one reader allowed, a leaked slot would make this wait for ever.
    EXPECT_TRUE(single.FindRoom(Code));
    EXPECT_EQ(single.CountBricks(Code), 1);
}

TEST_P(StorageTest, ReportsKeepToTheirBudgetTheOldestGoingFirst) {
    const std::string trace(3000, 't');
    // Each report counts the lengths of its texts, 4 + 13 + 6 + 8 + 3000 + 5 = 3036 bytes. Three
    // make 9108 and fit into 10000, a fourth would make 12144, so from the fourth report on each
    // new one pushes out the oldest.
    for (int i = 0; i < 10; ++i) {
        ReportExceptionChange change{
            {"null", Guest, "0.2.40", "report " + std::to_string(i), trace, "Error", 1.0 * i},
            10000};
        ASSERT_EQ(Apply(change), ChangeOutcome::Done);
    }
    const auto kept = _storage->RecentExceptions(100);
    ASSERT_EQ(kept.size(), 3u);
    // Newest first, so report 9 leads and report 7 is the oldest one kept.
    EXPECT_EQ(kept[0].condition, "report 9");
    EXPECT_EQ(kept[2].condition, "report 7");
    const ReportTotals totals = _storage->StoredReportTotals();
    // Ten were reported and three are left; the count of dropped ones is kept in the storage.
    EXPECT_EQ(totals.dropped, 7);
    EXPECT_EQ(totals.bytes, 3 * kept[0].Bytes());
    // Without a budget nothing is dropped.
    ASSERT_EQ(Apply(ReportExceptionChange{{"null", Guest, "0.2.40", "more", trace, "Error", 11}}),
              ChangeOutcome::Done);
    // Together the four take 12140 bytes, more than the earlier budget, so that budget belonged to
    // its change and does not stay with the storage.
    EXPECT_EQ(_storage->RecentExceptions(100).size(), 4u);
}

TEST_P(StorageTest, ARecordStoredWithNegativeZeroComesBackAsMinusZeroPointZero) {
    // Minus zero equals zero when compared as a float, so a lost sign would go unnoticed in the
    // values; the test looks at the record text instead.
    SubmitBrickChange change = Submit(UuidA, 1, Owner, -0.0f);
    change.brick.rotW = -0.0f;
    ASSERT_EQ(Apply(change), ChangeOutcome::Done);
    std::string record;
    // The text is copied into the string, because the view is only handed to the visitor; with one
    // brick in the room it is that brick's record.
    _storage->ForEachBrickRecord(Code, [&](std::string_view text) { record = text; });
    EXPECT_NE(record.find(R"("pos":{"x":-0.0,)"), std::string::npos) << record;
    EXPECT_NE(record.find(R"("w":-0.0})"), std::string::npos) << record;
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, StorageTest,
                         ::testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         [](const auto& param) { return testing::StorageName(param.param); });

}  // namespace
}  // namespace tessellon

namespace tessellon {
namespace {

// A database left by an earlier release: records with "-0", reports without their sizes.
TEST(StorageMigrationTest, ADatabaseOfAnEarlierReleaseIsBroughtUpToDate) {
    const auto dir = testing::FreshTempDir("migration");
    const std::string path = (dir / "old.sqlite3").string();
    {
        // A plain connection writes the old tables without bringing them up to date. The block
        // closes it before the storage opens the same file.
        auto db = OpenSqliteConnection(path, false);
        // The reports table has no column for sizes, and the brick's record writes minus zero as
        // "-0" in three places, with plain zeros between them that must stay as they are.
        db->Execute(R"(
CREATE TABLE rooms (code TEXT PRIMARY KEY, name TEXT NOT NULL, owner TEXT NOT NULL,
    minor TEXT NOT NULL, locked INTEGER NOT NULL DEFAULT 0, revision BIGINT NOT NULL DEFAULT 0,
    created_at REAL NOT NULL);
CREATE TABLE bricks (room TEXT NOT NULL, uuid TEXT NOT NULL, type TEXT NOT NULL,
    mat_id INTEGER NOT NULL, color INTEGER NOT NULL, px REAL NOT NULL, py REAL NOT NULL,
    pz REAL NOT NULL, rx REAL NOT NULL, ry REAL NOT NULL, rz REAL NOT NULL, rw REAL NOT NULL,
    head_client_id INTEGER NOT NULL, user_id TEXT NOT NULL, ts REAL NOT NULL,
    removed INTEGER NOT NULL, record TEXT NOT NULL, PRIMARY KEY (room, uuid)) WITHOUT ROWID;
CREATE TABLE exception_reports (id INTEGER PRIMARY KEY, at REAL NOT NULL, room TEXT NOT NULL,
    user_id TEXT NOT NULL, version TEXT NOT NULL, type TEXT NOT NULL, condition TEXT NOT NULL,
    stacktrace TEXT NOT NULL);
INSERT INTO rooms VALUES ('123456', 'Old', 'owner00000001', '0.2', 0, 1, 1);
INSERT INTO bricks VALUES ('123456', 'aaaaaaaa-0000-4000-8000-000000000001', '4x2', 0, -1,
    0, 0, 0, 0, 0, 0, 1, -1, 'owner00000001', 1, 0,
    '{"uuid":"aaaaaaaa-0000-4000-8000-000000000001","matId":0,"color":-1,"type":"4x2","pos":{"x":-0,"y":0,"z":-0},"rot":{"x":0,"y":0,"z":0,"w":-0},"usingNewColor":true,"headClientId":-1,"usingHeadStuff":true}');
INSERT INTO exception_reports VALUES (1, 1, 'null', 'guest00000002', '0.2.40', 'Error',
    'old', 'at Old()');
)");
    }
    // The text lengths of the old report in turn: room, user, version, type, condition and stack
    // trace, 39 bytes in all.
    const std::int64_t oldBytes = 4 + 13 + 6 + 5 + 3 + 8;
    {
        auto storage = OpenStorage("sqlite:" + path);
        std::string record;
        storage->ForEachBrickRecord("123456", [&](std::string_view text) { record = text; });
        // Only the signed zeros gain ".0"; the y between them remains a plain 0.
        EXPECT_NE(record.find(R"("pos":{"x":-0.0,"y":0,"z":-0.0})"), std::string::npos) << record;
        EXPECT_NE(record.find(R"("w":-0.0})"), std::string::npos) << record;
        // Checked before anything new is reported, so the size can only come from the upgrade
        // filling it in.
        EXPECT_EQ(storage->StoredReportTotals().bytes, oldBytes);
        // The budget of 0 sets no limit here: both reports are still there afterwards.
        const std::vector<StorageChange> report{ReportExceptionChange{
            {"null", "guest00000002", "0.2.40", "new", "at New()", "Error", 2}, 0}};
        ASSERT_EQ(storage->Apply(report).at(0).outcome, ChangeOutcome::Done);
        EXPECT_EQ(storage->RecentExceptions(10).size(), 2u);
    }
    // A second start applies nothing twice.
    auto again = OpenStorage("sqlite:" + path);
    // The new report adds another 39 bytes, 78 in all. Counting the old report again on this start
    // would give more.
    EXPECT_EQ(again->StoredReportTotals().bytes, oldBytes + 4 + 13 + 6 + 3 + 8 + 5);
    EXPECT_EQ(again->RecentExceptions(10).size(), 2u);
}

}  // namespace
}  // namespace tessellon
