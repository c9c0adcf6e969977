/*
 * Builds a jointed hand from blocks and poses it. The constructor fills parallel lists with one
 * entry per bone: its description, its turn in each of five poses and its block mesh. Posing then
 * runs in steps: PoseAngles blends the turns, BoneFrames chains them from parent to child, and
 * BuildMesh places the stored blocks in those frames while Tip reads a single point from them.
 * Nothing changes after construction, so one shared instance can serve every blend.
 */
#include "assets/hand_model.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "assets/solid_builder.h"
#include "platform/engine/math.h"

namespace tessellon {
namespace {

// The base is in the palm's frame; the lengths run from the knuckle outward, and the width holds
// for all three bones.
struct FingerSpec {
    HandModel::Finger finger;
    const char* name;
    glm::vec3 base;
    glm::vec3 lengths;
    float width;
};

// The clamp here is what keeps blend values in range: a weight of 1.5 acts as 1.
glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

}  // namespace

HandModel::HandModel() {
    using F = Finger;
    // Pushes to all six lists at once, so that index i means the same bone in each of them.
    auto add = [&](Bone bone, glm::vec3 open, glm::vec3 fist, glm::vec3 pointing, glm::vec3 thumbUp,
                   glm::vec3 pinched) {
        _bones.push_back(std::move(bone));
        _open.push_back(open);
        _fist.push_back(fist);
        _pointing.push_back(pointing);
        _thumbUp.push_back(thumbUp);
        _pinched.push_back(pinched);
    };
    const glm::vec3 still(0.0f);
    // The palm has to come first, because the other bones name it as parent 0.
    add({"Palm", -1, F::Palm, {0, 0, 0}, {0, 0, 0}, {0.08f, 0.025f, 0.09f}, 0}, still, still, still,
        still, still);
    add({"Cuff", 0, F::Palm, {0, 0, -0.035f}, {0, 0, 0}, {0.078f, 0.036f, 0.035f}, 1}, still, still,
        still, still, still);
    add({"Back", 0, F::Palm, {0, 0.0135f, 0.004f}, {0, 0, 0}, {0.066f, 0.003f, 0.07f}, 1}, still,
        still, still, still, still);

    const FingerSpec fingers[] = {
        {F::Index, "Index", {-0.027f, 0, 0.088f}, {0.038f, 0.024f, 0.02f}, 0.017f},
        {F::Middle, "Middle", {-0.009f, 0, 0.09f}, {0.042f, 0.027f, 0.021f}, 0.017f},
        {F::Ring, "Ring", {0.009f, 0, 0.088f}, {0.04f, 0.025f, 0.02f}, 0.016f},
        {F::Little, "Little", {0.027f, 0, 0.084f}, {0.03f, 0.02f, 0.018f}, 0.015f},
    };
    for (const FingerSpec& f : fingers) {
        int parent = 0;
        glm::vec3 joint = f.base;
        // Only the index finger has pointing and pinch turns of its own. The others repeat the
        // fist there to keep the lists the same length; PoseAngles does not read those entries.
        const bool index = f.finger == F::Index;
        const glm::vec3 open[3] = {{6, 0, 0}, {10, 0, 0}, {6, 0, 0}};
        const glm::vec3 fist[3] = {{85, 0, 0}, {100, 0, 0}, {70, 0, 0}};
        const glm::vec3 pinch[3] = {{40, 0, 0}, {45, 0, 0}, {25, 0, 0}};
        for (int k = 0; k < 3; ++k) {
            add({std::string(f.name) + std::to_string(k + 1),
                 parent,
                 f.finger,
                 joint,
                 {0, 0, 0},
                 {f.width, 0.016f, f.lengths[k]},
                 0},
                open[k], fist[k], index ? glm::vec3(0.0f) : fist[k], fist[k],
                index ? pinch[k] : fist[k]);
            parent = int(_bones.size()) - 1;
            // The next bone starts at this one's far end, in this one's frame: Index2 sits at z =
            // 0.038 of Index1.
            joint = {0, 0, f.lengths[k]};
        }
    }
    // The thumb leaves the palm forward and to the inside, and curls across it.
    const glm::vec3 thumbLengths(0.035f, 0.03f, 0.025f);
    const glm::vec3 thumbOpen[3] = {{0, 0, 0}, {5, 0, 0}, {5, 0, 0}};
    const glm::vec3 thumbFist[3] = {{35, 40, 0}, {30, 0, 0}, {40, 0, 0}};
    const glm::vec3 thumbUp[3] = {{-80, 10, 0}, {0, 0, 0}, {0, 0, 0}};
    const glm::vec3 thumbPinch[3] = {{25, 30, 0}, {20, 0, 0}, {15, 0, 0}};
    int parent = 0;
    glm::vec3 joint(-0.032f, -0.006f, 0.02f);
    for (int k = 0; k < 3; ++k) {
        // Only the first thumb bone has a rest turn, and pose angles add to it: its yaw is -35
        // when open and -35 + 40 = 5 in a fist.
        add({"Thumb" + std::to_string(k + 1),
             parent,
             F::Thumb,
             joint,
             k == 0 ? glm::vec3(0, -35, 0) : glm::vec3(0.0f),
             {0.02f, 0.018f, thumbLengths[k]},
             0},
            thumbOpen[k], thumbFist[k], thumbFist[k], thumbUp[k], thumbPinch[k]);
        parent = int(_bones.size()) - 1;
        joint = {0, 0, thumbLengths[k]};
    }

    for (const Bone& bone : _bones) {
        Mesh block;
        block.BeginSubMesh();
        // The block starts at z = 0, the joint, so a turn swings it about its near end.
        solid::SolidBuilder(block, 0.05f)
            .Box({-bone.size.x / 2, -bone.size.y / 2, 0},
                 {bone.size.x / 2, bone.size.y / 2, bone.size.z});
        _blocks.push_back(std::move(block));
    }
}

const HandModel& HandModel::Standard() {
    // Built on the first call and shared from then on; the constructor is private.
    static const HandModel model;
    return model;
}

// The blends apply in order, so a later one at full weight hides the earlier ones. With flex 0.5,
// Middle1 turns 6 + 79 * 0.5 = 45.5 degrees. Index1 with pinch 1 goes to 40 whatever the flex, and
// point 0.5 then halves that to 20.
std::vector<glm::vec3> HandModel::PoseAngles(const Blend& blend) const {
    std::vector<glm::vec3> angles(_bones.size());
    for (std::size_t i = 0; i < _bones.size(); ++i) {
        glm::vec3 a = Lerp(_open[i], _fist[i], blend.flex);
        const Finger finger = _bones[i].finger;
        if (finger == Finger::Index || finger == Finger::Thumb)
            a = Lerp(a, _pinched[i], blend.pinch);
        // The two layers: each takes over its finger by its weight.
        if (finger == Finger::Index) a = Lerp(a, _pointing[i], blend.point);
        if (finger == Finger::Thumb) a = Lerp(a, _thumbUp[i], blend.thumbsUp);
        angles[i] = a;
    }
    return angles;
}

// One pass is enough because a parent's frame is finished before its children need it. Bones
// beyond the end of `angles` keep their rest turn.
std::vector<glm::mat4> HandModel::BoneFrames(std::span<const glm::vec3> angles) const {
    std::vector<glm::mat4> frames(_bones.size());
    for (std::size_t i = 0; i < _bones.size(); ++i) {
        const Bone& bone = _bones[i];
        const glm::vec3 turn = bone.restEuler + (i < angles.size() ? angles[i] : glm::vec3(0.0f));
        const glm::mat4 local =
            glm::translate(glm::mat4(1.0f), bone.joint) * glm::mat4_cast(math::Euler(turn));
        frames[i] = bone.parent >= 0 ? frames[std::size_t(bone.parent)] * local : local;
    }
    return frames;
}

Mesh HandModel::BuildMesh(const Blend& blend, bool leftHand) const {
    const auto frames = BoneFrames(PoseAngles(blend));
    // Multiplied on the left of each frame, so the finished right-hand pose is mirrored as a
    // whole.
    const glm::mat4 mirror = glm::scale(glm::mat4(1.0f), {leftHand ? -1.0f : 1.0f, 1.0f, 1.0f});
    Mesh mesh;
    mesh.name = leftHand ? "LeftHand" : "RightHand";
    // One pass over the bones for each sub-mesh, since the bone list does not have to be sorted by
    // sub-mesh.
    for (int subMesh = 0; subMesh < 2; ++subMesh) {
        mesh.BeginSubMesh();
        for (std::size_t i = 0; i < _bones.size(); ++i) {
            if (_bones[i].subMesh == subMesh) mesh.Append(_blocks[i], mirror * frames[i]);
        }
    }
    return mesh;
}

// Takes the last bone listed for the finger, so bones must be added from knuckle to tip. For Palm
// that is the Back block, which gives (0, 0.0135, 0.074).
glm::vec3 HandModel::Tip(Finger finger, const Blend& blend) const {
    const auto frames = BoneFrames(PoseAngles(blend));
    int last = -1;
    for (std::size_t i = 0; i < _bones.size(); ++i) {
        if (_bones[i].finger == finger) last = int(i);
    }
    if (last < 0) return glm::vec3(0.0f);
    const Bone& bone = _bones[std::size_t(last)];
    return glm::vec3(frames[std::size_t(last)] * glm::vec4(0, 0, bone.size.z, 1));
}

}  // namespace tessellon
