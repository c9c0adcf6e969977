#include "services/backend/storage/group_committer.h"

#include <vector>

#include "platform/engine/log.h"

namespace tessellon {

GroupCommitter::GroupCommitter(BackendStorage& storage, std::size_t maxBatch)
    : _storage(storage),
      _maxBatch(maxBatch == 0 ? 1 : maxBatch),
      _answerThread([this] { Answer(); }),
      _thread([this] { Run(); }) {}

GroupCommitter::~GroupCommitter() {
    Stop();
}

std::future<ChangeResult> GroupCommitter::Submit(StorageChange change) {
    auto promise = std::make_shared<std::promise<ChangeResult>>();
    std::future<ChangeResult> future = promise->get_future();
    Submit(std::move(change), [promise](ChangeResult result) { promise->set_value(result); });
    return future;
}

void GroupCommitter::Submit(StorageChange change, Done done) {
    {
        std::lock_guard lock(_mutex);
        if (!_stopping) {
            _queue.push_back({std::move(change), std::move(done)});
            done = nullptr;
        }
    }
    if (done) {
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
    _wake.notify_one();
    if (_thread.joinable()) {
        _thread.join();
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
            listener = _listener;
        }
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

void GroupCommitter::Run() {
    std::vector<Pending> batch;
    std::vector<StorageChange> changes;
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
            if (_queue.empty()) {
                // Stopping, and everything submitted has been applied; the answer thread
                // ends once it has answered it all.
                {
                    std::lock_guard answerLock(_answerMutex);
                    _writerDone = true;
                }
                _answerWake.notify_one();
                return;
            }
            while (!_queue.empty() && batch.size() < _maxBatch) {
                batch.push_back(std::move(_queue.front()));
                _queue.pop_front();
            }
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
            _answered.push_back({std::move(batch), std::move(changes), std::move(results)});
        }
        _answerWake.notify_one();
        batch.clear();
        changes = {};
    }
}

}  // namespace tessellon
