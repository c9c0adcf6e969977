/*
 * Checks three parts of the engine: events that call their subscribers, the log with its listeners
 * and captures, and the table of layer names. The event tests change the subscriber list or throw
 * while a fire is running, then look at which handlers ran. Log and Layers are used through static
 * functions, so the listener and the console switch are put back before a test ends, while the
 * layer names set here are left in place.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/engine/event.h"
#include "platform/engine/layers.h"
#include "platform/engine/log.h"

namespace tessellon {
namespace {

TEST(EventTest, SubscribersRunInOrderAndMayUnsubscribeWhileFiring) {
    Event<int> event;
    event.Fire(1);  // no receivers: nothing happens
    std::vector<std::string> calls;
    // The first handler captures this by reference, so it sees the token assigned after its own
    // subscription, before the first real fire.
    Event<int>::Token second = 0;
    event.Subscribe([&](int v) {
        calls.push_back("first " + std::to_string(v));
        event.Unsubscribe(second);
        // A handler added during a fire waits for the next one: Fire(8) runs the one added under
        // 7, not the one it adds itself.
        event.Subscribe([&](int) { calls.push_back("added"); });
    });
    second = event.Subscribe([&](int) { calls.push_back("second"); });
    event.Fire(7);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 7"}));
    calls.clear();
    event.Fire(8);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 8", "added"}));
}

TEST(EventTest, AThrowingHandlerIsLoggedAndOthersStillRun) {
    LogCapture log;
    Event<> event;
    int ran = 0;
    event.Subscribe([] { throw std::runtime_error("handler broke"); });
    event.Subscribe([&] { ++ran; });
    event.Fire();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(log.Count(LogLevel::Exception, "handler broke"), 1);
}

TEST(LogTest, ListenersReceiveLinesFromAnyThread) {
    std::atomic<int> received{0};
    std::atomic<int> errors{0};
    const int token = Log::AddListener([&](const std::string&, const std::string&, LogLevel l) {
        ++received;
        if (l == LogLevel::Error) ++errors;
    });
    Log::SetConsoleEnabled(false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i) Log::Error("from a worker");
        });
    }
    // Joining before the removal makes the count exact: 4 threads times 250 lines is 1000, and the
    // line after removal must not make it 1001.
    for (auto& t : threads) t.join();
    Log::RemoveListener(token);
    Log::Info("after removal");
    Log::SetConsoleEnabled(true);
    EXPECT_EQ(received.load(), 1000);
    EXPECT_EQ(errors.load(), 1000);
}

TEST(LogTest, CaptureKeepsTextWhereAndLevel) {
    LogCapture log;
    Log::Exception("bad thing", "Foo.Update on \"x\"");
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "bad thing");
    EXPECT_EQ(lines[0].where, "Foo.Update on \"x\"");
    EXPECT_EQ(lines[0].level, LogLevel::Exception);
    EXPECT_STREQ(LogLevelName(LogLevel::Assert), "Assert");
}

TEST(LayersTest, NamesIndicesAndMasks) {
    Layers::SetName(9, "placed lego");
    Layers::SetName(8, "lego");
    EXPECT_EQ(Layers::NameToLayer("Default"), 0);
    EXPECT_EQ(Layers::NameToLayer("placed lego"), 9);
    EXPECT_EQ(Layers::NameToLayer("Placed Lego"), -1);
    EXPECT_EQ(Layers::NameToLayer(""), -1);
    EXPECT_EQ(Layers::LayerToName(8), "lego");
    EXPECT_EQ(Layers::LayerToName(40), "");
    EXPECT_EQ(Layers::GetMask({"lego", "placed lego", "nope"}), (1u << 8) | (1u << 9));
    EXPECT_EQ(Layers::Bit(31), 1u << 31);
    // Bit 31 is the last of a 32-bit mask; an index past it gives an empty mask.
    EXPECT_EQ(Layers::Bit(32), 0u);
}

}  // namespace
}  // namespace tessellon
