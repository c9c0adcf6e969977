#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tessellon {

// A sound as samples in memory: 32-bit float samples in -1..1, interleaved by channel, at
// `frequency` samples per second per channel. Immutable once made; shared through
// shared_ptr<const AudioClip> and kept in the resources by path like meshes.
struct AudioClip {
    std::string name;
    int frequency = 48000;
    int channels = 1;
    std::vector<float> samples;

    // Samples per channel.
    std::size_t SampleFrames() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
    // Seconds.
    float length() const {
        return frequency > 0 ? static_cast<float>(SampleFrames()) / static_cast<float>(frequency)
                             : 0.0f;
    }
};

}  // namespace tessellon
