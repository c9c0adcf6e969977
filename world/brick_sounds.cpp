/*
 * Plays a random clip at a brick's position; the two public methods differ just in the list they
 * pass to PlayOne.
 */
#include "world/brick_sounds.h"

#include <random>

#include "common/scene_singleton.h"
#include "platform/audio/audio_system.h"
#include "platform/engine/scene.h"

namespace tessellon {

BrickSounds* BrickSounds::GetInstance() {
    return SceneSingleton<BrickSounds>::ByTag(Tag, SceneSingleton<BrickSounds>::Policy::FindOnce);
}

void BrickSounds::Awake() {
    SceneSingleton<BrickSounds>::Register(this);
}

void BrickSounds::PlayBrickSnapSound(const glm::vec3& position) {
    PlayOne(brickSnapClips, position);
}

void BrickSounds::PlayBrickCarpetSound(const glm::vec3& position) {
    PlayOne(brickCarpetClips, position);
}

void BrickSounds::PlayOne(const std::vector<std::shared_ptr<const AudioClip>>& clips,
                          const glm::vec3& position) {
    // Without this check size() - 1 would wrap round to a huge index.
    if (clips.empty()) return;
    // Seeded once, on first use, and then shared by all calls.
    static std::mt19937 random{std::random_device{}()};
    // Both bounds are inclusive: three clips give 0, 1 or 2.
    const auto index = std::uniform_int_distribution<std::size_t>(0, clips.size() - 1)(random);
    if (AudioSystem* audio = scene().GetSystem<AudioSystem>()) {
        audio->PlayClipAtPoint(clips[index], position);
    }
}

}  // namespace tessellon
