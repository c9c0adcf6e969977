#include "platform/engine/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessellon {
namespace {

using namespace std::chrono_literals;

// Keeps standard error quiet for the many lines these tests write.
class QuietLog : public ::testing::Test {
protected:
    QuietLog() { Log::SetConsoleEnabled(false); }
    ~QuietLog() override { Log::SetConsoleEnabled(true); }
};

using LogListenerTest = QuietLog;

// A gate a listener waits at until the test opens it, so a call can be held in progress.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    void EnterAndWait() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, 5s, [&] { return open; });
    }
    bool WaitEntered() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return entered; });
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST_F(LogListenerTest, RemoveWaitsForACallInProgressOnAnotherThread) {
    Gate gate;
    std::atomic<bool> removeReturned{false};
    std::atomic<bool> calledAfterRemove{false};
    const int token = Log::AddListener([&](const std::string&, const std::string&, LogLevel) {
        gate.EnterAndWait();
        // The remover must still be waiting: what this listener captures is still alive.
        if (removeReturned) calledAfterRemove = true;
    });
    std::thread writer([] { Log::Info("held in the listener"); });
    ASSERT_TRUE(gate.WaitEntered());
    std::thread remover([&] {
        Log::RemoveListener(token);
        removeReturned = true;
    });
    // Give a remover that does not wait the time to return before the call finishes.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(removeReturned.load());
    gate.Open();
    writer.join();
    remover.join();
    EXPECT_TRUE(removeReturned.load());
    EXPECT_FALSE(calledAfterRemove.load());
}

TEST_F(LogListenerTest, ASlowListenerDoesNotHoldUpOtherWritersOrAddingListeners) {
    Gate gate;
    const int slow = Log::AddListener([&](const std::string& text, const std::string&, LogLevel) {
        if (text == "slow") gate.EnterAndWait();
    });
    std::thread writer([] { Log::Info("slow"); });
    ASSERT_TRUE(gate.WaitEntered());
    // Another thread writes, adds and removes while the slow call is held.
    LogCapture capture;
    Log::Info("meanwhile");
    EXPECT_TRUE(capture.Contains("meanwhile"));
    gate.Open();
    writer.join();
    Log::RemoveListener(slow);
}

TEST_F(LogListenerTest, AListenerThatLogsDoesNotCallItselfAgain) {
    LogCapture capture;
    std::atomic<int> calls{0};
    const int token = Log::AddListener([&](const std::string&, const std::string&, LogLevel) {
        ++calls;
        Log::Warning("written by a listener");
    });
    Log::Info("outside");
    Log::RemoveListener(token);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(capture.Contains("outside"));
    // Lines from inside a listener reach standard error only.
    EXPECT_FALSE(capture.Contains("written by a listener"));
    Log::Info("after");
    EXPECT_TRUE(capture.Contains("after"));
}

TEST_F(LogListenerTest, AListenerMayAddAndRemoveListenersIncludingItself) {
    LogCapture capture;
    std::atomic<int> selfCalls{0};
    std::atomic<int> addedCalls{0};
    int addedToken = 0;
    int selfToken = 0;
    selfToken = Log::AddListener([&](const std::string&, const std::string&, LogLevel) {
        ++selfCalls;
        addedToken = Log::AddListener(
            [&](const std::string&, const std::string&, LogLevel) { ++addedCalls; });
        Log::RemoveListener(selfToken);
    });
    Log::Info("first");
    Log::Info("second");
    Log::RemoveListener(addedToken);
    Log::Info("third");
    EXPECT_EQ(selfCalls.load(), 1);
    EXPECT_EQ(addedCalls.load(), 1);  // added during "first", called for "second" only
    EXPECT_EQ(capture.Lines().size(), 3u);
}

// Writers on several threads while others add and remove listeners whose state is freed as soon
// as the removal returns: a call after removal touches freed memory (the sanitizer build reports
// it) and is counted here.
TEST_F(LogListenerTest, ListenersComeAndGoWhileManyThreadsWrite) {
    std::atomic<bool> stop{false};
    std::atomic<int> callsAfterRemoval{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&] {
            while (!stop) Log::Info("stress");
        });
    }
    std::vector<std::thread> churners;
    for (int t = 0; t < 2; ++t) {
        churners.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                struct Owned {
                    std::atomic<bool> removed{false};
                    std::atomic<int> calls{0};
                };
                auto owned = std::make_unique<Owned>();
                Owned* raw = owned.get();
                const int token = Log::AddListener(
                    [raw, &callsAfterRemoval](const std::string&, const std::string&, LogLevel) {
                        if (raw->removed) ++callsAfterRemoval;
                        ++raw->calls;
                    });
                std::this_thread::yield();
                Log::RemoveListener(token);
                raw->removed = true;
                std::this_thread::yield();
                owned.reset();
            }
        });
    }
    for (auto& t : churners) t.join();
    stop = true;
    for (auto& t : writers) t.join();
    EXPECT_EQ(callsAfterRemoval.load(), 0);
}

}  // namespace
}  // namespace tessellon
