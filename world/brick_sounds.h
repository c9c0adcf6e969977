#pragma once

#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/audio/audio_clip.h"
#include "platform/engine/component.h"

namespace tessellon {

// The click heard when a brick lands: one clip picked uniformly at random from a list, played
// once as a positional sound. An empty list plays nothing. On the object tagged "BrickSounds".
class BrickSounds final : public Component {
public:
    static constexpr const char* Tag = "BrickSounds";

    std::vector<std::shared_ptr<const AudioClip>> brickSnapClips;
    std::vector<std::shared_ptr<const AudioClip>> brickCarpetClips;

    static BrickSounds* GetInstance();
    // Registers itself.
    void Awake() override;

    void PlayBrickSnapSound(const glm::vec3& position);
    void PlayBrickCarpetSound(const glm::vec3& position);

private:
    void PlayOne(const std::vector<std::shared_ptr<const AudioClip>>& clips,
                 const glm::vec3& position);
};

}  // namespace tessellon
