/*
 * Turns animator-style parameters and layer weights into a posed hand mesh. The setters raise one
 * shared dirty flag, and only when a stored value really changes; LateUpdate takes the flag down
 * and rebuilds, so several changes in one frame cost a single mesh build.
 */
#include "avatars/hand_animator.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/engine/game_object.h"
#include "platform/render/mesh_filter.h"

namespace tessellon {
namespace {

// NaN and infinities become 0. std::clamp would let a NaN through, and since NaN never compares
// equal to itself, the setters would then see a change on every call.
float Unit(float value) {
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

const int PoseKey = HandAnimator::StringToHash("Pose");
const int FlexKey = HandAnimator::StringToHash("Flex");
const int PinchKey = HandAnimator::StringToHash("Pinch");

}  // namespace

int HandAnimator::StringToHash(std::string_view name) {
    // FNV-1a: any stable hash will do, names are only compared with themselves.
    std::uint32_t hash = 2166136261u;
    for (char c : name) {
        // The unsigned cast gives the same hash whether the platform's char is signed or not.
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 16777619u;
    }
    return static_cast<int>(hash);
}

int HandAnimator::GetLayerIndex(std::string_view layerName) const {
    if (layerName == "Base Layer") return BaseLayer;
    if (layerName == "Point Layer") return PointLayer;
    if (layerName == "Thumb Layer") return ThumbLayer;
    return -1;
}

void HandAnimator::SetInteger(int key, int value) {
    if (key == PoseKey && value != _pose) {
        _pose = value;
        _dirty = true;
    }
}

void HandAnimator::SetFloat(int key, float value) {
    float* target = key == FlexKey ? &_flex : key == PinchKey ? &_pinch : nullptr;
    // The comparison uses the clamped value, so setting 1.5 on a flex of 1.0 changes nothing and
    // causes no rebuild.
    if (target == nullptr || *target == Unit(value)) return;
    *target = Unit(value);
    _dirty = true;
}

void HandAnimator::SetLayerWeight(int layer, float weight) {
    // The index may be the -1 that GetLayerIndex gives for an unknown name.
    if (layer < 0 || layer >= static_cast<int>(_weights.size())) return;
    float& w = _weights[static_cast<std::size_t>(layer)];
    if (w == Unit(weight)) return;
    w = Unit(weight);
    _dirty = true;
}

int HandAnimator::GetInteger(int key) const {
    return key == PoseKey ? _pose : 0;
}

float HandAnimator::GetFloat(int key) const {
    return key == FlexKey ? _flex : key == PinchKey ? _pinch : 0.0f;
}

float HandAnimator::GetLayerWeight(int layer) const {
    if (layer < 0 || layer >= static_cast<int>(_weights.size())) return 0.0f;
    return _weights[static_cast<std::size_t>(layer)];
}

HandModel::Blend HandAnimator::blend() const {
    return {_flex, _weights[PointLayer], _weights[ThumbLayer], _pinch};
}

void HandAnimator::LateUpdate() {
    if (!_dirty) return;
    _dirty = false;
    auto* filter = GetComponent<MeshFilter>();
    if (filter == nullptr) return;
    // A fresh mesh replaces the old one instead of editing it, so a holder of the previous shared
    // mesh keeps it unchanged.
    filter->sharedMesh =
        std::make_shared<const Mesh>(HandModel::Standard().BuildMesh(blend(), leftHand));
    ++_poses;
}

}  // namespace tessellon
