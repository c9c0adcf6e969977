/*
 * Eases a category image between its two looks, touching the widgets only at the start and while
 * the value is moving.
 */
#include "picker/animate_brick_category_images.h"

#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/ui/widgets.h"

namespace tessellon {

// Begins at the end value, so an image active from the outset appears selected without animating.
void AnimateBrickCategoryImages::Awake() {
    animationValue = active ? 1.0f : 0.0f;
}

void AnimateBrickCategoryImages::Update() {
    const float end = active ? 1.0f : 0.0f;
    if (animationValue == end) return;
    // At speed 4 a full change takes 0.25 s; a reversal midway continues from the current value.
    animationValue = math::MoveTowards(animationValue, end, time().deltaTime * animationSpeed);
    Apply();
}

void AnimateBrickCategoryImages::Apply() {
    if (backgroundImage) {
        backgroundImage->color = Color::Lerp(unselectedColor, selectedColor, animationValue);
    }
    if (brickImage) {
        const float scale =
            math::SmoothStep(unselectedImageScale, selectedImageScale, animationValue);
        brickImage->transform().SetLocalScale(glm::vec3(scale));
    }
}

}  // namespace tessellon
