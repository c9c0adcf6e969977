#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/render/mesh.h"

namespace tessellon {

// The avatar's hand: a palm with a cuff, four fingers of three bones and a thumb of three, each
// bone a rounded block, and the poses an animation blends between. The right hand's frame: the
// wrist at the origin, fingers along +z, the back of the hand up (+y), the thumb on the -x side;
// the left hand is its mirror image (x negated). Metres.
//
// Posing: every bone turns about its joint. The base pose blends from open to a fist by `flex`;
// over it, the index finger blends into pointing by `point` and the thumb into a thumbs-up by
// `thumbsUp` (the two layers of the animation); `pinch` brings index and thumb together. The
// mesh has two sub-meshes, the glove (0) and the cuff and back of the hand (1), which take the
// avatar's two colours.
class HandModel {
public:
    enum class Finger { Thumb, Index, Middle, Ring, Little, Palm };

    struct Bone {
        std::string name;
        int parent = -1;  // bones come after their parents
        Finger finger = Finger::Palm;
        glm::vec3 joint{0.0f};      // in the parent's frame
        glm::vec3 restEuler{0.0f};  // degrees; the joint's turn before any pose
        glm::vec3 size{0.0f};       // the block: width (x), thickness (y), length (+z)
        int subMesh = 0;
    };

    // The animation's values, each 0..1 (clamped when posing).
    struct Blend {
        float flex = 0.0f;
        float point = 0.0f;
        float thumbsUp = 0.0f;
        float pinch = 0.0f;
    };

    static const HandModel& Standard();

    const std::vector<Bone>& bones() const { return _bones; }
    // Each bone's turn (Euler degrees, relative to its rest) for the blend.
    std::vector<glm::vec3> PoseAngles(const Blend& blend) const;
    // Each bone's frame in the hand's frame (the right hand's) for those turns.
    std::vector<glm::mat4> BoneFrames(std::span<const glm::vec3> angles) const;
    // The posed hand; mirrored for the left hand.
    Mesh BuildMesh(const Blend& blend, bool leftHand) const;
    // The tip of a finger (the far end of its last bone) for the blend, right hand.
    glm::vec3 Tip(Finger finger, const Blend& blend) const;

private:
    HandModel();

    std::vector<Bone> _bones;
    std::vector<Mesh> _blocks;  // per bone, in its own frame
    // Per bone: the turn in each pose.
    std::vector<glm::vec3> _open, _fist, _pointing, _thumbUp, _pinched;
};

}  // namespace tessellon
