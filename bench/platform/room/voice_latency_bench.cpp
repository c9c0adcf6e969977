// Mouth to ear: two headless console clients in one room of the real services on loopback. One
// hears a WAV file of short spoken bursts as its microphone, the other records its sound
// output; both programs note the machine's monotonic clock, so each burst's delay from the
// first program's microphone to the second program's output is measured whole: capture,
// framing, both frame loops, Opus, the transport and the service's relay, the jitter buffer and
// the stream queued to the output.
// Usage: voice_latency_bench [seconds=20]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/wav_file.h"
#include "platform/engine/json.h"
#include "tests/platform/audio/speech_signal.h"
#include "tests/support/console_answer.h"
#include "tests/support/loopback_services.h"

using namespace tessellon;
using namespace std::chrono_literals;

namespace {

constexpr int Rate = 48000;
constexpr double Period = 0.25;  // a burst every quarter second
constexpr double Burst = 0.08;

struct Answer {
    std::string event;
    std::string code;
    std::string status;
    double startedAt = 0;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
        v("status", status);
        v("startedAt", startedAt);
    }
};

Answer Ask(testing::ChildProcess& client, const std::string& line, std::chrono::milliseconds wait) {
    client.WriteLine(line);
    return testing::ReadConsoleAnswer<Answer>(client.ReadAnswer(wait)).value;
}

// Where each burst begins: the first sample, after `from`, louder than `threshold`.
std::vector<double> Onsets(const std::vector<float>& samples, double threshold, std::size_t count,
                           std::size_t from, std::size_t spacing) {
    std::vector<double> onsets;
    std::size_t at = from;
    while (onsets.size() < count && at < samples.size()) {
        if (std::abs(samples[at]) > threshold) {
            onsets.push_back(static_cast<double>(at) / Rate);
            at += spacing * 3 / 4;  // past this burst, short of the next
        } else {
            ++at;
        }
    }
    return onsets;
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index =
        static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::clamp(std::atof(argv[1]), 3.0, 120.0) : 20.0;
    const testing::TemporaryFolder folder("tessellon-voice-latency");
    const auto& dir = folder.path();

    // The microphone's recording: bursts of voiced sound, silence between them.
    const auto bursts = static_cast<std::size_t>(seconds / Period);
    const auto voiced = testing::SpeechLikeSignal(Burst, 0.0, 5, Rate, true);
    std::vector<float> spoken(static_cast<std::size_t>((seconds + 1.0) * Rate), 0.0f);
    for (std::size_t k = 0; k < bursts; ++k) {
        const auto at = static_cast<std::size_t>(static_cast<double>(k) * Period * Rate);
        std::copy(voiced.begin(), voiced.end(), spoken.begin() + std::ptrdiff_t(at));
    }
    const std::string speechFile = (dir / "bursts.wav").string();
    const std::string heardFile = (dir / "heard.wav").string();
    WriteWavFile(speechFile, spoken, Rate);

    const testing::LoopbackServices services(dir);
    if (!services.started()) {
        std::fprintf(stderr, "voice_latency_bench: %s\n", services.error().c_str());
        return 1;
    }
    auto client = [&](const std::string& user) { return services.Client(user); };
    auto speaker = client("speaker-bench-01");
    auto listener = client("listener-bench-02");
    const Answer created = Ask(*speaker, "create Latency", 30s);
    if (created.event != "room-created") {
        std::fprintf(stderr, "voice_latency_bench: no room (%s)\n", created.status.c_str());
        return 1;
    }
    if (Ask(*speaker, "join " + created.code, 60s).event != "joined" ||
        Ask(*listener, "join " + created.code, 60s).event != "joined") {
        std::fprintf(stderr, "voice_latency_bench: the clients did not join\n");
        return 1;
    }
    std::this_thread::sleep_for(1s);  // the avatars reach each other
    const Answer listening = Ask(*listener, "listen " + heardFile, 10s);
    const Answer mic = Ask(*speaker, "mic " + speechFile, 10s);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds + 0.6));
    const Answer heard = Ask(*listener, "listen stop", 10s);
    speaker->WriteLine("quit");
    listener->WriteLine("quit");
    if (listening.event != "listening" || mic.event != "mic" || heard.event != "listened") {
        std::fprintf(stderr, "voice_latency_bench: the devices did not answer\n");
        return 1;
    }

    const WavReadResult recording = ReadWavFile(heardFile);
    if (!recording.clip) {
        std::fprintf(stderr, "voice_latency_bench: %s\n", recording.error.c_str());
        return 1;
    }
    const auto& out = recording.clip->samples;
    float outPeak = 0.0f, inPeak = 0.0f;
    for (float s : out) outPeak = std::max(outPeak, std::abs(s));
    for (float s : spoken) inPeak = std::max(inPeak, std::abs(s));
    // The same share of each side's loudest sample marks a burst's start on both.
    const auto spacing = static_cast<std::size_t>(Period * Rate);
    const auto said = Onsets(spoken, 0.2 * inPeak, bursts, 0, spacing);
    const auto offset =
        static_cast<std::size_t>(std::max(0.0, (mic.startedAt - heard.startedAt) * Rate));
    const auto got = Onsets(out, 0.2 * outPeak, bursts, offset, spacing);
    std::vector<double> delays;
    for (const double at : got) {
        const double heardAt = heard.startedAt + at;
        // The burst it belongs to: the last one said before it was heard.
        double best = -1;
        for (const double s : said) {
            const double saidAt = mic.startedAt + s;
            if (saidAt <= heardAt) best = heardAt - saidAt;
        }
        if (best >= 0 && best < Period) delays.push_back(best);
    }
    if (delays.empty()) {
        std::fprintf(stderr, "voice_latency_bench: no burst was heard\n");
        return 1;
    }
    double mean = 0;
    for (double d : delays) mean += d;
    mean /= static_cast<double>(delays.size());
    std::printf("voice mouth to ear, two console clients on loopback: %zu of %zu bursts heard\n",
                delays.size(), bursts);
    std::printf("  p50 %.1f ms, p99 %.1f ms, mean %.1f ms, min %.1f ms, max %.1f ms\n",
                1000 * Percentile(delays, 0.5), 1000 * Percentile(delays, 0.99), 1000 * mean,
                1000 * Percentile(delays, 0.0), 1000 * Percentile(delays, 1.0));
    return 0;
}
