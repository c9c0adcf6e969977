#pragma once

#include <span>

namespace tessellon {

// The speaking volume of a voice, 0 to 1, from the level of its frames: silence and the noise
// floor of a microphone (below -50 dBFS) read 0, speech near full scale (-14 dBFS and louder)
// reads 1, in between it follows the decibels. The volume rises at once and falls by at most
// ReleasePerSecond, so an indicator shows words rather than each syllable.
class VoiceLevelMeter {
public:
    static constexpr float SilenceDecibels = -50.0f;
    static constexpr float FullDecibels = -14.0f;
    static constexpr float ReleasePerSecond = 2.5f;

    // The volume a frame of this RMS level reads on its own.
    static float VolumeOfRms(float rms);

    // Measures a frame that lasts `seconds`; returns the volume.
    float Measure(std::span<const float> frame, double seconds);
    // Time passes without sound (the voice stopped).
    void Decay(double seconds);
    void Reset() { _volume = 0.0f; }
    float volume() const { return _volume; }

private:
    float _volume = 0.0f;
};

}  // namespace tessellon
