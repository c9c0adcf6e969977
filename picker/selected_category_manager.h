#pragma once

#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class AnimateBrickCategoryImages;
class BrickPickerManager;
class HapticsService;

// The category slider, on its handle: the handle slides along the segment between the begin and
// end objects, and the category image nearest to it is the selected one; a change of the
// nearest image switches the picker's tab with a short pulse on the holding hand. Released, the
// handle settles on the selected image's point of the segment within timeForSliderToSnap.
class SelectedCategoryManager : public Component {
public:
    static constexpr float PulseFrequency = 0.5f;
    static constexpr float PulseAmplitude = 0.5f;
    static constexpr float PulseDuration = 0.05f;

    Handle<AnimateBrickCategoryImages> selectedBrickCategory;
    Handle<Transform> tabButtonContainer;
    Handle<Transform> sliderBeginObject;
    Handle<Transform> sliderEndObject;
    float timeForSliderToSnap = 0.25f;
    Handle<BrickPickerManager> brickPickerManager;

    glm::vec3 SliderBegin() const;
    glm::vec3 SliderEnd() const;

    // Every frame while the handle's grab target is held: `pos` is the target's world position.
    void SetPosition(const glm::vec3& pos, bool leftHand);
    void PlayerGrabbed() { _isGrabbed = true; }
    void PlayerReleased();
    bool isGrabbed() const { return _isGrabbed; }

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    glm::vec3 ClosestOnSlider(const glm::vec3& point) const;
    void PlaceHandle(const glm::vec3& pos);
    void Select(AnimateBrickCategoryImages& image, bool leftHand);

    std::vector<std::pair<Handle<AnimateBrickCategoryImages>, Handle<Transform>>> _brickCategories;
    glm::vec3 _lastPos{0.0f};
    glm::vec3 _lastLocalSliderBegin{0.0f};
    bool _isGrabbed = false;
    double _timeReleased = 0;
    Handle<HapticsService> _hapticsManager;
};

}  // namespace tessellon
