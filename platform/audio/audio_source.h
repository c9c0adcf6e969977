#pragma once

#include <algorithm>
#include <memory>

#include "platform/audio/audio_clip.h"
#include "platform/engine/component.h"

namespace tessellon {

// A sound player on a scene object (music, ambience, a keyboard's clicks): a clip, a volume,
// looping, and play / pause / stop. The playback position is the back end's; this component
// holds the state the game reads and sets.
class AudioSource : public Component {
public:
    std::shared_ptr<const AudioClip> clip;
    bool loop = false;
    bool playOnAwake = false;

    float volume() const { return _volume; }
    // Clamped to 0..1.
    void SetVolume(float volume) { _volume = std::clamp(volume, 0.0f, 1.0f); }

    bool isPlaying() const { return _playing && !_paused; }
    bool isPaused() const { return _paused; }
    void Play() {
        _playing = true;
        _paused = false;
    }
    void Pause() {
        if (_playing) _paused = true;
    }
    void UnPause() { _paused = false; }
    void Stop() {
        _playing = false;
        _paused = false;
    }

    void Awake() override {
        if (playOnAwake) Play();
    }

private:
    float _volume = 1.0f;
    bool _playing = false;
    bool _paused = false;
};

}  // namespace tessellon
