#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/audio/audio_clip.h"
#include "platform/engine/component.h"

namespace tessellon {

// A sound player on a scene object (music, ambience, a keyboard's clicks): a clip, a volume,
// looping, and play / pause / stop. While it is enabled the scene's audio system plays it
// through its back end every frame: from the object's position when `spatial`, else as it is
// (music). The back end reports where it is in the clip (`time`); a clip that does not loop
// stops at its end.
class AudioSource : public Component {
public:
    std::shared_ptr<const AudioClip> clip;
    bool loop = false;
    bool playOnAwake = false;
    // Heard from the object's position, fading with distance; off for music and menu sounds.
    bool spatial = false;

    float volume() const { return _volume; }
    // Clamped to 0..1.
    void SetVolume(float volume) { _volume = std::clamp(volume, 0.0f, 1.0f); }

    bool isPlaying() const { return _playing && !_paused; }
    bool isPaused() const { return _paused; }
    // Starts the clip from its beginning.
    void Play() {
        _playing = true;
        _paused = false;
        _time = 0.0f;
        ++_playCount;
    }
    void Pause() {
        if (_playing) _paused = true;
    }
    void UnPause() { _paused = false; }
    void Stop() {
        _playing = false;
        _paused = false;
        _time = 0.0f;
    }
    // Seconds into the clip, as the back end last reported it.
    float time() const { return _time; }

    void Awake() override {
        if (playOnAwake) Play();
    }
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class AudioSystem;

    float _volume = 1.0f;
    bool _playing = false;
    bool _paused = false;
    float _time = 0.0f;
    std::uint32_t _playCount = 0;
    std::uint64_t _id = 0;
};

}  // namespace tessellon
