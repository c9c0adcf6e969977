/*
 * Keeps one colour with its swatch and border, and hands itself to the picker's manager when a
 * collider enters its trigger.
 */
#include "picker/color_picker_save_spot.h"

#include "picker/brick_picker_manager.h"
#include "platform/engine/game_object.h"
#include "platform/ui/widgets.h"

namespace tessellon {

void ColorPickerSaveSpot::Awake() {
    // Paints the swatch with the colour set in the scene.
    SetColor(color);
}

void ColorPickerSaveSpot::SetColor(const Color& newColor) {
    color = newColor;
    if (colorImage) colorImage->color = color;
}

void ColorPickerSaveSpot::Enable() {
    if (borderImage) borderImage->gameObject().SetActive(true);
}

void ColorPickerSaveSpot::Disable() {
    if (borderImage) borderImage->gameObject().SetActive(false);
}

bool ColorPickerSaveSpot::borderShown() const {
    return borderImage && borderImage->gameObject().activeSelf();
}

bool ColorPickerSaveSpot::Touch() {
    BrickPickerManager* manager = brickPickerManager.Get();
    if (!manager || !manager->IsMenuFullyOpen()) return false;
    manager->SaveSpotSelected(*this);
    // Comes after the manager's call, so this border ends up shown even if that call hides
    // borders.
    Enable();
    return true;
}

void ColorPickerSaveSpot::OnTriggerEnter(Collider& /*other*/) {
    Touch();
}

}  // namespace tessellon
