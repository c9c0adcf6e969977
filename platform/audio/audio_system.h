#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/audio/audio_backend.h"
#include "platform/audio/capture_device.h"
#include "platform/engine/object.h"
#include "platform/engine/scene_system.h"

namespace tessellon {

class AudioListener;
class AudioSource;
class Scene;

// The scene's audio service: plays clips, sources and streams through its back end and holds
// the microphone. Without a back end sounds are dropped silently (a headless run). Kept across
// scene reloads, with its back end and microphone.
//
// Every frame, after LateUpdate (Render), it puts the listener at the enabled AudioListener,
// hands every enabled AudioSource to the back end (UpdateSources), writes the back end's answer
// back into the sources, and lets the back end play what is due (EndFrame).
class AudioSystem : public SceneSystem {
public:
    // The scene's audio system, added on first use. Add it while composing the scene, not from
    // inside a scene system's frame hook.
    static AudioSystem& Of(Scene& scene);

    // Replaces the back end. Streams made by the previous one go silent.
    void SetBackend(std::unique_ptr<AudioBackend> backend) { _backend = std::move(backend); }
    AudioBackend* backend() const { return _backend.get(); }

    // Plays the clip once at a world point and forgets it. A null clip plays nothing (logged as a
    // warning); the volume is clamped to 0..1.
    void PlayClipAtPoint(const std::shared_ptr<const AudioClip>& clip, const glm::vec3& position,
                         float volume = 1.0f);

    void SetListener(const glm::vec3& position, const glm::quat& rotation);
    // A stream from the back end; one that plays nothing without a back end.
    std::unique_ptr<AudioStream> CreateStream(int frequency);

    // The microphone: null when there is none (voice is then off). Replacing it stops the
    // previous device. Whoever reads it is the only reader (the local avatar's voice).
    void SetCaptureDevice(std::unique_ptr<CaptureDevice> device);
    CaptureDevice* captureDevice() const { return _capture.get(); }

    void Render(Scene& scene) override;

private:
    friend class AudioListener;
    friend class AudioSource;

    void Register(AudioSource& source);
    void Unregister(AudioSource& source);

    std::unique_ptr<AudioBackend> _backend;
    std::unique_ptr<CaptureDevice> _capture;
    std::vector<Handle<AudioSource>> _sources;
    std::vector<Handle<AudioListener>> _listeners;
    std::vector<SourceState> _states;
    std::uint64_t _nextSourceId = 1;
};

// The current scene's AudioSystem::PlayClipAtPoint; nothing without a current scene or without
// an audio system in it. Safe to call from anywhere on the main thread.
void PlayClipAtPoint(const std::shared_ptr<const AudioClip>& clip, const glm::vec3& position,
                     float volume = 1.0f);

}  // namespace tessellon
