// Writing log lines with listeners attached, from one thread and from several at once (what the
// exception reporter and a test's capture cost every line).
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "platform/engine/log.h"

namespace tessellon {
namespace {

void BM_LogWriteWithListeners(benchmark::State& state) {
    if (state.thread_index() == 0) Log::SetConsoleEnabled(false);
    static std::atomic<long> seen{0};
    static std::vector<int> tokens;
    if (state.thread_index() == 0) {
        for (int i = 0; i < state.range(0); ++i) {
            tokens.push_back(Log::AddListener(
                [](const std::string&, const std::string&, LogLevel) { seen.fetch_add(1); }));
        }
    }
    for (auto _ : state) Log::Info("a line of the log");
    if (state.thread_index() == 0) {
        for (const int token : tokens) Log::RemoveListener(token);
        tokens.clear();
        Log::SetConsoleEnabled(true);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogWriteWithListeners)->Arg(0)->Arg(1)->Arg(4)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
}  // namespace tessellon
