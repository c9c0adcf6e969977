#pragma once

#include <memory>
#include <random>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/engine/component.h"

namespace tessellon {

class AudioSource;

// Plays the soundtrack: a random song, and the next one half a second before it ends. Nothing
// plays until the play-music setting switches it on. The player keeps the play position itself
// (game time while its source plays), which is what the source's back end reports too.
class MusicPlayer final : public Component {
public:
    static constexpr float Overlap = 0.5f;

    std::vector<std::shared_ptr<const AudioClip>> songs;
    Handle<AudioSource> source;

    // Receivers of the play-music and music-volume settings.
    void OnMusicToggle(bool enabled);
    void OnMusicVolumeSet(float volume);
    // Used by the join sequence.
    void Pause();
    void Resume();

    bool musicDisabled() const { return _musicDisabled; }
    float playPosition() const { return _playPosition; }

    void Awake() override;
    void Update() override;

private:
    std::shared_ptr<const AudioClip> RandomSong();

    float _currentClipLen = 0;
    float _playPosition = 0;
    bool _musicDisabled = true;
    std::mt19937 _random{std::random_device{}()};
};

}  // namespace tessellon
