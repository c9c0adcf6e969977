#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "assets/hand_model.h"
#include "platform/engine/component.h"

namespace tessellon {

// The animator of an avatar hand: the parameters "Pose" (integer), "Flex" and "Pinch" (floats)
// and the layers "Base Layer", "Point Layer" and "Thumb Layer" with their weights, as an
// animation controller has them. Each frame in which one of them changed it poses the hand model
// (HandModel: flex and pinch on the base layer, the point and thumb layers by their weights) and
// gives the object's MeshFilter the posed mesh. Every "Pose" shows the same poses: the game only
// ever sets 0.
class HandAnimator final : public Component {
public:
    static constexpr int BaseLayer = 0;
    static constexpr int PointLayer = 1;
    static constexpr int ThumbLayer = 2;

    bool leftHand = false;

    // The key of a parameter name, as animators hash them.
    static int StringToHash(std::string_view name);
    // -1 for a layer it does not have.
    int GetLayerIndex(std::string_view layerName) const;

    // Unknown keys are ignored; floats and weights are stored clamped to 0..1.
    void SetInteger(int key, int value);
    void SetFloat(int key, float value);
    void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }
    void SetLayerWeight(int layer, float weight);
    int GetInteger(int key) const;
    float GetFloat(int key) const;
    float GetLayerWeight(int layer) const;

    // The blend the hand is posed with now.
    HandModel::Blend blend() const;
    // How many times the mesh was rebuilt (for tests and the console).
    int poses() const { return _poses; }

    void Awake() override { _dirty = true; }
    void LateUpdate() override;

private:
    int _pose = 0;
    float _flex = 0.0f;
    float _pinch = 0.0f;
    std::array<float, 3> _weights{1.0f, 0.0f, 0.0f};
    bool _dirty = true;
    int _poses = 0;
};

}  // namespace tessellon
