#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "services/backend/storage/backend_storage.h"

namespace tessellon {

// Funnels every change through writer threads, as many as the storage lets run at once. A
// writer takes whatever is pending (up to maxBatch changes), applies it as one durable
// transaction and only then answers each waiting caller (from another thread), so one sync
// serves many requests and an answer always follows the commit. Beside other writers, a
// batch holds brick submits and removals only, of bricks no other running batch holds (a
// brick's changes stay in their order, and the writers never wait for each other's rows);
// any other change waits for the writers in progress and is applied while no other runs, so
// that its checks and the writes they guard are never split by another change.
class GroupCommitter {
public:
    GroupCommitter(BackendStorage& storage, std::size_t maxBatch = 512);
    // Stops after the changes already submitted have been applied.
    ~GroupCommitter();
    GroupCommitter(const GroupCommitter&) = delete;
    GroupCommitter& operator=(const GroupCommitter&) = delete;

    // Queues a change; the future is ready once it is committed (or has failed). After
    // Stop() the future answers Failed at once.
    std::future<ChangeResult> Submit(StorageChange change);
    // The same without a waiting thread: `done` is called once the change is committed (or
    // has failed), on the committer's answering thread (or at once after Stop()). It must
    // not wait for anything; an exception it throws is logged.
    using Done = std::function<void(ChangeResult)>;
    void Submit(StorageChange change, Done done);

    // Applies what is queued, then ends the writer thread. Idempotent.
    void Stop();

    // Told of every committed batch, the changes and their results in order, before any of
    // its callers is answered: so that what a caller reads after its answer can already
    // follow its change. Called on one thread, one batch at a time; an exception it throws
    // is logged. Set it before the first Submit.
    using CommitListener =
        std::function<void(std::span<const StorageChange>, std::span<const ChangeResult>)>;
    void OnCommitted(CommitListener listener);

private:
    struct Pending {
        StorageChange change;
        Done done;
    };

    struct Answered {
        std::vector<Pending> batch;
        std::vector<StorageChange> changes;
        std::vector<ChangeResult> results;
    };

    void Run();
    // Under _mutex: whether a writer may take anything now.
    bool MayStart() const;
    // Under _mutex: takes the next batch (and marks its bricks busy); whether it runs alone.
    bool Take(std::vector<Pending>& batch, std::vector<std::string>& bricks);
    // Answers the callers of committed batches. Waking hundreds of waiting callers takes a
    // system call each; on a thread of its own that overlaps the next commit.
    void Answer();

    BackendStorage& _storage;
    std::size_t _maxBatch;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Pending> _queue;
    bool _stopping = false;
    std::mutex _answerMutex;
    std::condition_variable _answerWake;
    std::deque<Answered> _answered;
    bool _writerDone = false;
    CommitListener _listener;  // guarded by _answerMutex
    std::size_t _writerCount;
    std::size_t _writersLeft;
    std::size_t _running = 0;                     // batches being applied
    bool _aloneRunning = false;                   // one of them must be alone
    std::unordered_set<std::string> _busyBricks;  // of the batches running beside others
    std::thread _answerThread;
    std::vector<std::thread> _threads;
};

}  // namespace tessellon
