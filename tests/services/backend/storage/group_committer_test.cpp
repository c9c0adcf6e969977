// The group commit under many callers at once, on both databases (PostgreSQL applies several
// batches side by side).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/engine/log.h"
#include "services/backend/storage/group_committer.h"
#include "services/backend/storage/open_storage.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

using testing::StorageKind;

// Puts many threads on one GroupCommitter and compares what the database ends up holding with what
// the callers were told. The fixture opens a fresh database and creates the one room; each test
// builds its own committer over that storage, and its threads submit changes and wait on the
// returned futures. The first test checks the stored bricks against a model of the newest change
// to each, the second that no guest change gets in once a lock was answered.
constexpr const char* Owner = "owner00000001";
constexpr const char* Guest = "guest00000002";
constexpr const char* Code = "123456";

class GroupCommitterTest : public ::testing::TestWithParam<StorageKind> {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        _dir = testing::FreshTempDir("committer");
        _storage = OpenStorage(testing::FreshDatabaseUrl(GetParam(), _dir));
        const std::vector<StorageChange> room{CreateRoomChange{{Code, "World", Owner, "0.2"}, 1}};
        ASSERT_EQ(_storage->Apply(room).at(0).outcome, ChangeOutcome::Done);
    }

    std::filesystem::path _dir;
    std::unique_ptr<BackendStorage> _storage;
};

TEST_P(GroupCommitterTest, ManyCallersChangingTheSameBricksAtOnceEndWithTheNewestOfEach) {
    // Callers submit and remove a few bricks all at once, in every order, with unique
    // timestamps: each brick must end as its newest change left it, and nothing fails (the
    // writers side by side must not wait for each other for good).
    std::vector<std::string> uuids;
    for (int i = 0; i < 12; ++i) {
        char uuid[37];
        std::snprintf(uuid, sizeof(uuid), "abcdef00-0000-4000-8000-%012d", i);
        uuids.emplace_back(uuid);
    }
    struct Newest {
        // Below the clock's first value of 1, so the first change to a brick always enters the
        // model.
        double timestamp = -1;
        bool removed = false;
        float x = 0;
    };
    std::mutex modelMutex;
    std::map<std::string, Newest> model;
    std::atomic<int> failed{0};
    std::atomic<double> clock{1};
    {
        // Declared before the threads and destroyed after they are joined, so no caller submits to
        // a dead committer; the block ends it before the database is read.
        GroupCommitter committer(*_storage);
        std::vector<std::thread> callers;
        for (int t = 0; t < 16; ++t) {
            callers.emplace_back([&, t] {
                std::mt19937 random(static_cast<unsigned>(t));
                std::vector<std::future<ChangeResult>> answers;
                for (int n = 0; n < 150; ++n) {
                    const std::string& uuid = uuids[random() % uuids.size()];
                    // Taken before the submit, so another caller can overtake this one and changes
                    // arrive out of timestamp order. Each of the 16 * 150 = 2400 changes gets its
                    // own number, so no two tie.
                    const double at = clock.fetch_add(1);
                    const bool remove = random() % 4 == 0;
                    // Different for each change, since n stays below 1000: caller 3 at n = 7
                    // writes 3007, so a wrong winner shows in the stored position.
                    const float x = static_cast<float>(t * 1000 + n);
                    if (remove) {
                        answers.push_back(
                            committer.Submit(RemoveBrickChange{Code, Owner, uuid, at}));
                    } else {
                        SubmitBrickChange change{Code, Owner, {}, at};
                        change.brick.uuid = uuid;
                        change.brick.type = "2x2";
                        change.brick.posX = x;
                        answers.push_back(committer.Submit(std::move(change)));
                    }
                    {
                        std::lock_guard lock(modelMutex);
                        Newest& newest = model[uuid];
                        // The callers get here in yet another order, so the timestamp decides and
                        // not who comes last.
                        if (at > newest.timestamp) {
                            newest = {at, remove, x};
                        }
                    }
                    // Waits at n = 9, 19 and so on, so a caller has at most ten changes
                    // unanswered, and all 16 together up to 160.
                    if (n % 10 == 9) {
                        for (auto& answer : answers) {
                            const ChangeOutcome outcome = answer.get().outcome;
                            // Outdated is a proper answer here: a remove can reach the database
                            // after a newer submit of the same brick.
                            if (outcome != ChangeOutcome::Done &&
                                outcome != ChangeOutcome::Outdated) {
                                ++failed;
                            }
                        }
                        answers.clear();
                    }
                }
                for (auto& answer : answers) {
                    const ChangeOutcome outcome = answer.get().outcome;
                    if (outcome != ChangeOutcome::Done && outcome != ChangeOutcome::Outdated) {
                        ++failed;
                    }
                }
            });
        }
        for (std::thread& caller : callers) caller.join();
    }
    EXPECT_EQ(failed.load(), 0);
    std::map<std::string, float> stored;
    _storage->ForEachBrick(Code, [&](const BrickValues& b) { stored[b.uuid] = b.posX; });
    for (const auto& [uuid, newest] : model) {
        if (newest.removed) {
            EXPECT_FALSE(stored.contains(uuid)) << uuid;
        } else {
            ASSERT_TRUE(stored.contains(uuid)) << uuid;
            EXPECT_EQ(stored[uuid], newest.x) << uuid;
        }
    }
}

TEST_P(GroupCommitterTest, ALockAnsweredDoneGuardsEveryChangeSubmittedAfterIt) {
    GroupCommitter committer(*_storage);
    std::atomic<bool> locked{false};
    std::atomic<int> allowedAfterLock{0};
    std::vector<std::thread> guests;
    for (int t = 0; t < 8; ++t) {
        guests.emplace_back([&, t] {
            for (int n = 0; n < 60; ++n) {
                // Read before the submit: true means the lock had already been answered when this
                // change was handed over. Read afterwards, it would also blame changes that went
                // in just ahead of the lock.
                const bool after = locked.load();
                char uuid[37];
                std::snprintf(uuid, sizeof(uuid), "0a0a0a0a-0000-4000-8000-%04d%08d", t, n);
                SubmitBrickChange change{Code, Guest, {}, 1.0 + n};
                change.brick.uuid = uuid;
                change.brick.type = "2x2";
                if (committer.Submit(std::move(change)).get().outcome == ChangeOutcome::Done &&
                    after) {
                    ++allowedAfterLock;
                }
            }
        });
    }
    // Lets some guest changes in first, so that the lock meets a committer already at work; the
    // check holds however the timing falls.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(committer.Submit(SetLockedChange{Code, Owner, true}).get().outcome,
              ChangeOutcome::Done);
    // Raised only after the answer arrived, because until then a guest change may rightly go ahead
    // of the lock.
    locked.store(true);
    for (std::thread& guest : guests) guest.join();
    EXPECT_EQ(allowedAfterLock.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, GroupCommitterTest,
                         ::testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         [](const auto& param) { return testing::StorageName(param.param); });

}  // namespace
}  // namespace tessellon
