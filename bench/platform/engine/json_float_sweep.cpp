// Writes and reads back every finite 32-bit float through the JSON layer and checks that the text
// is std::to_chars' shortest form (negative zero aside, which is written -0.0) and that reading it
// gives the same bits. Prints the count, the failures and the time; exits 1 on any failure.
// Takes about a minute on 12 cores. Run: build/release/bench/platform/engine/json_float_sweep
// [threads]
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/json.h"

namespace {

// Checks the JSON float conversions over all 2^32 bit patterns. The main function splits the
// patterns into batches and gives each thread a contiguous run of them. Sweep compares the text of
// each nonzero finite value with to_chars, then sends the whole batch through one JSON array and
// compares bits. The threads share only the atomic counters, which are read for the summary and
// exit code after the joins.
constexpr std::uint64_t Batch = std::uint64_t{1} << 20;

std::atomic<std::uint64_t> checked{0};
std::atomic<std::uint64_t> wrongText{0};
std::atomic<std::uint64_t> wrongValue{0};

// Covers the half-open range from..to. The bounds are 64-bit because the last range ends at 2^32,
// which 32 bits cannot hold.
void Sweep(std::uint64_t from, std::uint64_t to) {
    std::vector<float> values;
    values.reserve(Batch);
    char expected[64];
    for (std::uint64_t start = from; start < to; start += Batch) {
        values.clear();
        for (std::uint64_t bits = start; bits < std::min(to, start + Batch); ++bits) {
            const auto raw = static_cast<std::uint32_t>(bits);
            float value = 0;
            std::memcpy(&value, &raw, sizeof value);
            // Infinities and NaNs have no JSON number form. They take 2^24 patterns, so a run with
            // every batch read back counts 4278190080 values.
            if (!std::isfinite(value)) {
                continue;
            }
            values.push_back(value);
            // True for both zeros. They are already in values, so their bits are still checked on
            // reading back.
            if (value == 0) {
                continue;
            }
            const std::string text = tessellon::ToJson(value);
            const auto end = std::to_chars(expected, expected + sizeof expected, value).ptr;
            // The counter rises only on a mismatch, and since the increment comes after the
            // comparison with 10, only the first ten across all threads are printed.
            if (text != std::string_view(expected, static_cast<std::size_t>(end - expected)) &&
                wrongText++ < 10) {
                // to_chars writes no terminator, hence the explicit length.
                std::printf("text %s, to_chars %.*s\n", text.c_str(),
                            static_cast<int>(end - expected), expected);
            }
        }
        const auto back = tessellon::FromJson<std::vector<float>>(tessellon::ToJson(values));
        if (!back.Ok() || back->size() != values.size()) {
            std::printf("batch from %llu did not read back: %s\n",
                        static_cast<unsigned long long>(start), back.Error().c_str());
            // Without matching elements to compare, the whole batch counts as failed and is left
            // out of checked.
            wrongValue += values.size();
            continue;
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Compares bits because == would accept 0.0 for -0.0.
            if (std::memcmp(&values[i], &(*back)[i], sizeof(float)) != 0 && wrongValue++ < 10) {
                std::printf("%s reads back as %s\n", tessellon::ToJson(values[i]).c_str(),
                            tessellon::ToJson((*back)[i]).c_str());
            }
        }
        checked += values.size();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number and hardware_concurrency may return 0, so both
    // are raised to at least 1.
    const unsigned threads = argc > 1 ? static_cast<unsigned>(std::max(1, std::atoi(argv[1])))
                                      : std::max(1u, std::thread::hardware_concurrency());
    const auto started = std::chrono::steady_clock::now();
    const std::uint64_t batches = (std::uint64_t{1} << 32) / Batch;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        // Multiplying before dividing makes each range end where the next starts. With 4096
        // batches and 12 threads, the first takes 0 to 341 and the second 341 to 682.
        workers.emplace_back(Sweep, batches * t / threads * Batch,
                             batches * (t + 1) / threads * Batch);
    }
    for (auto& worker : workers) {
        worker.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%llu finite floats, %llu texts unlike to_chars, %llu not read back, %.1f s\n",
                static_cast<unsigned long long>(checked.load()),
                static_cast<unsigned long long>(wrongText.load()),
                static_cast<unsigned long long>(wrongValue.load()), seconds);
    return wrongText == 0 && wrongValue == 0 ? 0 : 1;
}
