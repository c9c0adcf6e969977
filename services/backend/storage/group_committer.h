#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "services/backend/storage/backend_storage.h"

namespace tessellon {

// Funnels every change through one writer thread. The thread takes whatever is pending (up
// to maxBatch changes), applies it as one durable transaction and only then answers each
// waiting caller (from a second thread), so one sync serves many requests and an answer
// always follows the commit.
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
    std::thread _answerThread;
    std::thread _thread;
};

}  // namespace tessellon
