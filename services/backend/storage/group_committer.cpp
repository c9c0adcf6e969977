/*
 * Collects queued storage changes into batches and reports their outcomes. Submit puts a change
 * into _queue; a writer in Run moves a batch out with Take, applies it with no lock held and
 * passes it through _answered to the thread in Answer, which tells the listener and then the
 * callers. _mutex guards the queue and the bookkeeping of running batches, _answerMutex the
 * hand-over. On Stop the writers empty the queue first, and the last of them to leave lets the
 * answer thread end.
 */
#include "services/backend/storage/group_committer.h"

#include <algorithm>
#include <variant>
#include <vector>

#include "platform/engine/log.h"

namespace tessellon {

namespace {

// The changes that may be applied beside others: their outcome is decided by the bricks'
// timestamps alone.
bool MayRunBeside(const StorageChange& change) {
    return std::holds_alternative<SubmitBrickChange>(change) ||
           std::holds_alternative<RemoveBrickChange>(change);
}

// The brick a change that may run beside others is about: room and uuid.
std::string BrickOf(const StorageChange& change) {
    if (const auto* submit = std::get_if<SubmitBrickChange>(&change)) {
        return submit->roomCode + '/' + submit->brick.uuid;
    }
    const auto& remove = std::get<RemoveBrickChange>(change);
    return remove.roomCode + '/' + remove.uuid;
}

}  // namespace

// A batch limit of 0 becomes 1, since a writer that may take nothing would loop over a queue that
// never shrinks. The answer thread can start in the initializer list because the header declares
// it after the fields it uses.
GroupCommitter::GroupCommitter(BackendStorage& storage, std::size_t maxBatch)
    : _storage(storage),
      _maxBatch(maxBatch == 0 ? 1 : maxBatch),
      _writerCount(static_cast<std::size_t>(std::max(1, storage.ConcurrentWriters()))),
      _writersLeft(_writerCount),
      _answerThread([this] { Answer(); }) {
    for (std::size_t i = 0; i < _writerCount; ++i) {
        _threads.emplace_back([this] { Run(); });
    }
}

GroupCommitter::~GroupCommitter() {
    Stop();
}

std::future<ChangeResult> GroupCommitter::Submit(StorageChange change) {
    auto promise = std::make_shared<std::promise<ChangeResult>>();
    std::future<ChangeResult> future = promise->get_future();
    // std::function needs a copyable target and a promise can only be moved, so a shared pointer
    // carries it.
    Submit(std::move(change), [promise](ChangeResult result) { promise->set_value(result); });
    return future;
}

void GroupCommitter::Submit(StorageChange change, Done done) {
    {
        std::lock_guard lock(_mutex);
        if (!_stopping) {
            _queue.push_back({std::move(change), std::move(done)});
            // A moved-from std::function has unspecified content; the explicit null tells the code
            // below that the change was queued.
            done = nullptr;
        }
    }
    if (done) {
        // Runs after the lock is released, so a callback that calls Submit again does not
        // deadlock.
        done({ChangeOutcome::Failed});
        return;
    }
    _wake.notify_one();
}

void GroupCommitter::Stop() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    // The writers are joined first because the last one sets _writerDone, without which the answer
    // thread would keep waiting.
    for (std::thread& thread : _threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    if (_answerThread.joinable()) {
        _answerThread.join();
    }
}

void GroupCommitter::OnCommitted(CommitListener listener) {
    std::lock_guard lock(_answerMutex);
    _listener = std::move(listener);
}

void GroupCommitter::Answer() {
    for (;;) {
        Answered answered;
        CommitListener listener;
        {
            std::unique_lock lock(_answerMutex);
            _answerWake.wait(lock, [this] { return _writerDone || !_answered.empty(); });
            if (_answered.empty()) {
                return;  // the writer has ended and every batch is answered
            }
            answered = std::move(_answered.front());
            _answered.pop_front();
            // Copied so that the listener runs without the lock and writers can hand over batches
            // meanwhile.
            listener = _listener;
        }
        // Empty results mean that Apply threw: the listener is not told, and in a batch of three
        // all three callers get Failed below.
        if (listener && !answered.results.empty()) {
            try {
                listener(answered.changes, answered.results);
            } catch (const std::exception& e) {
                Log::Error(std::string("commit listener failed: ") + e.what());
            }
        }
        for (std::size_t i = 0; i < answered.batch.size(); ++i) {
            try {
                answered.batch[i].done(i < answered.results.size()
                                           ? answered.results[i]
                                           : ChangeResult{ChangeOutcome::Failed});
            } catch (const std::exception& e) {
                Log::Error(std::string("group commit: an answer failed: ") + e.what());
            }
        }
    }
}

// The queue must not be empty, as its front is read. When this returns true, Take finds at least
// one change to move.
bool GroupCommitter::MayStart() const {
    if (_writerCount == 1) {
        return true;
    }
    if (_aloneRunning) {
        return false;
    }
    if (!MayRunBeside(_queue.front().change)) {
        // While such a change is at the front no other batch can start, so the running ones drain
        // and its turn comes.
        return _running == 0;
    }
    // Some brick change before the next other change whose brick no running batch holds.
    for (const Pending& pending : _queue) {
        if (!MayRunBeside(pending.change)) {
            // Brick changes behind this one must not overtake it.
            return false;
        }
        if (!_busyBricks.contains(BrickOf(pending.change))) {
            return true;
        }
    }
    return false;
}

bool GroupCommitter::Take(std::vector<Pending>& batch, std::vector<std::string>& bricks) {
    if (_writerCount == 1 || !MayRunBeside(_queue.front().change)) {
        // With a single writer or a batch that runs alone, the order of the queue is enough, so
        // changes of both kinds may share the batch.
        while (!_queue.empty() && batch.size() < _maxBatch) {
            batch.push_back(std::move(_queue.front()));
            _queue.pop_front();
        }
        return _writerCount > 1;
    }
    // The brick changes up to the next other change, but none of a brick a running batch
    // holds, nor any after a change of its brick that stays behind.
    std::unordered_set<std::string> left;
    std::deque<Pending> rest;
    while (!_queue.empty() && batch.size() < _maxBatch && MayRunBeside(_queue.front().change)) {
        Pending& pending = _queue.front();
        std::string brick = BrickOf(pending.change);
        // With brick A busy and the queue A1, B1, B2, lock, C1, the batch becomes B1, B2 and the
        // queue becomes A1, lock, C1.
        if (!_busyBricks.contains(brick) && !left.contains(brick)) {
            batch.push_back(std::move(pending));
            bricks.push_back(std::move(brick));
        } else {
            left.insert(std::move(brick));
            rest.push_back(std::move(pending));
        }
        _queue.pop_front();
    }
    // What stays behind goes back to the front, in its order.
    while (!rest.empty()) {
        _queue.push_front(std::move(rest.back()));
        rest.pop_back();
    }
    // Marked after the loop, so that several changes of one brick can share a batch; marked inside
    // it, B1 would keep B2 out.
    _busyBricks.insert(bricks.begin(), bricks.end());
    return false;
}

void GroupCommitter::Run() {
    std::vector<Pending> batch;
    std::vector<StorageChange> changes;
    std::vector<std::string> bricks;
    for (;;) {
        bool alone = false;
        bool more = false;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] {
                return (_stopping && _queue.empty()) || (!_queue.empty() && MayStart());
            });
            if (_queue.empty()) {
                // Stopping, and everything submitted has been applied; the answer thread
                // ends once the last writer has ended and it has answered it all.
                if (--_writersLeft == 0) {
                    // Both mutexes are held here, _mutex first; taking them in the opposite order
                    // elsewhere could deadlock.
                    std::lock_guard answerLock(_answerMutex);
                    _writerDone = true;
                }
                lock.unlock();
                _wake.notify_all();
                _answerWake.notify_one();
                return;
            }
            alone = Take(batch, bricks);
            ++_running;
            _aloneRunning = alone;
            more = !_queue.empty();
        }
        if (more) {
            _wake.notify_one();  // another writer may take the rest meanwhile
        }
        changes.clear();
        for (Pending& pending : batch) {
            changes.push_back(std::move(pending.change));
        }
        std::vector<ChangeResult> results;
        try {
            results = _storage.Apply(changes);
        } catch (const std::exception& e) {
            Log::Error(std::string("group commit failed: ") + e.what());
        }
        {
            std::lock_guard lock(_answerMutex);
            // Handed over before the bricks are released below, so a later batch with the same
            // brick is answered after this one.
            _answered.push_back({std::move(batch), std::move(changes), std::move(results)});
        }
        _answerWake.notify_one();
        batch.clear();
        changes = {};
        {
            std::lock_guard lock(_mutex);
            --_running;
            if (alone) {
                _aloneRunning = false;
            }
            for (const std::string& brick : bricks) {
                // A brick with several changes is listed several times; erasing it again does
                // nothing.
                _busyBricks.erase(brick);
            }
        }
        bricks.clear();
        // Wakes all writers, since the end of this batch may have freed a brick or let a change
        // that must run alone begin.
        _wake.notify_all();
    }
}

}  // namespace tessellon
