/*
 * Plays a random clip when two metal objects collide, and uses a next-sound time on each object to
 * keep the second of the pair's two collision callbacks silent.
 */
#include "session/collision_sound.h"

#include <glm/geometric.hpp>

#include "platform/audio/audio_source.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/collision.h"

namespace tessellon {

// The factor 0.125 is 1 / FullVolumeSpeed, so the two must change together: 4 m/s gives 0.5, and 8
// m/s reaches 1.
float CollisionSound::VolumeForSpeed(float speed) {
    return speed > FullVolumeSpeed ? 1.0f : speed * 0.125f;
}

void CollisionSound::Awake() {
    if (!source) source = GetComponent<AudioSource>();
}

void CollisionSound::OnCollisionEnter(const Collision& collision) {
    const double now = scene().time().time;
    if (now < _nextSoundTime) return;
    CollisionSound* other =
        collision.gameObject ? collision.gameObject->GetComponent<CollisionSound>() : nullptr;
    if (!other) return;
    if (now < other->_nextSoundTime) {
        _nextSoundTime = other->_nextSoundTime;  // the other side has played for this pair
        return;
    }
    if (material == Material::Metal && other->material == Material::Metal && source &&
        !metalOnMetalClips.empty()) {
        // The bounds are inclusive, hence the - 1; the check for an empty list above keeps it from
        // wrapping.
        std::uniform_int_distribution<std::size_t> pick(0, metalOnMetalClips.size() - 1);
        source->clip = metalOnMetalClips[pick(_random)];
        source->loop = false;
        source->SetVolume(VolumeForSpeed(glm::length(collision.relativeVelocity)));
        source->Stop();
        source->Play();
    }
    // The wait also starts when no clip was played, as for metal on floor.
    _nextSoundTime = now + _timeBetweenSounds;
}

}  // namespace tessellon
