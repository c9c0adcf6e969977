/*
 * Builds short clicks sample by sample from a recipe and stores the finished clips as resources.
 * Each sample is low-passed noise plus damped sines, shaped by a fade at both ends; a second pass
 * then scales the whole clip to the wanted peak. The noise generator is seeded afresh for each
 * clip, so clips do not depend on the order they are made in.
 */
#include "platform/audio/click_sound.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/engine/resources.h"

namespace tessellon {
namespace {

constexpr float TwoPi = 6.28318530717958647692f;
// Fade in and out at the ends so that the first and last samples are silent.
constexpr float EdgeFadeSeconds = 0.0003f;
constexpr float TailFadeSeconds = 0.004f;

// Uniform noise in -1..1 from a small xorshift generator; no library randomness so that a recipe
// sounds the same on every machine.
class Noise {
public:
    // A xorshift state of zero would stay zero for ever, so seed 0 is swapped for a fixed nonzero
    // value.
    explicit Noise(std::uint32_t seed) : _state(seed ? seed : 0x9E3779B9u) {}
    float Next() {
        _state ^= _state << 13;
        _state ^= _state >> 17;
        _state ^= _state << 5;
        // Dividing the 32-bit state by 2^31 gives 0..2, and subtracting 1 centres it.
        return static_cast<float>(_state) / 2147483648.0f - 1.0f;
    }

private:
    std::uint32_t _state;
};

}  // namespace

AudioClip SynthesizeClick(const ClickSound& recipe) {
    AudioClip clip;
    clip.name = recipe.name;
    clip.frequency = recipe.frequency;
    clip.channels = 1;
    // The negated test also rejects a NaN duration. Past this point there is at least one sample,
    // which back() below needs.
    if (recipe.frequency <= 0 || !(recipe.durationSeconds > 0.0f)) return clip;

    const auto count = static_cast<std::size_t>(
        std::ceil(recipe.durationSeconds * static_cast<float>(recipe.frequency)));
    const float dt = 1.0f / static_cast<float>(recipe.frequency);
    // The share of the gap to the new noise value closed per sample: 9000 Hz at a 48000 Hz rate
    // gives about 0.69, 1200 Hz about 0.15.
    const float lowPass = 1.0f - std::exp(-TwoPi * std::max(recipe.noiseLowPassHertz, 1.0f) * dt);
    Noise noise(recipe.seed);
    float filtered = 0.0f;
    clip.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) * dt;
        filtered += lowPass * (noise.Next() - filtered);
        float value =
            recipe.noiseLevel * filtered * std::exp(-t / std::max(recipe.noiseDecaySeconds, 1e-5f));
        for (const ClickSound::Mode& mode : recipe.modes) {
            value += mode.level * std::sin(TwoPi * mode.hertz * t) *
                     std::exp(-t / std::max(mode.decaySeconds, 1e-5f));
        }
        const float remaining = recipe.durationSeconds - t;
        // The smallest of the three wins: at 48000 Hz the rise takes about 14 samples and the fall
        // 192.
        const float edge = std::min({1.0f, t / EdgeFadeSeconds, remaining / TailFadeSeconds});
        clip.samples[i] = value * std::max(edge, 0.0f);
    }
    // The last sample lies just before the full duration, so the fade alone would leave it
    // slightly above silence.
    clip.samples.back() = 0.0f;

    float loudest = 0.0f;
    for (float s : clip.samples) loudest = std::max(loudest, std::abs(s));
    // A loudest sample of 0.6 with a peak of 0.9 gives a gain of 1.5. An all-silent clip is left
    // alone to avoid dividing by zero.
    if (loudest > 0.0f) {
        const float gain = recipe.peak / loudest;
        for (float& s : clip.samples) s *= gain;
    }
    return clip;
}

std::vector<ClickSound> BrickClickClips::Recipes() {
    ClickSound snapHigh;
    snapHigh.name = "BrickSnap1";
    snapHigh.durationSeconds = 0.05f;
    snapHigh.noiseLevel = 1.0f;
    snapHigh.noiseDecaySeconds = 0.0015f;
    snapHigh.noiseLowPassHertz = 9000.0f;
    snapHigh.modes = {{3100.0f, 0.006f, 0.5f}, {5200.0f, 0.004f, 0.3f}, {1800.0f, 0.009f, 0.2f}};
    snapHigh.seed = 0x51A9u;

    // Starts as a copy, so the noise level, low-pass and peak stay those of the first snap.
    ClickSound snapLow = snapHigh;
    snapLow.name = "BrickSnap2";
    snapLow.durationSeconds = 0.055f;
    snapLow.noiseDecaySeconds = 0.002f;
    snapLow.modes = {{2600.0f, 0.007f, 0.5f}, {4300.0f, 0.005f, 0.25f}, {1500.0f, 0.01f, 0.2f}};
    snapLow.seed = 0x2B7Fu;

    ClickSound carpet;
    carpet.name = "BrickCarpet1";
    carpet.durationSeconds = 0.08f;
    carpet.noiseLevel = 1.0f;
    carpet.noiseDecaySeconds = 0.006f;
    carpet.noiseLowPassHertz = 1200.0f;
    carpet.modes = {{420.0f, 0.012f, 0.35f}, {900.0f, 0.008f, 0.15f}};
    carpet.seed = 0xC4A3u;
    carpet.peak = 0.7f;

    return {snapHigh, snapLow, carpet};
}

void BrickClickClips::AddTo(Resources& resources) {
    const std::vector<ClickSound> recipes = Recipes();
    // Paired with the recipes by index, so this order must match the list Recipes() returns.
    const std::array<std::string_view, 3> paths = {SnapPaths[0], SnapPaths[1], CarpetPaths[0]};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        resources.Add<AudioClip>(std::string(paths[i]),
                                 std::make_shared<const AudioClip>(SynthesizeClick(recipes[i])));
    }
}

}  // namespace tessellon
