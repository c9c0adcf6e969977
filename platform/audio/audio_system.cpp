/*
 * Keeps one scene's sounds in step with a back end. Sources and listeners enrol when enabled and
 * leave when disabled. Once a frame Render copies the enrolled sources into plain SourceState
 * records, lets the back end act on them, and copies the reported time and end back. Record i
 * belongs to source handle i, so the handle list must keep its order between those two copies.
 * One-shots and streams bypass this loop and go to the back end directly.
 */
#include "platform/audio/audio_system.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace tessellon {

// Keeps playback time by arithmetic. With a 2 s clip at 1.9 s and a step of 0.3 s the time becomes
// 2.2 s: a looping source wraps to 0.2 s, any other is held at 2 s and marked ended.
void AudioBackend::AdvanceWithoutDevice(std::span<SourceState> sources, float deltaTime) {
    for (SourceState& source : sources) {
        if (!source.playing) continue;
        const float length = source.clip ? source.clip->length() : 0.0f;
        source.time += std::max(deltaTime, 0.0f);
        // A missing or empty clip has length 0, which fmod could not wrap by. It ends at once, or
        // sits at 0 when looping.
        if (length <= 0.0f) {
            source.ended = !source.loop;
            source.time = 0.0f;
        } else if (source.time >= length) {
            if (source.loop) {
                source.time = std::fmod(source.time, length);
            } else {
                source.ended = true;
                source.time = length;
            }
        }
    }
}

float DistanceGain(float distance) {
    // Written as a negation so that a NaN distance also gives full gain. A distance of 4 gives
    // 0.25.
    if (!(distance > 1.0f)) return 1.0f;
    return 1.0f / distance;
}

AudioSystem& AudioSystem::Of(Scene& scene) {
    if (auto* system = scene.GetSystem<AudioSystem>()) return *system;
    return scene.AddSystem<AudioSystem>();
}

void AudioSystem::PlayClipAtPoint(const std::shared_ptr<const AudioClip>& clip,
                                  const glm::vec3& position, float volume) {
    if (!clip) {
        Log::Warning("PlayClipAtPoint: no clip to play");
        return;
    }
    if (!_backend) return;
    // Clamp alone would let NaN through, since every comparison with it is false.
    const float level = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    _backend->PlayOneShot(OneShot{clip, position, level});
}

void AudioSystem::SetListener(const glm::vec3& position, const glm::quat& rotation) {
    if (_backend) _backend->SetListener(position, rotation);
}

std::unique_ptr<AudioStream> AudioSystem::CreateStream(int frequency) {
    if (!_backend) return std::make_unique<SilentAudioStream>();
    auto stream = _backend->CreateStream(frequency);
    return stream ? std::move(stream) : std::make_unique<SilentAudioStream>();
}

void AudioSystem::SetCaptureDevice(std::unique_ptr<CaptureDevice> device) {
    if (_capture && _capture->started()) _capture->Stop();
    _capture = std::move(device);
}

void AudioSystem::Register(AudioSource& source) {
    // Zero means not numbered yet. The id survives disabling and enabling again.
    if (source._id == 0) source._id = _nextSourceId++;
    for (const auto& known : _sources) {
        if (known == &source) return;
    }
    _sources.emplace_back(&source);
}

void AudioSystem::Unregister(AudioSource& source) {
    std::erase_if(_sources, [&](const Handle<AudioSource>& h) { return !h || h == &source; });
}

void AudioSystem::Render(Scene& scene) {
    if (!_backend) return;
    // Drops handles to objects that are gone, so that back() below can be dereferenced.
    std::erase_if(_listeners, [](const Handle<AudioListener>& h) { return !h; });
    if (!_listeners.empty()) {
        const Transform& t = _listeners.back()->transform();
        _backend->SetListener(t.position(), t.rotation());
    }

    // Must come before the copy loop: it makes every handle there valid and fixes the indices that
    // the write-back relies on.
    std::erase_if(_sources, [](const Handle<AudioSource>& h) { return !h; });
    _states.clear();
    for (const auto& handle : _sources) {
        const AudioSource& source = *handle;
        SourceState state;
        state.id = source._id;
        state.clip = source.clip;
        state.playing = source.isPlaying();
        state.paused = source.isPaused();
        state.loop = source.loop;
        state.volume = source.volume();
        state.spatial = source.spatial;
        state.position = source.transform().position();
        state.playCount = source._playCount;
        state.time = source._time;
        _states.push_back(std::move(state));
    }
    _backend->UpdateSources(_states, scene.time().deltaTime);
    for (std::size_t i = 0; i < _states.size(); ++i) {
        AudioSource* source = _sources[i].Get();
        if (source == nullptr) continue;
        source->_time = _states[i].time;
        // An ended source goes back to the state Stop() leaves, so its time reads 0 rather than
        // the clip's length.
        if (_states[i].ended) {
            source->_playing = false;
            source->_paused = false;
            source->_time = 0.0f;
        }
    }
    _backend->EndFrame();
}

void AudioSource::OnEnable() {
    AudioSystem::Of(scene()).Register(*this);
}

void AudioSource::OnDisable() {
    // Looks the system up without adding one: disabling a source must not create a system.
    if (auto* system = scene().GetSystem<AudioSystem>()) system->Unregister(*this);
}

void AudioListener::OnEnable() {
    auto& listeners = AudioSystem::Of(scene())._listeners;
    // Removing itself before appending keeps the entry unique and puts the newest enabled listener
    // last, where Render looks.
    std::erase_if(listeners, [&](const Handle<AudioListener>& h) { return !h || h == this; });
    listeners.emplace_back(this);
}

void AudioListener::OnDisable() {
    if (auto* system = scene().GetSystem<AudioSystem>()) {
        std::erase_if(system->_listeners,
                      [&](const Handle<AudioListener>& h) { return !h || h == this; });
    }
}

void PlayClipAtPoint(const std::shared_ptr<const AudioClip>& clip, const glm::vec3& position,
                     float volume) {
    // Without an audio system there is no back end to hear it: the sound is dropped, and no
    // system is added from wherever this is called.
    Scene* scene = Scene::Current();
    AudioSystem* audio = scene ? scene->GetSystem<AudioSystem>() : nullptr;
    if (audio) audio->PlayClipAtPoint(clip, position, volume);
}

}  // namespace tessellon
