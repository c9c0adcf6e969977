#pragma once

#include <memory>
#include <random>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/engine/component.h"

namespace tessellon {

class AudioSource;

// The clank of two metal objects hitting each other: one random clip, louder the faster they
// meet (full volume above 8 m/s), at most one sound per pair of objects every 0.3 s.
class CollisionSound final : public Component {
public:
    enum class Material { Metal, Floor };
    static constexpr float FullVolumeSpeed = 8.0f;

    Material material = Material::Metal;
    std::vector<std::shared_ptr<const AudioClip>> metalOnMetalClips;
    Handle<AudioSource> source;

    double nextSoundTime() const { return _nextSoundTime; }
    // The volume for a hit at this relative speed.
    static float VolumeForSpeed(float speed);

    void Awake() override;
    void OnCollisionEnter(const Collision& collision) override;

private:
    double _nextSoundTime = 0;
    double _timeBetweenSounds = 0.3;
    std::mt19937 _random{std::random_device{}()};
};

}  // namespace tessellon
