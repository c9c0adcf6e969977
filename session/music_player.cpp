/*
 * Plays randomly chosen songs one after another. Update adds frame time to _playPosition while the
 * source plays and starts the next song when less than Overlap seconds remain. The music setting
 * and the join sequence both pause the source; _musicDisabled records the setting, so that Resume
 * does not bring back music the player switched off.
 */
#include "session/music_player.h"

#include "platform/audio/audio_source.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace tessellon {

void MusicPlayer::Awake() {
    if (!source) source = GetComponent<AudioSource>();
}

void MusicPlayer::OnMusicToggle(bool enabled) {
    if (!source) return;
    if (enabled) {
        if (!source->isPlaying()) source->Play();
        _musicDisabled = false;
    } else {
        source->Pause();
        _musicDisabled = true;
    }
}

void MusicPlayer::OnMusicVolumeSet(float volume) {
    if (source) source->SetVolume(volume);
}

void MusicPlayer::Pause() {
    if (source) source->Pause();
}

void MusicPlayer::Resume() {
    if (source && !_musicDisabled) source->UnPause();
}

void MusicPlayer::Update() {
    if (_musicDisabled || !source) return;
    if (source->isPlaying()) _playPosition += scene().time().deltaTime;
    // Length and position both start at 0, so the first update with music on finds 0 - 0 below 0.5
    // and picks a song. A song of 180 s is replaced once the position passes 179.5.
    if (_currentClipLen - _playPosition >= Overlap) return;
    std::shared_ptr<const AudioClip> song = RandomSong();
    if (!song) return;
    source->clip = song;
    _currentClipLen = song->length();
    // Without this reset the old position would use up the new song's length, and songs would be
    // swapped too early.
    _playPosition = 0;
    source->Stop();
    source->Play();
}

std::shared_ptr<const AudioClip> MusicPlayer::RandomSong() {
    if (songs.empty()) return nullptr;
    if (songs.size() == 1) return songs.front();
    // Both bounds are inclusive, hence size() - 1.
    std::uniform_int_distribution<std::size_t> pick(0, songs.size() - 1);
    // Every song differs from the one playing unless the list holds it more than once; a
    // bounded draw keeps a list of one song repeated from spinning.
    for (int tries = 0; tries < 64; ++tries) {
        const auto& song = songs[pick(_random)];
        if (song != source->clip) return song;
    }
    return songs[pick(_random)];
}

}  // namespace tessellon
