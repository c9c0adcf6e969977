/*
 * Turns a held target's position into a handle position on a line segment and a selected category.
 * SetPosition projects the target, finds the image nearest to the projected point and calls Select
 * when that image differs from the current one. After release, Update draws the handle towards the
 * selected image's own projection. Awake must have gathered the images before Start picks the
 * first of them.
 */
#include "picker/selected_category_manager.h"

#include <glm/geometric.hpp>

#include "picker/animate_brick_category_images.h"
#include "picker/brick_picker_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "snapping/brick_world_services.h"

namespace tessellon {

void SelectedCategoryManager::Awake() {
    _brickCategories.clear();
    if (!tabButtonContainer) return;
    for (Transform* child : tabButtonContainer->children()) {
        // Children without the image component are left out, and the list keeps the container's
        // order.
        if (auto* image = child->gameObject().GetComponent<AnimateBrickCategoryImages>()) {
            _brickCategories.emplace_back(image, child);
        }
    }
}

void SelectedCategoryManager::Start() {
    if (!_brickCategories.empty() && _brickCategories.front().first) {
        selectedBrickCategory = _brickCategories.front().first;
        // Marks the first category active directly, without a tab switch or a pulse.
        selectedBrickCategory->active = true;
    }
    if (sliderBeginObject) {
        transform().SetPosition(sliderBeginObject->position());
        _lastLocalSliderBegin = sliderBeginObject->localPosition();
    }
    _lastPos = transform().position();
}

glm::vec3 SelectedCategoryManager::SliderBegin() const {
    return sliderBeginObject ? sliderBeginObject->position() : transform().position();
}

glm::vec3 SelectedCategoryManager::SliderEnd() const {
    // Without an end object the segment has zero length, and ClosestOnSlider then returns the
    // begin point.
    return sliderEndObject ? sliderEndObject->position() : SliderBegin();
}

glm::vec3 SelectedCategoryManager::ClosestOnSlider(const glm::vec3& point) const {
    const glm::vec3 begin = SliderBegin();
    const glm::vec3 segment = SliderEnd() - begin;
    const float lengthSquared = glm::dot(segment, segment);
    if (lengthSquared <= 0.0f) return begin;
    // The clamp keeps the result between the ends. For a segment from (0,0,0) to (2,0,0) and the
    // point (0.5,1,0), t is 1 / 4 = 0.25, giving (0.5,0,0).
    const float t = math::Clamp01(glm::dot(point - begin, segment) / lengthSquared);
    return begin + segment * t;
}

void SelectedCategoryManager::PlaceHandle(const glm::vec3& pos) {
    _lastPos = ClosestOnSlider(pos);
    transform().SetPosition(_lastPos);
}

void SelectedCategoryManager::SetPosition(const glm::vec3& pos, bool leftHand) {
    // The menu moved or grew since the last call (the begin point is a child of the menu):
    // start again from the begin point so that the old world position does not count.
    if (sliderBeginObject && sliderBeginObject->localPosition() != _lastLocalSliderBegin) {
        transform().SetPosition(SliderBegin());
        PlaceHandle(pos);
        _lastLocalSliderBegin = sliderBeginObject->localPosition();
    }
    // _lastPos is the projected point, so a target held off the segment is evaluated again on
    // every call.
    if (pos == _lastPos) return;
    PlaceHandle(pos);

    AnimateBrickCategoryImages* closest = nullptr;
    // Also a range limit: an image 1000 units or more away is not chosen. The strict comparison
    // below lets the earlier image win a tie.
    float best = 1000.0f;
    for (const auto& [image, imageTransform] : _brickCategories) {
        if (!image || !imageTransform) continue;
        const float distance = glm::distance(imageTransform->position(), _lastPos);
        if (distance < best) {
            best = distance;
            closest = image.Get();
        }
    }
    // Stops here while the nearest image stays the same, so the tab switch and pulse happen once
    // per change.
    if (!closest || closest == selectedBrickCategory.Get()) return;
    Select(*closest, leftHand);
}

void SelectedCategoryManager::Select(AnimateBrickCategoryImages& image, bool leftHand) {
    if (selectedBrickCategory) selectedBrickCategory->active = false;
    selectedBrickCategory = &image;
    image.active = true;
    if (brickPickerManager) brickPickerManager->TabClicked(image.categoryName);
    // Looked up on first need, and again on later selections while none is found.
    if (!_hapticsManager) _hapticsManager = HapticsService::Find();
    if (HapticsService* haptics = _hapticsManager.Get()) {
        haptics->PlayHaptics(PulseFrequency, PulseAmplitude, PulseDuration, !leftHand, leftHand);
    }
}

void SelectedCategoryManager::PlayerReleased() {
    _isGrabbed = false;
    _timeReleased = time().time;
}

void SelectedCategoryManager::Update() {
    // A release time of 0 means the handle has not been let go yet, so it stays where Start put
    // it.
    if (_isGrabbed || _timeReleased <= 0 || !selectedBrickCategory) return;
    const glm::vec3 target = ClosestOnSlider(selectedBrickCategory->transform().position());
    const float t = static_cast<float>((time().time - _timeReleased) / timeForSliderToSnap);
    // Blends from the current position, not from the release point, so the steps compound: at
    // 0.125 s of the default 0.25 s, t is 0.5 and half of the remaining distance is covered in
    // that frame. The target is computed anew each frame and so follows a moving menu.
    transform().SetPosition(math::Lerp(transform().position(), target, t));
}

}  // namespace tessellon
