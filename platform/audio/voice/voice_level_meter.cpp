/*
 * Turns a frame's RMS level into a volume on a decibel scale and smooths only its fall.
 */
#include "platform/audio/voice/voice_level_meter.h"

#include <algorithm>
#include <cmath>

namespace tessellon {

float VoiceLevelMeter::VolumeOfRms(float rms) {
    // Written negated so that NaN is caught along with zero, before the logarithm.
    if (!(rms > 0.0f)) return 0.0f;
    const float decibels = 20.0f * std::log10(rms);
    // An RMS of 0.1 is -20 dB, which gives 30 / 36, about 0.83.
    return std::clamp((decibels - SilenceDecibels) / (FullDecibels - SilenceDecibels), 0.0f, 1.0f);
}

float VoiceLevelMeter::Measure(std::span<const float> frame, double seconds) {
    double sum = 0.0;
    for (float s : frame) sum += static_cast<double>(s) * s;
    const float rms = frame.empty()
                          ? 0.0f
                          : static_cast<float>(std::sqrt(sum / static_cast<double>(frame.size())));
    const float target = VolumeOfRms(rms);
    if (target >= _volume) {
        _volume = target;
    } else {
        Decay(seconds);
        // A 20 ms frame lowers the volume by at most 0.05, and never below the frame's own level.
        _volume = std::max(_volume, target);
    }
    return _volume;
}

void VoiceLevelMeter::Decay(double seconds) {
    if (!(seconds > 0.0)) return;
    _volume = std::max(0.0f, _volume - static_cast<float>(ReleasePerSecond * seconds));
}

}  // namespace tessellon
