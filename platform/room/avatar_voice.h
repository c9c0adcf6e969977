#pragma once

#include "platform/engine/component.h"

namespace tessellon {

// An avatar's voice. On the local avatar `mute` stops sending the microphone; on another
// player's avatar it stops playing that player. The speaking volume (0 to 1) of the voice is
// what the audio path last measured; it stays 0 until the audio path (capture, Opus, playback
// at the head) is in, which sends its frames over the room's voice channel.
class AvatarVoice final : public Component {
public:
    bool mute = false;

    float voiceVolume() const { return _voiceVolume; }
    // Called by the audio path with the level of the newest frame.
    void SetVoiceVolume(float volume) {
        _voiceVolume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
    }

private:
    float _voiceVolume = 0.0f;
};

}  // namespace tessellon
