#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace tessellon {

class Resources;

// The recipe of a short synthesised click: a burst of filtered noise (the impact) and a few
// damped sine modes (the ring of the parts), each decaying exponentially. Deterministic: the
// same recipe always gives the same samples.
struct ClickSound {
    struct Mode {
        float hertz;
        float decaySeconds;  // time for the mode to fall to 1/e
        float level;
    };

    std::string name;
    int frequency = 48000;
    float durationSeconds = 0.06f;
    float noiseLevel = 1.0f;
    float noiseDecaySeconds = 0.002f;
    // One-pole low-pass on the noise; lower is duller.
    float noiseLowPassHertz = 8000.0f;
    std::vector<Mode> modes;
    std::uint32_t seed = 1;
    // The loudest sample's magnitude after normalising.
    float peak = 0.9f;
};

// Mono float samples of the recipe: they start and end at silence (a short fade at either end,
// so the clip itself does not pop) and peak at exactly recipe.peak. A recipe with no duration or
// no sample rate gives an empty clip.
AudioClip SynthesizeClick(const ClickSound& recipe);

// The brick clicks: two snaps of plastic on plastic and a duller landing on the carpet, with the
// resource paths they are kept under.
struct BrickClickClips {
    static constexpr std::array<std::string_view, 2> SnapPaths = {"Sounds/BrickSnap1",
                                                                  "Sounds/BrickSnap2"};
    static constexpr std::array<std::string_view, 1> CarpetPaths = {"Sounds/BrickCarpet1"};

    static std::vector<ClickSound> Recipes();
    // Synthesises every brick click and adds it to the resources under its path.
    static void AddTo(Resources& resources);
};

}  // namespace tessellon
