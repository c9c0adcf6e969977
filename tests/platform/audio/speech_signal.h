#pragma once

// Speech-like test sounds and the measures that tell whether speech came through.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessellon::testing {

// A voiced sound like a talker's: a glottal pulse train whose pitch glides between 100 and
// 180 Hz, shaped by three formants, in syllables of about 0.25 s with short pauses (or, when
// `continuous`, syllables that only swell and fade, as in fast talk). Peak 0.5; `pauseAfter`
// seconds of silence follow the speech. The same seed gives the same samples.
inline std::vector<float> SpeechLikeSignal(double seconds, double pauseAfter = 0.0,
                                           std::uint32_t seed = 1, int frequency = 48000,
                                           bool continuous = false) {
    const auto speech = static_cast<std::size_t>(seconds * frequency);
    const auto total = speech + static_cast<std::size_t>(pauseAfter * frequency);
    std::vector<float> out(total, 0.0f);
    const double formants[3] = {700.0, 1220.0, 2600.0};
    const double widths[3] = {80.0, 90.0, 120.0};
    const double weights[3] = {1.0, 0.6, 0.35};
    double z1[3] = {0, 0, 0}, z2[3] = {0, 0, 0};
    double phase = 0.0;
    std::uint32_t noise = seed * 2654435761u + 1;
    const double pi = 3.14159265358979323846;
    for (std::size_t i = 0; i < speech; ++i) {
        const double t = static_cast<double>(i) / frequency;
        const double pitch = 140.0 + 40.0 * std::sin(2 * pi * (0.7 + 0.1 * seed) * t);
        phase += pitch / frequency;
        double source = 0.0;
        if (phase >= 1.0) {
            phase -= 1.0;
            source = 1.0;
        }
        noise = noise * 1664525u + 1013904223u;
        source += (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.02;
        double y = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double r = std::exp(-pi * widths[k] / frequency);
            const double theta = 2 * pi * formants[k] / frequency;
            const double v = source + 2 * r * std::cos(theta) * z1[k] - r * r * z2[k];
            z2[k] = z1[k];
            z1[k] = v;
            y += weights[k] * v;
        }
        const double syllable = std::sin(2 * pi * 2.0 * t);
        const double envelope = continuous ? 0.6 + 0.4 * std::abs(syllable)
                                           : (syllable > 0 ? std::sqrt(syllable) : 0.0);
        out[i] = static_cast<float>(y * envelope);
    }
    float peak = 0.0f;
    for (float s : out) peak = std::max(peak, std::abs(s));
    if (peak > 0.0f) {
        for (float& s : out) s *= 0.5f / peak;
    }
    return out;
}

struct Alignment {
    double correlation = 0.0;  // normalised, -1..1
    std::ptrdiff_t lag = 0;    // received[i + lag] matches sent[i]
};

// The normalised cross-correlation of what was sent and what was received at the lag (0 to
// maxLag samples) where they agree best, over the whole of `sent`: searched every 8 samples, then
// sample by sample around the best.
inline double CorrelationAt(const std::vector<float>& sent, const std::vector<float>& received,
                            std::size_t lag, double sentEnergy) {
    double dot = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < sent.size() && i + lag < received.size(); ++i) {
        const double r = received[i + lag];
        dot += sent[i] * r;
        energy += r * r;
    }
    return (sentEnergy > 0 && energy > 0) ? dot / std::sqrt(sentEnergy * energy) : 0.0;
}

inline Alignment BestAlignment(const std::vector<float>& sent, const std::vector<float>& received,
                               std::size_t maxLag) {
    double sentEnergy = 0.0;
    for (float s : sent) sentEnergy += double(s) * s;
    constexpr std::size_t Coarse = 8;
    Alignment best{-2.0, 0};
    for (std::size_t lag = 0; lag <= maxLag; lag += Coarse) {
        const double c = CorrelationAt(sent, received, lag, sentEnergy);
        if (c > best.correlation) best = {c, static_cast<std::ptrdiff_t>(lag)};
    }
    const std::size_t centre = static_cast<std::size_t>(best.lag);
    for (std::size_t lag = centre > Coarse ? centre - Coarse : 0; lag <= centre + Coarse; ++lag) {
        const double c = CorrelationAt(sent, received, lag, sentEnergy);
        if (c > best.correlation) best = {c, static_cast<std::ptrdiff_t>(lag)};
    }
    return best;
}

// How well speech came through a jitter buffer, whose delay may step by a frame between words:
// the sent speech in windows of `window` samples (those with sound in them), each aligned on its
// own within `search` samples of the overall best lag. The worst and the mean correlation.
struct SpeechMatch {
    double worst = 1.0;
    double mean = 0.0;
    int windows = 0;
    std::ptrdiff_t lag = 0;  // overall
};

inline SpeechMatch MatchSpeech(const std::vector<float>& sent, const std::vector<float>& received,
                               std::size_t maxLag, std::size_t window = 4800,
                               std::size_t search = 1920) {
    SpeechMatch match;
    match.lag = BestAlignment(sent, received, maxLag).lag;
    double total = 0.0;
    for (std::size_t start = 0; start + window <= sent.size(); start += window) {
        const std::vector<float> piece(sent.begin() + std::ptrdiff_t(start),
                                       sent.begin() + std::ptrdiff_t(start + window));
        double energy = 0.0;
        for (float v : piece) energy += double(v) * v;
        if (std::sqrt(energy / double(window)) < 0.01) continue;  // a pause
        const std::size_t centre = start + static_cast<std::size_t>(match.lag);
        const std::size_t from = centre > search ? centre - search : 0;
        if (from >= received.size()) break;
        const std::vector<float> around(
            received.begin() + std::ptrdiff_t(from),
            received.begin() + std::ptrdiff_t(std::min(received.size(), centre + search + window)));
        const double c =
            BestAlignment(piece, around, around.size() > window ? around.size() - window : 0)
                .correlation;
        match.worst = std::min(match.worst, c);
        total += c;
        ++match.windows;
    }
    match.mean = match.windows ? total / match.windows : 0.0;
    if (match.windows == 0) match.worst = 0.0;
    return match;
}

// The largest jump between two neighbouring samples: clicks are jumps speech does not make.
inline float LargestStep(const std::vector<float>& samples, std::size_t from = 0,
                         std::size_t to = SIZE_MAX) {
    float largest = 0.0f;
    to = std::min(to, samples.size());
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i) {
        largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    }
    return largest;
}

inline double Rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    to = std::min(to, samples.size());
    if (to <= from) return 0.0;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

}  // namespace tessellon::testing
